// A fake front end that records what a run reports: its log, the run button's states and a
// gauge kept within its range as the desktop program's is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "patch/run_observer.h"

namespace tavrinel::test {

class RecordingObserver : public patch::RunObserver {
 public:
  std::vector<std::string> log;
  std::vector<bool> run_enabled_calls;  // false when a run starts, true when it ends
  int gauge_max = 100;
  int gauge = 0;  // the progress shown
  int log_shows = 0;

  void run_started() override {
    run_enabled_calls.push_back(false);
    ++log_shows;
    log.clear();
  }
  void log_line(std::string_view line) override { log.emplace_back(line); }
  void progress_total(std::uint32_t total) override;
  void progress(std::uint32_t done) override;
  void run_ended() override { run_enabled_calls.push_back(true); }
};

}  // namespace tavrinel::test
