#include "win32/shell.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cstring>
#include <memory>
#include <vector>

#include "win32/wide.h"

namespace tavrinel::win32 {
namespace {

LRESULT CALLBACK edit_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                UINT_PTR /*id*/, DWORD_PTR data) {
  auto* hooks = reinterpret_cast<EditHooks*>(data);
  switch (message) {
    case WM_KILLFOCUS:
      if (hooks->left) hooks->left(reinterpret_cast<HWND>(wparam));
      break;
    case WM_CONTEXTMENU:
      if (hooks->context_menu) {
        // Screen coordinates can be negative on a monitor left of or above the primary one, so
        // each half is read as signed. The menu key sends -1, -1; the menu then opens at the
        // field's lower left, 4 pixels in.
        POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        if (at.x == -1 && at.y == -1) {
          RECT r{};
          GetWindowRect(hwnd, &r);
          at = {r.left + 4, r.bottom};
        }
        hooks->context_menu(at);
        return 0;
      }
      break;
    case WM_GETDLGCODE: {
      LRESULT code = DefSubclassProc(hwnd, message, wparam, lparam);
      if (!hooks->select_on_tab) code &= ~DLGC_HASSETSEL;
      return code;
    }
    case WM_NCDESTROY:
      // The window is going away, so the hooks allocated by hook_edit are freed here. Nothing
      // after this point may use them; the default call below does not.
      RemoveWindowSubclass(hwnd, &edit_procedure, 1);
      delete hooks;
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

}  // namespace

void show_error(HWND owner, std::string_view text) {
  const std::wstring caption = widen(desk::kApplicationTitle);
  // Above every window of the program, whichever of them is in front.
  MessageBoxW(owner, widen(text).c_str(), caption.c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

void handle_paint_messages() {
  MSG msg;
  // PM_REMOVE does not take WM_PAINT off the queue; it goes when its handler validates the window.
  // A window procedure that leaves its update region invalid would keep this loop running.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void drop_queued_input(HWND window) {
  MSG msg;
  while (PeekMessageW(&msg, window, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
  }
  // Key messages are queued for the control with the focus, so this filter covers the whole thread
  // instead of window.
  while (PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
  }
  // Clicks on the child controls: the whole thread's queued mouse input.
  while (PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
  }
}

void hook_edit(HWND edit, EditHooks hooks) {
  // The edit's subclass owns this allocation until WM_NCDESTROY. Hook an edit once: a second call
  // would replace the pointer without freeing the first hooks.
  SetWindowSubclass(edit, &edit_procedure, 1,
                    reinterpret_cast<DWORD_PTR>(new EditHooks(std::move(hooks))));
}

bool within(HWND owner, HWND window) {
  return window != nullptr && (window == owner || IsChild(owner, window));
}

void focus_next(const HWND* chain, std::size_t count, bool forward) {
  const HWND current = GetFocus();
  std::size_t at = count;
  for (std::size_t i = 0; i < count; ++i) {
    if (chain[i] == current) at = i;
  }
  for (std::size_t step = 1; step <= count; ++step) {
    // With at == count the focus is outside the chain, and the search starts at the first or last
    // entry. Otherwise it wraps: with 14 entries, forward from 13 gives 14 % 14 = 0, and back from
    // 0 gives (0 + 14 - 1) % 14 = 13. Adding count first keeps the unsigned subtraction from going
    // below zero.
    const std::size_t i = at == count
                              ? (forward ? step - 1 : count - step)
                              : (forward ? (at + step) % count : (at + count - step) % count);
    HWND next = chain[i];
    if (!IsWindowVisible(next) || !IsWindowEnabled(next)) continue;
    SetFocus(next);
    if ((SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) {
      SendMessageW(next, EM_SETSEL, 0, -1);
    }
    return;
  }
}

std::string choose_file(HWND owner, FileChoice choice, std::string_view title,
                        const std::string& start_folder, std::string_view name,
                        const wchar_t* filter, const wchar_t* default_extension) {
  // Room for the longest path Windows knows.
  std::vector<wchar_t> buffer(32768, L'\0');
  const std::wstring wide_name = widen(name);
  // Copying at most size - 1 characters into the zeroed buffer leaves a terminator even when the
  // name is too long.
  wide_name.copy(buffer.data(), buffer.size() - 1);
  const std::wstring folder = widen(start_folder);
  const std::wstring wide_title = widen(title);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ofn.lpstrTitle = wide_title.c_str();
  ofn.lpstrDefExt = default_extension;
  ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  BOOL chosen = FALSE;
  if (choice == FileChoice::Open) {
    ofn.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    chosen = GetOpenFileNameW(&ofn);
  } else {
    ofn.Flags |= OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    chosen = GetSaveFileNameW(&ofn);
  }
  return chosen != FALSE ? narrow(buffer.data()) : std::string();
}

void copy_to_clipboard(HWND owner, const std::wstring& text) {
  if (!OpenClipboard(owner)) return;
  EmptyClipboard();
  // The count includes the terminating null that CF_UNICODETEXT requires: "ab" takes 3 characters,
  // 6 bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* p = GlobalLock(memory)) {
      std::memcpy(p, text.c_str(), bytes);
      GlobalUnlock(memory);
      // On success the system owns the memory and it must not be freed here; after a failure it is
      // still ours.
      if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    } else {
      GlobalFree(memory);
    }
  }
  CloseClipboard();
}

bool open_folder(const std::string& folder) {
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", widen(folder).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success as a value above 32; lower values are error codes.
  return result > 32;
}

}  // namespace tavrinel::win32
