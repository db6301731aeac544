/*
 * Edits INI text held in memory and converts its values, without touching a file. ini_assign and
 * ini_erase_section scan with a LineCursor and build a new text from untouched slices of the old,
 * so comments, blank lines and line ends outside the edit survive. Both act on the first section
 * of a name, the one IniSnapshot reads, so an edit lands where a read looks.
 */
#include "settings/ini_text.h"

#include "common/ascii_case.h"
#include "settings/ini_lines.h"
#include "settings/ini_snapshot.h"

namespace tavrinel::settings {
namespace {

using ini_lines::header_name;
using ini_lines::key_name;
using ini_lines::Line;
using ini_lines::LineCursor;
using ini_lines::trim;

bool ends_with_line_end(std::string_view text) {
  return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

}  // namespace

std::optional<std::string> ini_lookup(std::string_view text, std::string_view section,
                                      std::string_view key) {
  return IniSnapshot(text).lookup(section, key);
}

std::string ini_assign(std::string_view text, std::string_view section, std::string_view key,
                       std::string_view value, std::string_view line_end) {
  std::string entry = std::string(key) + "=" + std::string(value);
  std::string out;
  out.reserve(text.size() + entry.size() + section.size() + 8);

  // One pass: the first section of the name, and in it the key's own line or the last
  // non-blank line, after which a new key goes.
  LineCursor cursor(text);
  Line line;
  bool inside = false;
  std::optional<Line> insert_after;
  while (cursor.next(line)) {
    if (auto name = header_name(line.body)) {
      // The next header ends the section; a later one of the same name stays untouched, since
      // reads ignore it.
      if (inside) break;
      if (common::equal_ignoring_ascii_case(*name, section)) {
        inside = true;
        insert_after = line;
      }
      continue;
    }
    if (!inside) continue;
    auto name = key_name(line.body);
    if (name && common::equal_ignoring_ascii_case(*name, key)) {
      out.append(text.substr(0, line.begin));
      out.append(entry);
      // Resuming at the end of the body, not at line.end, keeps the line's own line end, or its
      // lack at the end of the text.
      out.append(text.substr(line.begin + line.body.size()));
      return out;
    }
    // With "[a]", "k=1", a blank line and "[b]", a new key goes below "k=1", so the blank line
    // still parts the sections.
    if (!trim(line.body).empty()) insert_after = line;
  }

  if (!insert_after) {
    out.append(text);
    bool only_mark = text == ini_lines::kByteOrderMark;
    if (!text.empty() && !only_mark && !ends_with_line_end(text)) out.append(line_end);
    out.append("[").append(section).append("]").append(line_end);
    out.append(entry).append(line_end);
    return out;
  }
  out.append(text.substr(0, insert_after->end));
  // The last line of a text may lack a line end; without this, adding "m=2" after "k=1" would give
  // "k=1m=2".
  if (!insert_after->has_line_end()) out.append(line_end);
  out.append(entry).append(line_end);
  out.append(text.substr(insert_after->end));
  return out;
}

std::optional<std::string> ini_erase_section(std::string_view text, std::string_view section) {
  LineCursor cursor(text);
  Line line;
  std::optional<std::size_t> from;
  std::size_t to = text.size();
  while (cursor.next(line)) {
    auto name = header_name(line.body);
    if (!name) continue;
    if (from) {
      // Stops at any header, even one of the same name; that later section stays and becomes the
      // one reads find.
      to = line.begin;
      break;
    }
    if (common::equal_ignoring_ascii_case(*name, section)) from = line.begin;
  }
  if (!from) return std::nullopt;
  std::string out(text.substr(0, *from));
  out.append(text.substr(to));
  return out;
}

std::string_view detect_line_end(std::string_view text, std::string_view fallback) {
  auto stop = text.find_first_of("\r\n");
  if (stop == std::string_view::npos) return fallback;
  if (text[stop] == '\n') return "\n";
  return stop + 1 < text.size() && text[stop + 1] == '\n' ? "\r\n" : "\r";
}

std::string cut_to_chars(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes 10xxxxxx continue a UTF-8 character, so a cut falls only before a first byte: with
    // max_chars 1, "éa" is cut at byte 2 and leaves "é".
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
      // Checked after each digit, so value stays below 2^36 and cannot wrap, however long the
      // text.
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    // Hex covers all 32 bits: 0xFFFFFFFF reads as -1, 0x80000000 as the smallest int32.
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
    // Lets 2147483648 through so that "-2147483648" is accepted; the check after the sign is
    // applied rejects it when positive.
    if (value > std::int64_t{0x80000000}) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFF) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace tavrinel::settings
