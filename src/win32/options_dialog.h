// TForm2 on Windows: the Options dialog. Each control mirrors a key of the settings file by the
// option table's rule; "&OK" (click, Enter or Space on it, Alt+O) is the only way out; Esc and
// Enter in a field do nothing. Shown modally: the main window and the log window take no input
// while it is open.
#pragma once

#include <windows.h>

#include <vector>

#include "desk/controller.h"
#include "desk/options.h"
#include "win32/form.h"

namespace tavrinel::win32 {

class OptionsDialog : public Form, private desk::OptionControls {
 public:
  explicit OptionsDialog(HWND owner);
  void set_controller(desk::DeskController* controller) { controller_ = controller; }
  desk::OptionControls& controls() { return *this; }
  // Shows the dialog centred, disables the other windows and runs the messages until "&OK".
  void run_modal(HWND main, HWND log);

 protected:
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  void build_controls();
  // desk::OptionControls
  desk::OptionValue shown(const desk::OptionField& field) const override;
  void show(const desk::OptionField& field, const desk::OptionValue& value) override;
  HWND control(const desk::OptionField& field) const;
  void ok();
  bool handle_key(const MSG& msg);

  desk::DeskController* controller_ = nullptr;
  std::vector<HWND> tab_chain_;
  HWND last_focus_ = nullptr;
  bool open_ = false;
};

}  // namespace tavrinel::win32
