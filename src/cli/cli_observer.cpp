/*
 * Writes the log and a one-line progress bar so that they do not mix: log_line wipes the bar
 * first, and the next progress report draws it again. draw does nothing without a progress stream,
 * so bar_visible_ then stays false and clear_bar never touches the null stream.
 */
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

void CliObserver::loading(std::uint64_t done, std::uint64_t total) {
  // Rounds down, so 50 of 120 gives 41; an empty load counts as done, which avoids dividing by
  // zero.
  const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
  if (percent == load_percent_ && bar_visible_) return;
  load_percent_ = percent;
  draw(percent, phase_.empty() ? "loading" : phase_ + ": loading");
}

void CliObserver::draw_bar() { draw(gauge_.percent_done(), phase_); }

void CliObserver::draw(int percent, const std::string& label) {
  if (progress_out_ == nullptr) return;
  constexpr int kWidth = 40;
  // Rounded down: 33% fills 13 of the 40 places.
  const int filled = percent * kWidth / 100;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  std::fprintf(progress_out_, "\r\033[K[%s] %3d%%%s%s", bar.c_str(), percent,
               label.empty() ? "" : " ", label.c_str());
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
  // A banner ("------ STATICS ------") begins a phase: its word, in small letters, labels the bar.
  if (line.size() > 6 && line.starts_with("---") && line.ends_with("---")) {
    const std::size_t first = line.find_first_not_of("- ");
    const std::size_t last = line.find_last_not_of("- ");
    // A line of dashes and spaces alone has no word, so the phase stays.
    if (first != std::string_view::npos) {
      phase_.clear();
      for (const char c : line.substr(first, last - first + 1)) {
        phase_ += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      }
      load_percent_ = -1;
    }
  }
  std::fwrite(line.data(), 1, line.size(), log_);
  std::fputc('\n', log_);
  std::fflush(log_);
}

}  // namespace tavrinel::cli
