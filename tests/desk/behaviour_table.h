// The desktop programs' behaviours as an operator meets them, one table for every front end: a
// driver works a program (the controller over a recording view, the Qt program, tavrinel.exe
// under wine) and each row runs against it, so that the programs cannot drift apart.
//   INSTANTIATE_TEST_SUITE_P(Qt, QtBehaviour, testing::ValuesIn(test::desk_behaviours()),
//                            test::behaviour_name);
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "desk/log_model.h"
#include "support/temp_dir.h"

namespace tavrinel::test {

// A desktop program worked as a person would. The controls are named as in the field table
// ("Edit1", "GroupBox2"); the rows use the fields of the "Statics" page and the version, which
// the program shows from its start.
class DeskDriver {
 public:
  virtual ~DeskDriver() = default;
  // Starts the program in folder, the test's current directory; false when it cannot start.
  virtual bool start(const std::string& folder) = 0;
  virtual std::string field(std::string_view control) = 0;
  // Types text into the field in place of its text, then Tab takes the focus on.
  virtual void enter(std::string_view control, const std::string& text) = 0;
  // Presses "CreateFiles"; returns when the run has ended.
  virtual void create_files() = 0;
  // Presses Enter on the control that has the focus; returns when what it started has ended.
  virtual void press_enter() = 0;
  // Chooses an entry of the log window's menu; a file dialog that it opens is answered with
  // answer (empty: cancelled). Returns when what the entry started has ended.
  virtual void log_entry(desk::LogAction action, const std::string& answer = "") = 0;
  // "Browse…" in the field's menu, its dialog answered with answer.
  virtual void browse(std::string_view control, const std::string& answer) = 0;
  // Paths dropped from a file manager onto a control.
  virtual void drop(std::string_view control, const std::vector<std::string>& paths) = 0;
  virtual std::vector<std::string> log_lines() = 0;
  // The texts of the error boxes shown since the last call, each closed with OK.
  virtual std::vector<std::string> error_boxes() = 0;
  // The changes window's caption; empty while it is not open.
  virtual std::string changes_title() = 0;
};

struct Behaviour {
  const char* name;
  // folder: the test's own, ending in a separator, also the program's working directory.
  void (*run)(DeskDriver& driver, const std::string& folder);
};

std::vector<Behaviour> desk_behaviours();
// A row is named by its name in test output.
inline void PrintTo(const Behaviour& behaviour, std::ostream* out) { *out << behaviour.name; }
std::string behaviour_name(const testing::TestParamInfo<Behaviour>& info);

// Runs the row in a fresh folder, the current directory meanwhile, with a driver made for it.
template <typename Driver>
void run_behaviour(const Behaviour& behaviour) {
  TempDir dir;
  Driver driver;
  behaviour.run(driver, dir.path());
}

}  // namespace tavrinel::test
