// Text files in the exact bytes that Notepad and older Windows tools save: UTF-8 with or without
// its byte-order mark, UTF-16 LE ("Unicode") and BE ("Unicode big endian") with theirs, or bytes
// of an ANSI code page, given here as they are. Made from UTF-16 literals by hand, independent of
// the program's own conversions.
//   write_file(dir.file("tavrinel.ini"), utf16le_file(u"[Custom]\r\nShardname=J\u00fcrgen\r\n"));
#pragma once

#include <string>
#include <string_view>

namespace tavrinel::test {

inline std::string utf16_file(std::u16string_view text, bool big_endian) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : text) {
    const char hi = static_cast<char>(unit >> 8);
    const char lo = static_cast<char>(unit & 0xFF);
    bytes.push_back(big_endian ? hi : lo);
    bytes.push_back(big_endian ? lo : hi);
  }
  return bytes;
}

// UTF-8 of text whose characters all lie in the basic plane.
inline std::string utf8_file(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    if (unit < 0x80) {
      bytes.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
      bytes.push_back(static_cast<char>(0xC0 | (unit >> 6)));
      bytes.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
      bytes.push_back(static_cast<char>(0xE0 | (unit >> 12)));
      bytes.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
  }
  return bytes;
}

// Code page 1252 (western European Windows) of text whose characters are ASCII or lie in
// U+00A0..U+00FF, where 1252 and Latin-1 give each character its own code as its byte.
inline std::string cp1252_file(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) bytes.push_back(static_cast<char>(unit));
  return bytes;
}

inline std::string utf16le_file(std::u16string_view text) { return utf16_file(text, false); }
inline std::string utf16be_file(std::u16string_view text) { return utf16_file(text, true); }
inline std::string utf8_bom_file(std::string_view utf8) {
  return std::string("\xEF\xBB\xBF").append(utf8);
}

}  // namespace tavrinel::test
