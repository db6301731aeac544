// How tavrinel-cli shows a run: the log lines on one stream (stdout), the progress as a bar on
// another (stderr) when that one is a terminal, labelled with the phase that the last banner
// began ("[####....]  40% statics"); a load without blocks (verdata) shows its own share done
// ("[##......]  20% verdata: loading").
//   CliObserver observer(stdout, stderr_is_console() ? stderr : nullptr);
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/progress_scale.h"
#include "patch/run_observer.h"

namespace tavrinel::cli {

class CliObserver : public patch::RunObserver {
 public:
  // progress is nullptr when no bar is shown.
  CliObserver(std::FILE* log, std::FILE* progress) : log_(log), progress_out_(progress) {}

  void run_started() override {}
  void log_line(std::string_view line) override;
  void progress_total(std::uint32_t total) override;
  void progress(std::uint32_t done) override;
  void loading(std::uint64_t done, std::uint64_t total) override;
  void run_ended() override { clear_bar(); }

 private:
  void draw_bar();
  void draw(int percent, const std::string& label);
  void clear_bar();

  std::FILE* log_;
  std::FILE* progress_out_;
  common::ProgressScale gauge_;
  bool bar_visible_ = false;
  std::string phase_;
  int load_percent_ = -1;  // of the load shown last
};

}  // namespace tavrinel::cli
