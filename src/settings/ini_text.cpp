#include "settings/ini_text.h"

#include <vector>

#include "settings/ini_lines.h"
#include "settings/ini_snapshot.h"

namespace tavrinel::settings {
namespace {

using ini_lines::header_name;
using ini_lines::key_name;
using ini_lines::Line;
using ini_lines::same_name;
using ini_lines::split_lines;
using ini_lines::trim;

// Line indexes of a section: its header, and one past its last line.
struct SectionSpan {
  std::size_t header = 0;
  std::size_t end = 0;
};

std::optional<SectionSpan> find_section(const std::vector<Line>& lines, std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto name = header_name(lines[i].body);
    if (!name || !same_name(*name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && !header_name(lines[end].body)) ++end;
    return SectionSpan{i, end};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ini_lookup(std::string_view text, std::string_view section,
                                      std::string_view key) {
  return IniSnapshot(text).lookup(section, key);
}

std::string ini_assign(std::string_view text, std::string_view section, std::string_view key,
                       std::string_view value, std::string_view line_end) {
  std::string entry = std::string(key) + "=" + std::string(value);
  auto lines = split_lines(text);
  auto span = find_section(lines, section);
  std::string out;
  out.reserve(text.size() + entry.size() + section.size() + 8);
  if (!span) {
    out.append(text);
    if (!text.empty() && text.back() != '\n') out.append(line_end);
    out.append("[").append(section).append("]").append(line_end);
    out.append(entry).append(line_end);
    return out;
  }
  // The key's own line, or the place after the section's last non-blank line.
  std::size_t insert_after = span->header;
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    auto name = key_name(lines[i].body);
    if (name && same_name(*name, key)) {
      const Line& l = lines[i];
      out.append(text.substr(0, l.begin));
      out.append(entry);
      out.append(text.substr(l.begin + l.body.size()));
      return out;
    }
    if (!trim(lines[i].body).empty()) insert_after = i;
  }
  const Line& after = lines[insert_after];
  out.append(text.substr(0, after.end));
  if (after.end == text.size() && (text.empty() || text.back() != '\n')) out.append(line_end);
  out.append(entry).append(line_end);
  out.append(text.substr(after.end));
  return out;
}

std::optional<std::string> ini_erase_section(std::string_view text, std::string_view section) {
  auto lines = split_lines(text);
  auto span = find_section(lines, section);
  if (!span) return std::nullopt;
  std::size_t from = lines[span->header].begin;
  std::size_t to = span->end < lines.size() ? lines[span->end].begin : text.size();
  std::string out(text.substr(0, from));
  out.append(text.substr(to));
  return out;
}

std::string_view detect_line_end(std::string_view text, std::string_view fallback) {
  auto nl = text.find('\n');
  if (nl == std::string_view::npos) return fallback;
  return nl > 0 && text[nl - 1] == '\r' ? "\r\n" : "\n";
}

std::string cut_to_chars(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    if (!continuation && chars++ == max_chars) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

std::optional<std::int32_t> parse_ini_integer(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  auto hex_digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::size_t prefix = 0;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    prefix = 2;
  } else if (!text.empty() && (text.front() == '$' || text.front() == 'x' || text.front() == 'X')) {
    prefix = 1;
  }
  if (prefix > 0) {
    text.remove_prefix(prefix);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
      int d = hex_digit(c);
      if (d < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(d);
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > std::int64_t{0x80000000}) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFF) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace tavrinel::settings
