// Fixed-size, centred windows.
#pragma once

#include <QWidget>

namespace tavrinel::ui {

// Gives the window a fixed client size, so it cannot be resized.
void fix_client_size(QWidget* window, int width, int height);

// Moves the window to the centre of its screen.
void center_on_screen(QWidget* window);

}  // namespace tavrinel::ui
