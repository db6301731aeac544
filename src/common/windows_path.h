// Paths at the Windows system calls: UTF-8 inside the program, UTF-16 at the calls, with the
// "\\?\" prefix on long paths so that they pass the 260-character limit. Private to common's
// Windows files.
#pragma once

#include <string>
#include <string_view>

namespace tavrinel::common::windows {

std::wstring wide_path(const std::string& path);
std::string utf8_of(std::wstring_view text);

}  // namespace tavrinel::common::windows
