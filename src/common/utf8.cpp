/*
 * Reads and writes single UTF-8 sequences: the lead byte fixes the length, and each byte after it
 * carries six bits.
 */
#include "common/utf8.h"

namespace tavrinel::common {
namespace {

// Goes through unsigned char, since a plain char may be signed and 0xC3 would turn negative.
unsigned byte_at(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

}  // namespace

std::optional<CodePoint> next_code_point(std::string_view s, std::size_t i, bool surrogates) {
  const unsigned lead = byte_at(s, i);
  if (lead < 0x80) return CodePoint{lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  // 0xC0 and 0xC1 are left out: they could only begin overlong forms of values below 0x80.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (i + length > s.size()) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned b = byte_at(s, i + k);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (b & 0x3F);
  }
  // Catches the overlong forms that the lead byte lets through: E0 80 80 decodes to 0, below the
  // 0x800 that three bytes are for.
  if (value < least || value > 0x10FFFF) return std::nullopt;
  if (!surrogates && value >= 0xD800 && value <= 0xDFFF) return std::nullopt;
  return CodePoint{value, length};
}

void append_utf8(std::string& out, char32_t c) {
  auto put = [&](unsigned b) { out.push_back(static_cast<char>(b)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    // U+00FC gives 0xC0 | 3 and 0x80 | 0x3C, the bytes C3 BC.
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

}  // namespace tavrinel::common
