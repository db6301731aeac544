/*
 * Shows a run's gauge and log on two streams for code that drives a window. The fields are read
 * once in the constructor; after that the gauge setters keep progress_ between min_ and max_ and
 * redraw the bar only when the whole percentage differs from the one shown. A log line wipes the
 * bar first.
 */
#include "cli/cli_window.h"

#include <algorithm>

#include "settings/settings_keys.h"

namespace tavrinel::cli {

CliWindow::CliWindow(const settings::IniFile& settings, std::FILE* log, std::FILE* progress)
    : log_(log), progress_out_(progress) {
  for (patch::Field field : patch::kAllFields) {
    fields_[field] = settings.read_string(settings::kSection, patch::field_settings_key(field), "");
  }
}

std::string CliWindow::field_text(patch::Field field) { return fields_[field]; }

void CliWindow::set_gauge_min(int value) {
  min_ = value;
  // Pushes max_ up when needed, since std::clamp requires min_ <= max_: a minimum of 150 over a
  // maximum of 100 makes both 150.
  max_ = std::max(max_, min_);
  set_gauge_progress(progress_);
}

void CliWindow::set_gauge_max(int value) {
  max_ = value;
  min_ = std::min(min_, max_);
  set_gauge_progress(progress_);
}

int CliWindow::percent() const {
  if (max_ <= min_) return 0;
  // Widened before the multiplication, because the distance times 100 can pass the range of int.
  return static_cast<int>(static_cast<long long>(progress_ - min_) * 100 / (max_ - min_));
}

void CliWindow::set_gauge_progress(int value) {
  progress_ = std::clamp(value, min_, max_);
  if (progress_out_ == nullptr) return;
  int now = percent();
  if (now != shown_percent_) {
    shown_percent_ = now;
    draw_bar();
  }
}

void CliWindow::draw_bar() {
  constexpr int kWidth = 40;
  int filled = shown_percent_ * kWidth / 100;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  std::fprintf(progress_out_, "\r[%s] %3d%%", bar.c_str(), shown_percent_);
  std::fflush(progress_out_);
  bar_visible_ = true;
}

void CliWindow::clear_bar() {
  if (!bar_visible_) return;
  std::fputs("\r\033[K", progress_out_);
  std::fflush(progress_out_);
  bar_visible_ = false;
  // No percentage equals -1, so the next gauge call draws the bar again.
  shown_percent_ = -1;
}

void CliWindow::log_append(std::string_view line) {
  if (progress_out_ != nullptr) clear_bar();
  std::fwrite(line.data(), 1, line.size(), log_);
  std::fputc('\n', log_);
  std::fflush(log_);
}

}  // namespace tavrinel::cli
