#include "win32/log_window.h"

#include "win32/control_ids.h"
#include "win32/shell.h"
#include "win32/wide.h"

namespace tavrinel::win32 {

LogWindow::LogWindow() {
  // Fixed border, title bar with the system menu and the close box only.
  create(kLogClass, widen(desk::kLogWindow.caption), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0,
         desk::kLogWindow.width, desk::kLogWindow.height);
  memo_ =
      add(L"EDIT", L"",
          WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_NOHIDESEL,
          kMemoId, 0, 0, desk::kLogWindow.width, desk::kLogWindow.height, false, WS_EX_CLIENTEDGE);
  SendMessageW(memo_, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
  EditHooks hooks;
  hooks.context_menu = [this](POINT at) { menu(at); };
  hook_edit(memo_, std::move(hooks));
}

void LogWindow::show_log() {
  // Centred on the first showing only, so a place the user has moved it to is kept.
  if (!placed_) {
    placed_ = true;
    center();
  }
  ShowWindow(hwnd(), SW_SHOW);
  SetForegroundWindow(hwnd());
  BringWindowToTop(hwnd());
  SetActiveWindow(hwnd());
  handle_paint_messages();
}

void LogWindow::clear() { SetWindowTextW(memo_, L""); }

void LogWindow::append(std::string_view line) {
  // At the end, as the caret goes, so the newest line is scrolled into view.
  const int end = GetWindowTextLengthW(memo_);
  SendMessageW(memo_, EM_SETSEL, end, end);
  const std::wstring text = widen(line) + L"\r\n";
  SendMessageW(memo_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  UpdateWindow(memo_);
  handle_paint_messages();
}

void LogWindow::menu(POINT at) {
  HMENU popup = CreatePopupMenu();
  const auto entries = desk::log_menu();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    AppendMenuW(popup, MF_STRING, kLogMenuBase + static_cast<UINT_PTR>(i),
                widen(entries[i].text).c_str());
  }
  const int command =
      TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd(), nullptr);
  DestroyMenu(popup);
  if (command >= kLogMenuBase && command < kLogMenuBase + static_cast<int>(entries.size())) {
    if (actions_) actions_(entries[static_cast<std::size_t>(command - kLogMenuBase)].action);
  }
}

std::string LogWindow::selection() const {
  DWORD start = 0, end = 0;
  SendMessageW(memo_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const std::wstring text = window_text(memo_);
  if (end <= start || end > text.size()) return {};
  std::string selected;
  for (const char c : narrow(text.substr(start, end - start))) {
    if (c != '\r') selected += c;
  }
  return selected;
}

LRESULT LogWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      // Closing only hides it: its lines stay until the next run clears them.
      ShowWindow(hwnd(), SW_HIDE);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) {
        if (activated_) activated_();
        SetFocus(memo_);
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
      // The read-only memo keeps a window's background, as a text box does.
      if (reinterpret_cast<HWND>(lparam) == memo_) {
        SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_WINDOW));
        SetTextColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    default:
      break;
  }
  return Form::handle(message, wparam, lparam);
}

}  // namespace tavrinel::win32
