// UTF-8 by code point: one sequence read, one code point written.
//   if (auto c = next_code_point(text, i)) i += c->length;
//   append_utf8(out, 0x00FC);   // "ü"
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavrinel::common {

struct CodePoint {
  char32_t value;
  std::size_t length;  // bytes of its sequence
};

// The code point of the well-formed UTF-8 sequence at s[i]; nullopt for a malformed one (an
// overlong form, a sequence cut short, past U+10FFFF). With surrogates allowed, the three-byte
// forms of U+D800..U+DFFF pass too: they carry a UTF-16 file's unpaired surrogates through text.
std::optional<CodePoint> next_code_point(std::string_view s, std::size_t i,
                                         bool surrogates = false);

// Appends c in UTF-8; a surrogate gets its three-byte form.
void append_utf8(std::string& out, char32_t c);

}  // namespace tavrinel::common
