// Choosing files for the path fields: the pure rules (which dropped URL is a file, which file of
// a folder has the usual name, where "Browse…" starts) and the folder drop on a group box, which
// fills each field of the group with the file of its usual name. The field's own file drop and
// its "Browse…" entry live in LineEdit (set_path_field).
//   ui::accept_folder_drops(GroupBox1, [](const std::string& folder) { ... });
#pragma once

#include <QString>
#include <functional>
#include <string>

class QMimeData;
class QWidget;

namespace tavrinel::ui {

class LineEdit;

// The local path of the first dropped URL that names an existing file (not a folder); empty
// when there is none.
QString dropped_file(const QMimeData& data);
// The same for a folder.
QString dropped_folder(const QMimeData& data);

// The path of the file in folder whose name is name without regard to case (an exact match
// first); empty when the folder holds no such file.
QString file_in_folder(const QString& folder, const QString& name);

// The folder a file dialog for a field holding path starts in: the folder of that path when it
// exists, otherwise the current directory.
QString browse_start_folder(const QString& path);

// Makes group accept a dropped folder and hands its path to dropped (which fills the group's
// fields by the field table's folder-drop rule).
using FolderDropped = std::function<void(const std::string& folder)>;
void accept_folder_drops(QWidget* group, FolderDropped dropped);

}  // namespace tavrinel::ui
