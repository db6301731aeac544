// Paths at the Windows system calls: UTF-8 inside the program, UTF-16 at the calls, with the
// "\\?\" prefix on long paths so that they pass the 260-character limit. Private to common's
// Windows files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrinel::common::windows {

std::wstring wide_path(const std::string& path);
// text in UTF-16; empty when text is no UTF-8.
std::wstring wide_of(std::string_view text);
std::string utf8_of(std::wstring_view text);
// The full path that GetFullPathNameW makes of path: "/" turned into "\", "." and ".."
// resolved, the dots and spaces at a name's end dropped, a relative path taken from the current
// directory; nullopt when it fails.
std::optional<std::wstring> full_path_name(const std::wstring& path);

}  // namespace tavrinel::common::windows
