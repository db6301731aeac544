#include "cli/cli_observer.h"

#include <string>

namespace tavrinel::cli {

void CliObserver::progress_total(std::uint32_t total) {
  gauge_.set_min_value(0);
  gauge_.set_max_value(static_cast<int>(total));
}

void CliObserver::progress(std::uint32_t done) {
  // The bar shows again after a log line took its place, also at an unchanged percentage.
  if (gauge_.set_progress(static_cast<int>(done)) || !bar_visible_) draw_bar();
}

void CliObserver::draw_bar() {
  if (progress_out_ == nullptr) return;
  constexpr int kWidth = 40;
  const int percent = gauge_.percent_done();
  const int filled = percent * kWidth / 100;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  std::fprintf(progress_out_, "\r[%s] %3d%%", bar.c_str(), percent);
  std::fflush(progress_out_);
  bar_visible_ = true;
}

void CliObserver::clear_bar() {
  if (!bar_visible_) return;
  std::fputs("\r\033[K", progress_out_);
  std::fflush(progress_out_);
  bar_visible_ = false;
}

void CliObserver::log_line(std::string_view line) {
  clear_bar();
  std::fwrite(line.data(), 1, line.size(), log_);
  std::fputc('\n', log_);
  std::fflush(log_);
}

}  // namespace tavrinel::cli
