#include "ui/path_field.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <utility>

namespace tavrinel::ui {
namespace {

// Watches a widget for drops.
class PathDrop : public QObject {
 public:
  PathDrop(QWidget* widget, TakesPaths takes, PathsDropped dropped)
      : QObject(widget), takes_(std::move(takes)), dropped_(std::move(dropped)) {
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!takes_(dropped_paths(*drag->mimeData()))) {
          drag->ignore();
        } else {
          drag->acceptProposedAction();
        }
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = dropped_paths(*drop->mimeData());
        if (!takes_(paths)) {
          drop->ignore();
          return true;
        }
        drop->acceptProposedAction();
        dropped_(paths);
        return true;
      }
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  TakesPaths takes_;
  PathsDropped dropped_;
};

}  // namespace

QStringList dropped_paths(const QMimeData& data) {
  QStringList paths;
  if (!data.hasUrls()) return paths;
  for (const QUrl& url : data.urls()) {
    if (!url.isLocalFile()) continue;
    const QFileInfo info(url.toLocalFile());
    if (info.isFile() || info.isDir()) paths << info.filePath();
  }
  return paths;
}

void accept_drops(QWidget* widget, TakesPaths takes, PathsDropped dropped) {
  new PathDrop(widget, std::move(takes), std::move(dropped));
}

}  // namespace tavrinel::ui
