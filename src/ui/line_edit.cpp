#include "ui/line_edit.h"

#include <QFocusEvent>

namespace tavrinel::ui {

LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent) {}

void LineEdit::focusInEvent(QFocusEvent* event) {
  const bool by_keyboard = event->reason() == Qt::TabFocusReason ||
                           event->reason() == Qt::BacktabFocusReason ||
                           event->reason() == Qt::ShortcutFocusReason;
  if (auto_select_ || !by_keyboard) {
    QLineEdit::focusInEvent(event);
    return;
  }
  // QLineEdit selects everything on keyboard focus; put caret and selection back as they were.
  const int caret = cursorPosition();
  const int start = selectionStart();
  const int length = selectionLength();
  QLineEdit::focusInEvent(event);
  if (start >= 0 && length > 0) {
    setSelection(start, length);
  } else {
    deselect();
    setCursorPosition(caret);
  }
}

void LineEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Losing the focus with the window's activation, or to a popup menu, is no exit.
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
    emit exited();
  }
}

}  // namespace tavrinel::ui
