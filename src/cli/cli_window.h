// The window operations of the command-line front end: the fields come from the settings file
// as the main window would load them, the log goes to stdout, the gauge to a progress bar on
// stderr when stderr is a terminal.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "patch/window_ops.h"
#include "settings/ini_file.h"

namespace tavrinel::cli {

class CliWindow : public patch::WindowOps {
 public:
  // Reads the thirteen field keys from the settings file at once, as an activation would.
  CliWindow(const settings::IniFile& settings, std::FILE* log, std::FILE* progress);

  std::string field_text(patch::Field field) override;
  void set_run_enabled(bool) override {}
  void set_gauge_min(int value) override;
  void set_gauge_max(int value) override;
  int gauge_progress() override { return progress_; }
  void set_gauge_progress(int value) override;
  void log_show() override {}
  void log_clear() override {}
  void log_append(std::string_view line) override;

 private:
  int percent() const;
  void draw_bar();
  void clear_bar();

  std::map<patch::Field, std::string> fields_;
  std::FILE* log_;
  std::FILE* progress_out_;  // nullptr when no bar is shown
  int min_ = 0;
  int max_ = 100;
  int progress_ = 0;
  int shown_percent_ = -1;
  bool bar_visible_ = false;
};

}  // namespace tavrinel::cli
