/*
 * Filters the events of each watched form and emits activated when the active form differs from
 * the one remembered for the whole program.
 */
#include "ui/form_activation.h"

#include <QApplication>
#include <QEvent>

namespace tavrinel::ui {

FormActivation::FormActivation(QWidget* form) : QObject(form), form_(form) {
  form->installEventFilter(this);
}

QPointer<QWidget>& FormActivation::last_active_form() {
  // A QPointer turns null when its form is destroyed, so no dangling pointer is compared later.
  static QPointer<QWidget> last;
  return last;
}

bool FormActivation::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_ && event->type() == QEvent::WindowActivate &&
      QApplication::activeWindow() == form_) {
    QPointer<QWidget>& last = last_active_form();
    if (last != form_) {
      // Stored before the signal, so a handler that causes another activation finds the record up
      // to date.
      last = form_;
      emit activated();
    }
  }
  // False lets the form handle the event as usual; this filter only observes.
  return false;
}

}  // namespace tavrinel::ui
