#include "ui/line_edit.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QMimeData>
#include <memory>

#include "ui/path_field.h"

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

void LineEdit::contextMenuEvent(QContextMenuEvent* event) {
  if (!path_field_) {
    QLineEdit::contextMenuEvent(event);
    return;
  }
  const std::unique_ptr<QMenu> menu(createStandardContextMenu());
  menu->addSeparator();
  QAction* browse_entry = menu->addAction(QStringLiteral("Browse\u2026"));
  if (menu->exec(event->globalPos()) == browse_entry) emit browse_requested();
}

// A drag that brings local files or folders is the path field's; anything else (a web address)
// is left to the widgets below.
void LineEdit::dragEnterEvent(QDragEnterEvent* event) {
  if (!path_field_ || !event->mimeData()->hasUrls()) {
    QLineEdit::dragEnterEvent(event);
    return;
  }
  dragMoveEvent(event);
}

void LineEdit::dragMoveEvent(QDragMoveEvent* event) {
  if (!path_field_ || !event->mimeData()->hasUrls()) {
    QLineEdit::dragMoveEvent(event);
  } else if (dropped_paths(*event->mimeData()).isEmpty()) {
    event->ignore();
  } else {
    event->acceptProposedAction();
  }
}

void LineEdit::dropEvent(QDropEvent* event) {
  if (!path_field_ || !event->mimeData()->hasUrls()) {
    QLineEdit::dropEvent(event);
    return;
  }
  const QStringList paths = dropped_paths(*event->mimeData());
  if (paths.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  emit dropped(paths);
}

}  // namespace tavrinel::ui
