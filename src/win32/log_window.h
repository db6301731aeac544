// TForm3 on Windows: the log window. Memo1 shows the lines of desk::LogModel, read-only, wrapped
// at the window's width; each run shows and clears it; its close box only hides it. Its context
// menu holds desk::log_menu()'s entries: its own (Copy, Save log…, Open output folder) and the
// main window's checks, which it hands to the action handler.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "desk/log_model.h"
#include "win32/form.h"

namespace tavrinel::win32 {

class LogWindow : public Form {
 public:
  LogWindow();

  // Makes the window visible, brings it to the front and activates it; not modal.
  void show_log();
  void clear();
  // Adds the line and paints it at once, also while a run holds the thread.
  void append(std::string_view line);
  // The selected text with "\n" line ends; empty when nothing is selected.
  std::string selection() const;

  // Where the context menu's choice goes, and the window's activation.
  void set_actions(std::function<void(desk::LogAction)> actions) { actions_ = std::move(actions); }
  void set_activated(std::function<void()> activated) { activated_ = std::move(activated); }

 protected:
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  void menu(POINT at);

  HWND memo_ = nullptr;
  std::function<void(desk::LogAction)> actions_;
  std::function<void()> activated_;
  bool placed_ = false;
};

}  // namespace tavrinel::win32
