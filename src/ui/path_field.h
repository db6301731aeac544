// Drops on the main window: the local files and folders that a drag from a file manager
// brings, and a group box that takes them. What a drop enters is the desktop controller's rule.
//   ui::accept_drops(GroupBox1, [](const QStringList& paths) { ... });
#pragma once

#include <QStringList>
#include <functional>

class QMimeData;
class QWidget;

namespace tavrinel::ui {

// The local paths of the dropped URLs that name an existing file or folder, in their order.
QStringList dropped_paths(const QMimeData& data);

// Makes widget accept drops of local files and folders that takes says it takes, and hands
// their paths to dropped.
using PathsDropped = std::function<void(const QStringList& paths)>;
using TakesPaths = std::function<bool(const QStringList& paths)>;
void accept_drops(QWidget* widget, TakesPaths takes, PathsDropped dropped);

}  // namespace tavrinel::ui
