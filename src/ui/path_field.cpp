/*
 * Finds one local path in dropped data and lets a group box take a folder. dropped_file and
 * dropped_folder share one search, and FolderDrop asks the same question while the drag moves and
 * at the drop, so what was offered as acceptable is judged alike at the end. The remaining
 * functions convert strings for the rules in desk.
 */
#include "ui/path_field.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <utility>

#include "desk/fields.h"

namespace tavrinel::ui {
namespace {

// Entries that do not fit are skipped: for a web link, a file and a folder, in this order, folder
// = true gives the third. Paths that do not exist fail both tests.
QString first_local(const QMimeData& data, bool folder) {
  if (!data.hasUrls()) return {};
  for (const QUrl& url : data.urls()) {
    if (!url.isLocalFile()) continue;
    const QFileInfo info(url.toLocalFile());
    if (folder ? info.isDir() : info.isFile()) return info.filePath();
  }
  return {};
}

// Watches a group box for folder drops.
class FolderDrop : public QObject {
 public:
  // The group is the parent, so the filter and the callback it holds live as long as the group
  // does.
  FolderDrop(QWidget* group, FolderDropped dropped) : QObject(group), dropped_(std::move(dropped)) {
    group->setAcceptDrops(true);
    group->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (dropped_folder(*drag->mimeData()).isEmpty()) {
          drag->ignore();
        } else {
          drag->acceptProposedAction();
        }
        // True ends the handling here, so the answer just given stands.
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString folder = dropped_folder(*drop->mimeData());
        if (folder.isEmpty()) {
          drop->ignore();
          return true;
        }
        drop->acceptProposedAction();
        dropped_(folder.toStdString());
        return true;
      }
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  FolderDropped dropped_;
};

}  // namespace

QString dropped_file(const QMimeData& data) { return first_local(data, false); }
QString dropped_folder(const QMimeData& data) { return first_local(data, true); }

QString file_in_folder(const QString& folder, const QString& name) {
  return QString::fromStdString(desk::file_in_folder(folder.toStdString(), name.toStdString()));
}

QString browse_start_folder(const QString& path) {
  // A relative path is resolved against the current directory; an empty one is passed on empty.
  const QString full = path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
  return QString::fromStdString(
      desk::browse_start_folder(full.toStdString(), QDir::currentPath().toStdString()));
}

void accept_folder_drops(QWidget* group, FolderDropped dropped) {
  new FolderDrop(group, std::move(dropped));
}

}  // namespace tavrinel::ui
