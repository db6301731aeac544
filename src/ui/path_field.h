// Choosing files for the path fields: the pure rules (which dropped URL is a file, which file of
// a folder has the usual name, where "Browse…" starts) and the folder drop on a group box, which
// fills each field of the group with the file of its usual name. The field's own file drop and
// its "Browse…" entry live in LineEdit (set_path_field).
//   ui::accept_folder_drops(GroupBox1, {{Edit1, "statics0.mul"}, {Edit2, "staidx0.mul"}});
#pragma once

#include <QString>
#include <vector>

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

struct UsualFile {
  LineEdit* field;
  QString name;  // such as "statics0.mul"
};

// Makes group accept a dropped folder: each field gets the file of its usual name found there,
// and is stored as if it had been left; a field whose file is missing keeps its text.
void accept_folder_drops(QWidget* group, std::vector<UsualFile> files);

}  // namespace tavrinel::ui
