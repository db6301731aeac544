/*
 * Splits INI text into lines and takes a line apart, handing back views into the caller's text,
 * which must outlive them. LineCursor finds the line bounds; the other functions judge one line on
 * its own, with no knowledge of the section around it.
 */
#include "settings/ini_lines.h"

namespace tavrinel::settings::ini_lines {

bool LineCursor::next(Line& line) {
  if (pos_ >= text_.size()) return false;
  std::size_t stop = text_.find_first_of("\r\n", pos_);
  std::size_t next = text_.size();
  if (stop == std::string_view::npos) {
    stop = text_.size();
  } else {
    next = stop + 1;
    // In "a\r\nb" the CR at 1 gives next = 3; ending the line at each byte would add an empty
    // line.
    if (text_[stop] == '\r' && next < text_.size() && text_[next] == '\n') ++next;
  }
  line = Line{text_.substr(pos_, stop - pos_), pos_, next};
  pos_ = next;
  return true;
}

std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::string_view> header_name(std::string_view line) {
  line = trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  auto close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return trim(line.substr(1, close - 1));
}

std::optional<std::string_view> key_name(std::string_view line) {
  auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return trim(line.substr(0, eq));
}

// The first "=" splits, as in key_name, so "a=b=c" gives "b=c".
std::string_view key_value(std::string_view line) { return trim(line.substr(line.find('=') + 1)); }

}  // namespace tavrinel::settings::ini_lines
