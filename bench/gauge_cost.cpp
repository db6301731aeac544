// What the desktop program's gauge costs a run: the same patch run, in the current directory,
// once through the real main window (gauge set 393,216 times per generator, repainted when its
// percentage changes) and once through a window that ignores everything but the fields.
// Runs alternate so both see the same page cache; prints the medians and the overhead.
//   cd WORLD_WITH_TAVRINEL_INI && gauge_cost [runs]
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "patch/patch_run.h"
#include "settings/settings_keys.h"

namespace {

using namespace tavrinel;

class FieldsOnlyWindow : public patch::WindowOps {
 public:
  explicit FieldsOnlyWindow(const settings::IniFile& ini) {
    for (patch::Field f : patch::kAllFields) {
      fields_[f] = ini.read_string(settings::kSection, patch::field_settings_key(f), "");
    }
  }
  std::string field_text(patch::Field f) override { return fields_[f]; }
  void set_run_enabled(bool) override {}
  void set_gauge_min(int) override {}
  void set_gauge_max(int) override {}
  int gauge_progress() override { return progress_; }
  void set_gauge_progress(int value) override { progress_ = value; }
  void log_show() override {}
  void log_clear() override {}
  void log_append(std::string_view) override {}

 private:
  std::map<patch::Field, std::string> fields_;
  int progress_ = 0;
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
  FieldsOnlyWindow bare(form.settings());

  std::vector<double> with_gauge, without;
  for (int i = 0; i < runs; ++i) {
    with_gauge.push_back(seconds_of([&] { patch::run_patch(form.working_directory(), form.settings(), form); }));
    without.push_back(seconds_of([&] { patch::run_patch(form.working_directory(), form.settings(), bare); }));
  }
  const double a = median(with_gauge), b = median(without);
  std::printf("run through the main window: %.1f ms\n", a * 1000);
  std::printf("run through a bare window:   %.1f ms\n", b * 1000);
  std::printf("gauge and log overhead:      %+.1f %%\n", (a / b - 1) * 100);
  return 0;
}
