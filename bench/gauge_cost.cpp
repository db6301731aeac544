// What the desktop program's gauge and log cost a run: the same patch run, in the current
// directory, once shown by the real main window (gauge repainted when its percentage changes,
// lines in the log window), started by its CreateFiles button, and once by an observer that
// ignores everything.
// Runs alternate so both see the same page cache; prints the medians and the overhead.
//   cd WORLD_WITH_TAVRINEL_INI && gauge_cost [runs]
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "patch/patch_run.h"

namespace {

using namespace tavrinel;

class SilentObserver : public patch::RunObserver {
 public:
  void run_started() override {}
  void log_line(std::string_view) override {}
  void progress_total(std::uint32_t) override {}
  void progress(std::uint32_t) override {}
  void run_ended() override {}
};

double seconds_of(const std::function<void()>& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  app::TForm1 form;
  ui::TForm3 log;
  form.set_log_window(&log);
  form.show();
  form.FormActivate();
  SilentObserver bare;
  const patch::RunRequest request = form.run_request();

  std::vector<double> with_gauge, without;
  for (int i = 0; i < runs; ++i) {
    with_gauge.push_back(seconds_of([&] { form.Button1Click(); }));
    without.push_back(seconds_of([&] { patch::run_patch(request, bare); }));
  }
  const double a = median(with_gauge), b = median(without);
  std::printf("run through the main window: %.1f ms\n", a * 1000);
  std::printf("run through a silent observer: %.1f ms\n", b * 1000);
  std::printf("gauge and log overhead:      %+.1f %%\n", (a / b - 1) * 100);
  return 0;
}
