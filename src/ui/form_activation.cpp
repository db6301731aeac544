#include "ui/form_activation.h"

#include <QApplication>
#include <QEvent>

namespace tavrinel::ui {

FormActivation::FormActivation(QWidget* form) : QObject(form), form_(form) {
  form->installEventFilter(this);
}

bool FormActivation::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_ && event->type() == QEvent::WindowActivate &&
      QApplication::activeWindow() == form_) {
    emit activated();
  }
  return false;
}

}  // namespace tavrinel::ui
