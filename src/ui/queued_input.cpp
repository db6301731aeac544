/*
 * Runs the waiting events once while a filter on the target swallows its mouse button and key
 * events.
 */
#include "ui/queued_input.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace tavrinel::ui {
namespace {

class InputSink : public QObject {
 public:
  explicit InputSink(QWidget* target) : target_(target) { target_->installEventFilter(this); }
  ~InputSink() override { target_->removeEventFilter(this); }
  InputSink(const InputSink&) = delete;
  InputSink& operator=(const InputSink&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return true;
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  QWidget* target_;
};

}  // namespace

void drop_queued_input(QWidget* target) {
  const InputSink sink(target);
  // The sink must exist during this call; its destructor then takes the filter off, so later input
  // reaches the target again. The target has to survive the events handled here.
  QCoreApplication::processEvents();
}

}  // namespace tavrinel::ui
