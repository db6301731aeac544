// What every window of tavrinel.exe shares: the error box, painting while a run holds the
// thread, the path fields' hooks (focus leaving, selection on Tab, context menu, Enter and Esc),
// the system's file dialogs, the clipboard and the file manager.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "desk/run_view.h"

namespace tavrinel::win32 {

// The error box: caption "Tavrinel", error icon, one OK button, owned by owner, above every
// window of the program.
void show_error(HWND owner, std::string_view text);

// Runs a handler's body; a failure that escapes it is shown in the error box ("." rule).
template <typename Body>
void guarded(HWND owner, Body&& body) {
  desk::guarded(std::forward<Body>(body),
                [owner](const std::string& text) { show_error(owner, text); });
}

// Handles the messages that paint the program's windows, and no input: a run that holds the
// thread keeps its windows drawn.
void handle_paint_messages();
// Throws away the mouse and key input that waits for window: clicks made during a run start
// no further run.
void drop_queued_input(HWND window);

struct EditHooks {
  // The focus leaves the field for new_focus (nullptr: another program or nothing).
  std::function<void(HWND new_focus)> left;
  // A right click or the menu key: screen position.
  std::function<void(POINT at)> context_menu;
  // Whether Tab into the field selects its whole text.
  bool select_on_tab = true;
};
// Hooks a field (an edit control); the hooks live as long as the field.
void hook_edit(HWND edit, EditHooks hooks);

// Moves the focus as Tab (forward) or Shift+Tab does along chain, skipping hidden and disabled
// controls; a field that selects on Tab gets its whole text selected.
void focus_next(const HWND* chain, std::size_t count, bool forward);

// The system's file dialog; empty when cancelled. start_folder: where it opens; name: the file
// name it offers (Save) or shows first.
enum class FileChoice { Open, Save };
std::string choose_file(HWND owner, FileChoice choice, std::string_view title,
                        const std::string& start_folder, std::string_view name,
                        const wchar_t* filter, const wchar_t* default_extension = nullptr);

void copy_to_clipboard(HWND owner, const std::wstring& text);
// Opens folder in the file manager; false when it cannot.
bool open_folder(const std::string& folder);

// Whether window is owner or one of its descendants.
bool within(HWND owner, HWND window);

}  // namespace tavrinel::win32
