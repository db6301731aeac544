// A fake of the windows that records what a run does to them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "patch/window_ops.h"

namespace tavrinel::test {

// Stands in for the real windows: a test fills fields beforehand and reads the recorded calls and
// gauge values afterwards.
class RecordingWindow : public patch::WindowOps {
 public:
  std::map<patch::Field, std::string> fields;
  std::vector<std::string> log;
  std::vector<bool> run_enabled_calls;
  int gauge_min = 0;
  int gauge_max = 100;
  int progress = 0;
  // Counts set_gauge_progress calls, not the moves made by changing a bound.
  long progress_sets = 0;
  int log_shows = 0;
  int log_clears = 0;

  // A field the test never set reads as empty, and operator[] adds it to the map.
  std::string field_text(patch::Field field) override { return fields[field]; }
  void set_run_enabled(bool enabled) override { run_enabled_calls.push_back(enabled); }
  void set_gauge_min(int value) override;
  void set_gauge_max(int value) override;
  int gauge_progress() override { return progress; }
  void set_gauge_progress(int value) override;
  void log_show() override { ++log_shows; }
  void log_clear() override {
    ++log_clears;
    log.clear();
  }
  void log_append(std::string_view line) override { log.emplace_back(line); }
};

}  // namespace tavrinel::test
