// The line grammar that the INI text functions share: lines, blanks, section headers and keys.
#pragma once

#include <optional>
#include <string_view>

namespace tavrinel::settings::ini_lines {

struct Line {
  std::string_view body;  // without its line end
  std::size_t begin = 0;  // offset of the body in the text
  std::size_t end = 0;    // offset just past its line end
  bool has_line_end() const { return end > begin + body.size(); }
};

// The UTF-8 byte-order mark that some editors put at the start of a text file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Walks the lines of a text one at a time, without holding them, so that a text of any size
// is read in linear time and constant extra memory. LF, CRLF and a lone CR each end a line; a
// byte-order mark at the start belongs to no line.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text)
      : text_(text), pos_(text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0) {}
  // The next line, or false at the end of the text.
  bool next(Line& line);

 private:
  std::string_view text_;
  std::size_t pos_;
};

// Blanks (space, tab) removed from both ends.
std::string_view trim(std::string_view s);

// The section name of a header line, or nullopt when the line is no header.
std::optional<std::string_view> header_name(std::string_view line);

// The key name of a "key=value" line, or nullopt when the line holds no "=".
std::optional<std::string_view> key_name(std::string_view line);

// The value of a line that key_name accepted, blanks removed.
std::string_view key_value(std::string_view line);

}  // namespace tavrinel::settings::ini_lines
