// The controls of the main window and the Options dialog, once for every front end: each one's
// name, kind, parent, position and size at 96 dots per inch, caption, what it shows of a run's
// request, and the tab order. A front end makes a control of its toolkit for each row, in the
// order of the rows; the main window's fields (fields.h) and the Options dialog's switches
// (options.h) are the rows that show a role or a switch.
//   for (const ControlRow& c : main_window_controls()) make(c);
//   for (std::string_view name : main_window_tab_order()) chain.push_back(find(name));
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "patch/run_request.h"

namespace tavrinel::desk {

// A window's caption and client size at 96 dots per inch.
struct WindowFrame {
  std::string_view caption;  // the main window's is main_window_caption()
  int width, height;
};
inline constexpr WindowFrame kMainWindow{"", 531, 244};
inline constexpr WindowFrame kOptionsDialog{"Options", 554, 279};
inline constexpr WindowFrame kLogWindow{" ", 471, 169};  // Memo1 fills it

enum class ControlKind { Notebook, Page, GroupBox, Label, Edit, Button, CheckBox, Gauge };

// The role of the request whose text an edit field shows, and whether the field selects its whole
// text when the keyboard brings the focus.
struct FieldRole {
  std::string patch::RunRequest::*role = nullptr;
  bool selects_on_focus = false;
};

struct ControlRow {
  std::string_view name;  // "Edit1"; a page is named by its caption
  ControlKind kind;
  std::string_view parent;  // "" for the window, else a group box, a page or the notebook
  int x, y;                 // relative to the parent; a page's controls to the page's area
  int width, height;        // a label is sized to its text in the font in use: 0 × 0
  std::string_view text;    // caption, title or initial text
  // What the control shows of a run's request, none for the rest: an edit field's text of a role
  // (its settings key is the role's in the kinds' table, or the version's); a check box's kind
  // switch.
  FieldRole field{};
  bool patch::RunRequest::*switch_on = nullptr;
};

// In the order of creation; parents come before their children.
std::span<const ControlRow> main_window_controls();
std::span<const ControlRow> options_dialog_controls();
// The controls that take the focus, in the order Tab goes along them; the notebook's stop is its
// tabs.
std::span<const std::string_view> main_window_tab_order();
std::span<const std::string_view> options_dialog_tab_order();

// Where a row lies for a toolkit whose controls are all children of the window: its position
// relative to the window or, for the controls of a notebook page, to the page's area, and the
// page's place among the notebook's pages (-1: none).
struct Placement {
  int x = 0, y = 0;
  int page = -1;
};
Placement placement(std::span<const ControlRow> controls, const ControlRow& control);

// The row of a name, or nullptr.
const ControlRow* find_control(std::span<const ControlRow> controls, std::string_view name);
// The number in a control's name: 12 for "Edit12", 0 for none.
int control_number(std::string_view name);

}  // namespace tavrinel::desk
