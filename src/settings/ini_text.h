// INI text as pure functions over strings: lookup, assignment, section removal and the
// number conversion of read_integer. IniFile applies them to a file. Each is one pass over the
// text; LF, CRLF and a lone CR end lines, and a leading UTF-8 byte-order mark is kept as it is.
//   ini_lookup("[Custom]\nPatchMap=1\n", "custom", "patchmap") == "1"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrinel::settings {

// Longest value, in characters, that a read gives back.
inline constexpr std::size_t kMaxValueChars = 2047;

// The value of key in section (names compare without regard to case), blanks around it removed;
// nullopt when the section or the key is absent. The value is not cut here.
std::optional<std::string> ini_lookup(std::string_view text, std::string_view section,
                                      std::string_view key);

// The text with key set to value: an existing key keeps its line, a new key is appended at the
// end of its section, a new section at the end of the text. New lines end with line_end.
std::string ini_assign(std::string_view text, std::string_view section, std::string_view key,
                       std::string_view value, std::string_view line_end);

// The text without the section's header line and its keys; nullopt when there is no such section.
std::optional<std::string> ini_erase_section(std::string_view text, std::string_view section);

// The line end of the text's first line: "\r\n", "\n" or a lone "\r"; fallback when it has none.
std::string_view detect_line_end(std::string_view text, std::string_view fallback);

// The first max_chars characters (UTF-8 code points) of text.
std::string cut_to_chars(std::string_view text, std::size_t max_chars);

// The number conversion of read_integer: leading spaces, then an optional sign and decimal
// digits, or "$", "x", "X", "0x", "0X" and hexadecimal digits (up to 32 bits, all of them used).
// nullopt for anything else, and for decimals outside the signed 32-bit range.
std::optional<std::int32_t> parse_ini_integer(std::string_view text);

}  // namespace tavrinel::settings
