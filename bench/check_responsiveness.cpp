// How the desktop program's windows answer while a check runs: the log window's "Pack release…"
// and "Verify patch" started through the controller as the Qt program does it, with a timer of
// 10 ms on the window thread; prints each check's length and the longest and median gaps
// between the timer's ticks, beside the same check run on the window thread itself.
//   cd WORLD_WITH_A_RUN && check_responsiveness
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/main_window.h"
#include "check/pack.h"
#include "desk/check_actions.h"
#include "ui/log_window.h"
#include "ui/options_dialog.h"

namespace {

using namespace tavrinel;

struct Gaps {
  double seconds = 0;
  double longest_ms = 0;
  double median_ms = 0;
};

Gaps measure(app::TForm1& form, const std::function<void()>& start, bool beside) {
  std::vector<double> gaps;
  QElapsedTimer since_tick;
  QTimer tick;
  tick.setInterval(10);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    gaps.push_back(static_cast<double>(since_tick.nsecsElapsed()) / 1e6);
    since_tick.restart();
  });
  tick.start();
  since_tick.start();
  const auto begin = std::chrono::steady_clock::now();
  start();
  if (beside) form.controller().wait_for_checks([] { QCoreApplication::processEvents(); });
  QCoreApplication::processEvents();
  gaps.push_back(static_cast<double>(since_tick.nsecsElapsed()) / 1e6);
  Gaps result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::sort(gaps.begin(), gaps.end());
  result.longest_ms = gaps.back();
  result.median_ms = gaps[gaps.size() / 2];
  return result;
}

void print(const char* what, const Gaps& g) {
  std::printf("%-34s %7.2f s   longest gap %8.1f ms   median gap %6.1f ms\n", what, g.seconds,
              g.longest_ms, g.median_ms);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  app::TForm1 form;
  ui::TForm2 options;
  ui::TForm3 log;
  form.set_options_dialog(&options);
  form.set_log_window(&log);
  form.show();
  desk::DeskController& desk = form.controller();
  print("Verify patch, beside the windows",
        measure(
            form, [&] { desk.log_action(desk::LogAction::VerifyPatch); }, true));
  print("verify on the window thread",
        measure(
            form, [&] { (void)desk::verify_lines(desk.stored_request()); }, false));
  print("Pack release, beside the windows",
        measure(
            form, [&] { desk.log_action(desk::LogAction::PackRelease); }, true));
  print("pack on the window thread",
        measure(
            form, [&] { (void)check::pack_release(desk.stored_request()); }, false));
  return 0;
}
