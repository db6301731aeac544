#include "win32/options_dialog.h"

#include <string>

#include "win32/control_ids.h"
#include "win32/shell.h"
#include "win32/wide.h"

namespace tavrinel::win32 {
namespace {

// Control ids by the table's names: "Edit9", "CheckBox2", "Button1"; -1 for the others.
int control_id(std::string_view name) {
  const int number = desk::control_number(name);
  if (name.starts_with("Edit")) return kOptionEditBase + number;
  if (name.starts_with("CheckBox")) return kCheckBoxBase + number;
  if (name == "Button1") return kOkId;
  return -1;
}

}  // namespace

OptionsDialog::OptionsDialog(HWND owner) {
  // A fixed border and a title bar without system menu, close, minimize or maximize box.
  create(kOptionsClass, widen(desk::kOptionsDialog.caption), WS_POPUP | WS_CAPTION | WS_BORDER,
         WS_EX_DLGMODALFRAME, desk::kOptionsDialog.width, desk::kOptionsDialog.height, owner);
  build_controls();
}

void OptionsDialog::build_controls() {
  const auto controls = desk::options_dialog_controls();
  for (const desk::ControlRow& c : controls) {
    add(c, desk::placement(controls, c), control_id(c.name));
  }
  raise_labels();

  for (int n : {1, 2}) {
    const desk::OptionField* f = desk::option(n == 1 ? "Edit1" : "Edit2");
    EditHooks hooks;
    hooks.left = [this, f](HWND to) {
      if (within(hwnd(), to) && controller_ != nullptr) controller_->option_left(*f);
    };
    hook_edit(item(kOptionEditBase + n), std::move(hooks));
  }
  // "Logische Version" of the patch keeps the caret where it was when Tab brings the focus.
  EditHooks no_select;
  no_select.select_on_tab = false;
  hook_edit(item(kOptionEditBase + 9), std::move(no_select));

  for (std::string_view name : desk::options_dialog_tab_order()) {
    tab_chain_.push_back(item(control_id(name)));
  }
  last_focus_ = item(kOptionEditBase + 1);
}

HWND OptionsDialog::control(const desk::OptionField& field) const {
  return item(control_id(field.control));
}

desk::OptionValue OptionsDialog::shown(const desk::OptionField& field) const {
  if (field.kind == desk::OptionKind::Switch) {
    return {"", SendMessageW(control(field), BM_GETCHECK, 0, 0) == BST_CHECKED};
  }
  return {window_text_utf8(control(field)), false};
}

void OptionsDialog::show(const desk::OptionField& f, const desk::OptionValue& value) {
  if (f.kind == desk::OptionKind::Switch) {
    SendMessageW(control(f), BM_SETCHECK, value.checked ? BST_CHECKED : BST_UNCHECKED, 0);
  } else {
    SetWindowTextW(control(f), widen(value.text).c_str());
  }
}

void OptionsDialog::ok() {
  // The focus moves to the button first, so the field being edited stores its key.
  SetFocus(item(kOkId));
  open_ = false;
}

bool OptionsDialog::handle_key(const MSG& msg) {
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB) {
    focus_next(tab_chain_.data(), tab_chain_.size(), (GetKeyState(VK_SHIFT) & 0x8000) == 0);
    return true;
  }
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && GetFocus() == item(kOkId)) {
    ok();
    return true;
  }
  // Alt+O arrives as WM_SYSCHAR and works from any control. A plain "o" counts just while the
  // button has the focus, so the letter can still be typed into the fields.
  if ((msg.message == WM_SYSCHAR || msg.message == WM_CHAR) &&
      (msg.wParam == 'o' || msg.wParam == 'O') &&
      (msg.message == WM_SYSCHAR || GetFocus() == item(kOkId))) {
    ok();
    return true;
  }
  // Enter and Esc do nothing here.
  if ((msg.message == WM_KEYDOWN || msg.message == WM_CHAR) &&
      (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
    // Return is 13 and Escape is 27 both as key code and as character, so the same test serves
    // WM_KEYDOWN and WM_CHAR.
    return true;
  }
  return false;
}

void OptionsDialog::run_modal(HWND main, HWND log) {
  EnableWindow(main, FALSE);
  if (log != nullptr) EnableWindow(log, FALSE);
  open_ = true;
  center();
  ShowWindow(hwnd(), SW_SHOW);
  SetForegroundWindow(hwnd());
  MSG msg;
  while (open_ && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (within(hwnd(), msg.hwnd) && handle_key(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // This inner loop has consumed WM_QUIT, so it is posted again with its exit code for the outer
  // message loop to end as well.
  if (msg.message == WM_QUIT) PostQuitMessage(static_cast<int>(msg.wParam));
  // The other windows take input again before this one hides, so the activation goes to them.
  EnableWindow(main, TRUE);
  if (log != nullptr) EnableWindow(log, TRUE);
  ShowWindow(hwnd(), SW_HIDE);
}

LRESULT OptionsDialog::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      const int code = HIWORD(wparam);
      if (id == kOkId && code == BN_CLICKED) {
        ok();
        return 0;
      }
      for (const desk::OptionField& f : desk::option_fields()) {
        if (control_id(f.control) != id) continue;
        const bool changed =
            f.kind == desk::OptionKind::Switch ? code == BN_CLICKED : code == EN_CHANGE;
        if (changed && controller_ != nullptr) controller_->option_changed(f);
        return 0;
      }
      break;
    }
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (within(hwnd(), focus)) last_focus_ = focus;
        return 0;
      }
      if (controller_ != nullptr) controller_->form_activated(desk::Form::Options);
      SetFocus(last_focus_);
      return 0;
    case WM_CLOSE:
      // A close by the system (Alt+F4) acts as "&OK".
      ok();
      return 0;
    default:
      break;
  }
  return Form::handle(message, wparam, lparam);
}

}  // namespace tavrinel::win32
