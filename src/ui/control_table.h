// A window's controls made from the desktop's table of controls: each row a widget of its kind,
// named, placed and captioned as the row says, and the tab order along the table's chain.
//   ui::make_controls(this, desk::main_window_controls());
//   ui::set_tab_chain(this, desk::main_window_tab_order());
#pragma once

#include <QWidget>
#include <span>
#include <string_view>

#include "desk/layout.h"

namespace tavrinel::ui {

// Makes the rows' widgets in window: edit fields are LineEdits, the notebook a QTabWidget whose
// tab bar is its one stop in the tab order, pages its tabs, the gauge a CGauge.
void make_controls(QWidget* window, std::span<const desk::ControlRow> controls);
// Sets the tab order along names, and gives the first of them the focus.
void set_tab_chain(QWidget* window, std::span<const std::string_view> names);

// Enter on the focused button presses it, as Windows' dialog keys do (a dialog's own buttons do
// so already).
void press_on_enter(QWidget* button);

// The widget of a row's name in window.
QWidget* control(const QWidget* window, std::string_view name);

}  // namespace tavrinel::ui
