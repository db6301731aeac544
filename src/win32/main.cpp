// tavrinel.exe: the main window, the Options dialog and the log window, created in this order,
// and the event loop until the main window is closed. A failure at start-up shows in the error
// box and ends the program.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <exception>

#include "common/file.h"
#include "win32/log_window.h"
#include "win32/main_window.h"
#include "win32/options_dialog.h"
#include "win32/shell.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*command_line*/,
                   int /*show*/) {
  using namespace tavrinel;
  common::keep_failed_writes_reported();
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  try {
    win32::MainWindow form1;
    win32::OptionsDialog form2(form1.hwnd());
    win32::LogWindow form3;
    form1.set_options_dialog(&form2);
    form1.set_log_window(&form3);
    form1.show();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (win32::within(form1.hwnd(), msg.hwnd) && form1.handle_key(msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
  } catch (const std::exception& e) {
    win32::show_error(nullptr, desk::error_box_text(e.what()));
    return 1;
  }
}
