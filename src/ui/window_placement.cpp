/*
 * Fixes a window's size and centres it.
 */
#include "ui/window_placement.h"

#include <QScreen>

namespace tavrinel::ui {

void fix_client_size(QWidget* window, int width, int height) {
  window->setFixedSize(width, height);
}

void center_on_screen(QWidget* window) {
  const QScreen* screen = window->screen();
  if (screen == nullptr) return;
  // The frame includes title bar and borders; move() also positions the frame, so the two agree.
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

}  // namespace tavrinel::ui
