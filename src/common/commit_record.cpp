#include "common/commit_record.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "common/file.h"
#include "common/file_commit.h"

namespace tavrinel::common::commit_record {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string escaped(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

std::optional<std::string> unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

bool plain_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name == kCommitRecordName) return false;
  if (file_name_of(name) != name) return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<std::pair<std::string, std::string>> record_name(std::string_view name) {
  const std::size_t slash = name.find('/');
  if (slash == std::string_view::npos) {
    if (!plain_name(name)) return std::nullopt;
    return std::pair{std::string(), std::string(name)};
  }
  const std::string_view sub = name.substr(0, slash);
  const std::string_view leaf = name.substr(slash + 1);
  if (!plain_name(sub) || !plain_name(leaf) || sub.starts_with(kTempPrefix)) return std::nullopt;
  return std::pair{std::string(sub), std::string(leaf)};
}

std::string utc_now() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const hh_mm_ss time(now - day);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld UTC",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long long>(time.hours().count()),
                static_cast<long long>(time.minutes().count()),
                static_cast<long long>(time.seconds().count()));
  return text;
}

std::string record_sum(std::string_view text) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (char ch : text) {
    hash ^= static_cast<unsigned char>(ch);
    hash *= 0x100000001B3u;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

ParsedRecord parse_record(std::string_view whole) {
  ParsedRecord parsed;
  auto damaged = [&](std::string why) {
    parsed.state = ParsedRecord::State::Damaged;
    parsed.damage = std::move(why);
    return parsed;
  };
  // The end line is the last line, and complete: a record without a complete end line is torn.
  std::string_view body;
  std::string_view end_line;
  for (std::size_t start = 0; start < whole.size();) {
    const std::size_t end = whole.find('\n', start);
    if (end == std::string_view::npos) break;  // a torn last line
    const std::string_view line = whole.substr(start, end - start);
    if (line.starts_with("end ")) {
      if (end + 1 != whole.size()) return damaged("lines follow its end line");
      end_line = line;
      body = whole.substr(0, start);
    }
    start = end + 1;
  }
  if (end_line.empty()) return parsed;  // torn
  // "end <count> <sum>"; a record of an earlier version ends in "end <count>".
  std::string_view count = end_line.substr(4);
  std::string_view sum;
  if (const std::size_t space = count.find(' '); space != std::string_view::npos) {
    sum = count.substr(space + 1);
    count = count.substr(0, space);
    if (sum != record_sum(body)) return damaged("its sum does not match its lines");
  }

  Record& record = parsed.record;
  bool header = false;
  std::string_view text = body;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (!header) {
      if (line != kRecordHeader) return damaged("it does not start as a commit record does");
      header = true;
    } else if (line.starts_with("command ")) {
      record.command = std::string(line.substr(8));
    } else if (line.starts_with("started ")) {
      record.started = std::string(line.substr(8));
    } else if (line.starts_with("file ")) {
      const std::string_view fields = line.substr(5);
      const std::size_t space = fields.find(' ');
      if (space == std::string_view::npos) return damaged("a file line lacks its target");
      auto staged = unescaped(fields.substr(0, space));
      auto target = unescaped(fields.substr(space + 1));
      if (!staged || !target) return damaged("a file line holds a bad escape");
      const auto staged_name = record_name(*staged);
      const auto target_name = record_name(*target);
      if (!staged_name || !target_name || staged_name->first != target_name->first ||
          !staged_name->second.starts_with(kTempPrefix) ||
          target_name->second.starts_with(kTempPrefix)) {
        return damaged("it names a file outside its folder or not of this program");
      }
      record.files.emplace_back(std::move(*staged), std::move(*target));
    } else {
      return damaged("it holds a line that a commit record does not");
    }
  }
  if (!header) return damaged("it does not start as a commit record does");
  if (count != std::to_string(record.files.size())) {
    return damaged("its end line counts another number of files");
  }
  parsed.state = ParsedRecord::State::Complete;
  return parsed;
}

std::string printable(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out += '?';
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += '?';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace tavrinel::common::commit_record
