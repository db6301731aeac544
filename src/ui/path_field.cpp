#include "ui/path_field.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <utility>

#include "ui/line_edit.h"

namespace tavrinel::ui {
namespace {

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
  FolderDrop(QWidget* group, std::vector<UsualFile> files)
      : QObject(group), files_(std::move(files)) {
    group->setAcceptDrops(true);
    group->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (dropped_folder(*drag->mimeData()).isEmpty()) {
          drag->ignore();
        } else {
          drag->acceptProposedAction();
        }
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
        for (const UsualFile& file : files_) {
          const QString path = file_in_folder(folder, file.name);
          if (!path.isEmpty()) file.field->enter_path(path);
        }
        return true;
      }
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  std::vector<UsualFile> files_;
};

}  // namespace

QString dropped_file(const QMimeData& data) { return first_local(data, false); }
QString dropped_folder(const QMimeData& data) { return first_local(data, true); }

QString file_in_folder(const QString& folder, const QString& name) {
  const QDir dir(folder);
  if (QFileInfo(dir.filePath(name)).isFile()) return dir.filePath(name);
  const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString& entry : entries) {
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
  }
  return {};
}

QString browse_start_folder(const QString& path) {
  if (!path.isEmpty()) {
    const QFileInfo info(path);
    if (info.isDir()) return info.absoluteFilePath();
    if (info.absoluteDir().exists()) return info.absolutePath();
  }
  return QDir::currentPath();
}

void accept_folder_drops(QWidget* group, std::vector<UsualFile> files) {
  new FolderDrop(group, std::move(files));
}

}  // namespace tavrinel::ui
