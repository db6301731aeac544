#include "win32/options_dialog.h"

#include <string>

#include "win32/control_ids.h"
#include "win32/shell.h"
#include "win32/wide.h"

namespace tavrinel::win32 {
namespace {

constexpr DWORD kEditStyle = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kGroupStyle = WS_VISIBLE | BS_GROUPBOX;
constexpr DWORD kLabelStyle = WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
constexpr DWORD kCheckStyle = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;

// Control ids by the option table's names: "Edit9" and "CheckBox2".
int control_id(std::string_view name) {
  if (name.starts_with("Edit")) return kOptionEditBase + std::stoi(std::string(name.substr(4)));
  return kCheckBoxBase + std::stoi(std::string(name.substr(8)));
}

}  // namespace

OptionsDialog::OptionsDialog(HWND owner) {
  // A fixed border and a title bar without system menu, close, minimize or maximize box.
  create(kOptionsClass, L"Options", WS_POPUP | WS_CAPTION | WS_BORDER, WS_EX_DLGMODALFRAME, 554,
         279, owner);
  build_controls();
}

void OptionsDialog::build_controls() {
  // The design's positions, each control's relative to the dialog (group boxes hold none).
  add(L"BUTTON", L"Shardname", kGroupStyle, -1, 0, 0, 457, 41);
  add(L"EDIT", L"", kEditStyle, kOptionEditBase + 1, 8, 16, 441, 21);
  add(L"BUTTON", L"IP,Port", kGroupStyle, -1, 0, 44, 457, 41);
  add(L"EDIT", L"", kEditStyle, kOptionEditBase + 2, 8, 60, 441, 21);
  add(L"BUTTON", L"AutoUpdate - Patch", kGroupStyle, -1, 0, 88, 457, 89);
  add(L"BUTTON", L"Auto Update", kCheckStyle, kCheckBoxBase + 1, 8, 104, 97, 17);
  add(L"STATIC", L"Logische Version", kLabelStyle, -1, 304, 104, 86, 13);
  add(L"EDIT", L"1", kEditStyle, kOptionEditBase + 9, 392, 100, 57, 21);
  add(L"STATIC", L"InfoFile location", kLabelStyle, -1, 8, 128, 86, 13);
  add(L"EDIT", L"", kEditStyle, kOptionEditBase + 3, 96, 124, 353, 21);
  add(L"STATIC", L"DataFile location", kLabelStyle, -1, 8, 156, 86, 13);
  add(L"EDIT", L"", kEditStyle, kOptionEditBase + 4, 96, 152, 353, 21);
  add(L"BUTTON", L"&OK", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, kOkId, 232, 256, 89, 22);
  add(L"BUTTON", L"Patch Files", kGroupStyle, -1, 464, 0, 89, 249);
  add(L"BUTTON", L"Statics", kCheckStyle, kCheckBoxBase + 2, 472, 16, 70, 17);
  add(L"BUTTON", L"Map", kCheckStyle, kCheckBoxBase + 3, 472, 32, 70, 17);
  add(L"BUTTON", L"Multi", kCheckStyle, kCheckBoxBase + 4, 472, 48, 70, 17);
  add(L"BUTTON", L"Verdata", kCheckStyle, kCheckBoxBase + 5, 472, 64, 70, 17);
  add(L"BUTTON", L"AutoUpdate - Base Files", kGroupStyle, -1, 0, 184, 457, 65);
  add(L"BUTTON", L"Auto Update", kCheckStyle, kCheckBoxBase + 6, 8, 200, 97, 17);
  add(L"STATIC", L"Logische Version", kLabelStyle, -1, 304, 200, 86, 13);
  add(L"EDIT", L"1", kEditStyle, kOptionEditBase + 7, 392, 196, 57, 21);
  add(L"STATIC", L"DataFile location", kLabelStyle, -1, 8, 224, 86, 13);
  add(L"EDIT", L"", kEditStyle, kOptionEditBase + 6, 96, 220, 353, 21);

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

  for (int id : {kOptionEditBase + 1, kOptionEditBase + 2, kCheckBoxBase + 1, kOptionEditBase + 3,
                 kOptionEditBase + 4, kOptionEditBase + 9, kOkId, kCheckBoxBase + 2,
                 kCheckBoxBase + 3, kCheckBoxBase + 4, kCheckBoxBase + 5, kCheckBoxBase + 6,
                 kOptionEditBase + 6, kOptionEditBase + 7}) {
    tab_chain_.push_back(item(id));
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
  if ((msg.message == WM_SYSCHAR || msg.message == WM_CHAR) &&
      (msg.wParam == 'o' || msg.wParam == 'O') &&
      (msg.message == WM_SYSCHAR || GetFocus() == item(kOkId))) {
    ok();
    return true;
  }
  // Enter and Esc do nothing here.
  if ((msg.message == WM_KEYDOWN || msg.message == WM_CHAR) &&
      (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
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
