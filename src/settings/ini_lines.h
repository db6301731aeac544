// The line grammar that the INI text functions share: lines, blanks, section headers and keys.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace tavrinel::settings::ini_lines {

struct Line {
  std::string_view body;  // without its line end
  std::size_t begin = 0;  // offset of the line in the text
  std::size_t end = 0;    // offset just past its line end
};

std::vector<Line> split_lines(std::string_view text);

// Blanks (space, tab) removed from both ends.
std::string_view trim(std::string_view s);

// ASCII letters compared without regard to case.
bool same_name(std::string_view a, std::string_view b);
char lower(char c);

// The section name of a header line, or nullopt when the line is no header.
std::optional<std::string_view> header_name(std::string_view line);

// The key name of a "key=value" line, or nullopt when the line holds no "=".
std::optional<std::string_view> key_name(std::string_view line);

// The value of a line that key_name accepted, blanks removed.
std::string_view key_value(std::string_view line);

}  // namespace tavrinel::settings::ini_lines
