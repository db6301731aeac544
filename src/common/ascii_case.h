// Names compared as the INI files and the file names of a run compare them: ASCII letters
// without regard to case, every other byte as it is.
//   equal_ignoring_ascii_case("Tavrinel.INI", "tavrinel.ini") == true
#pragma once

#include <string_view>

namespace tavrinel::common {

inline char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace tavrinel::common
