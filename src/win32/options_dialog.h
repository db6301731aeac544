// TForm2 on Windows: the Options dialog. Each control mirrors a key of the settings file by the
// option table's rule; "&OK" (click, Enter or Space on it, Alt+O) is the only way out; Esc and
// Enter in a field do nothing. Shown modally: the main window and the log window take no input
// while it is open.
#pragma once

#include <windows.h>

#include <vector>

#include "desk/options.h"
#include "settings/ini_file.h"
#include "win32/form.h"

namespace tavrinel::win32 {

class OptionsDialog : public Form {
 public:
  OptionsDialog(settings::IniFile& settings, HWND owner);
  // Shows the dialog centred, disables the other windows and runs the messages until "&OK".
  void run_modal(HWND main, HWND log);

 protected:
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  void build_controls();
  void fill();
  void store(const desk::OptionField& field);
  desk::OptionValue shown(const desk::OptionField& field) const;
  HWND control(const desk::OptionField& field) const;
  void ok();
  bool handle_key(const MSG& msg);

  settings::IniFile& settings_;
  std::vector<HWND> tab_chain_;
  HWND last_focus_ = nullptr;
  bool filling_ = false;
  bool open_ = false;
};

}  // namespace tavrinel::win32
