// TForm1 on Windows: the four notebook pages of paths, the version, "Options", "CreateFiles"
// and the gauge. It owns the working directory path and the settings file, mirrors its fields
// in that file (filled on activation, each stored when left), runs a patch on the
// user-interface thread and offers the checks of the log window's menu.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "desk/fields.h"
#include "desk/log_model.h"
#include "desk/run_view.h"
#include "settings/ini_file.h"
#include "win32/form.h"
#include "win32/gauge.h"

namespace tavrinel::win32 {

class OptionsDialog;
class LogWindow;
class ChangesWindow;

class MainWindow : public Form, private desk::RunView {
 public:
  // Takes the current directory as the working directory path and opens the settings file
  // there. Throws when the current directory cannot be determined.
  MainWindow();
  ~MainWindow() override;

  settings::IniFile& settings() { return *settings_; }
  const std::string& working_dir() const { return working_dir_; }
  void set_options_dialog(OptionsDialog* dialog) { options_ = dialog; }
  void set_log_window(LogWindow* log);
  void show();

  // Keys the message loop hands over: Tab and Shift+Tab along the tab order, Ctrl+Tab and
  // Ctrl+Shift+Tab to the next or previous page. True when the key was used.
  bool handle_key(const MSG& msg);

  void run_log_action(desk::LogAction action);

 protected:
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) override;
  void layout_changed() override;

 private:
  void build_controls();
  void show_page(int page);
  void fill_fields();
  void store(const desk::MainField& field);
  void enter_path(const desk::MainField& field, const std::string& path);
  desk::FieldTexts field_texts() const;
  HWND field(const desk::MainField& f) const { return item(kFieldIds[f.index]); }
  const desk::MainField* field_of(HWND hwnd) const;
  void field_menu(const desk::MainField& field, POINT at);
  void dropped(HANDLE drop);  // an HDROP
  void create_files();
  void open_options();
  void verify_patch();
  void show_changes();
  void save_picture();
  void pack_release();
  void check_upload();

  // desk::RunView
  void set_run_enabled(bool enabled) override;
  void show_log() override;
  void clear_log() override;
  void append_log_line(std::string_view line) override;
  void set_gauge_range(std::uint32_t total) override;
  void set_gauge_progress(std::uint32_t done) override;
  void keep_painted() override;

  static constexpr std::array<int, desk::kMainFieldCount> kFieldIds{
      101, 102, 103, 104, 105, 107, 108, 110, 111, 112, 113, 114, 115};
  std::string working_dir_;
  std::unique_ptr<settings::IniFile> settings_;
  OptionsDialog* options_ = nullptr;
  LogWindow* log_ = nullptr;
  std::unique_ptr<ChangesWindow> changes_;
  std::unique_ptr<Gauge> gauge_;
  desk::RunShow run_show_{*this};
  HWND notebook_ = nullptr;
  std::array<std::vector<HWND>, 4> pages_;
  std::vector<HWND> tab_chain_;
  HWND last_focus_ = nullptr;
  bool activated_ = false;
};

// Set when the program is activated from another program: that activation reloads nothing.
bool& activated_from_elsewhere();

}  // namespace tavrinel::win32
