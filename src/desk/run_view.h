// How a run and its failures show in a desktop program: the window operations a run uses (run
// button, log, gauge), the observer that drives them, the CreateFiles action, and the error
// box's caption and text.
//   RunShow show(my_view);
//   create_files([&] { return run_request(settings, dir, texts()); }, show);
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "patch/run_observer.h"
#include "patch/run_request.h"

namespace tavrinel::desk {

// The application's title: the caption of the error box.
inline constexpr std::string_view kApplicationTitle = "Tavrinel";
// "Tavrinel V2.00.00 Final".
std::string main_window_caption();

// The error box's text for a failure's message: "." appended when the message is not empty and
// its last character sorts after ".".
std::string error_box_text(std::string_view message);

// Runs a handler's body; an exception that escapes it abandons the rest of the body and its
// message goes to show (the error box).
template <typename Body, typename Show>
void guarded(Body&& body, Show&& show) {
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& e) {
    std::forward<Show>(show)(error_box_text(e.what()));
  }
}

// The gauge while a check of unknown length is under way: a block a fifth of the bar wide runs
// from left to right, one step each kBusyStepMs, and starts again.
inline constexpr int kBusyStepMs = 40;
struct BusyBlock {
  int left = 0, width = 0;
};
constexpr BusyBlock busy_block(int bar_width, int step) {
  const int width = bar_width / 5 > 0 ? bar_width / 5 : 1;
  const int span = bar_width + width;
  const int at = (step * (bar_width / 50 > 0 ? bar_width / 50 : 1)) % (span > 0 ? span : 1);
  const int left = at - width;
  const int right = at < bar_width ? at : bar_width;
  return {left > 0 ? left : 0, right - (left > 0 ? left : 0)};
}

// The window operations a run uses.
class RunView {
 public:
  virtual ~RunView() = default;
  virtual void set_run_enabled(bool enabled) = 0;
  // Makes the log window visible and active and brings it to the front.
  virtual void show_log() = 0;
  virtual void clear_log() = 0;
  // Adds the line and paints it at once, also while the run holds the thread.
  virtual void append_log_line(std::string_view line) = 0;
  virtual void set_gauge_range(std::uint32_t total) = 0;
  virtual void set_gauge_progress(std::uint32_t done) = 0;
  // Paints what waits to be painted, taking no input: during a long step of a run.
  virtual void keep_painted() {}
};

// A run as the desktop shows it: the run button disabled for its length, the log shown and
// cleared at its start, its lines appended, the gauge set.
class RunShow : public patch::RunObserver {
 public:
  explicit RunShow(RunView& view) : view_(view) {}
  void run_started() override;
  void log_line(std::string_view line) override { view_.append_log_line(line); }
  void progress_total(std::uint32_t total) override { view_.set_gauge_range(total); }
  void progress(std::uint32_t done) override { view_.set_gauge_progress(done); }
  // A long load (verdata) keeps the windows painted between its steps; the gauge stays.
  void loading(std::uint64_t /*done*/, std::uint64_t /*total*/) override { view_.keep_painted(); }
  void run_ended() override { view_.set_run_enabled(true); }

 private:
  RunView& view_;
};

// CreateFiles: makes the request (which reads the settings file) and runs the patch. A request
// that cannot be made ends the run as it starts: the log opens afresh and the button is enabled
// again before the failure is thrown on.
void create_files(const std::function<patch::RunRequest()>& make_request,
                  patch::RunObserver& observer);

}  // namespace tavrinel::desk
