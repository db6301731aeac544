/*
 * Converts text between UTF-8 and UTF-16 and prepares paths for the system calls. Each conversion
 * asks for the length first, then fills a string of that size.
 */
#include "common/windows_path.h"

#include <windows.h>

namespace tavrinel::common::windows {

std::wstring wide_of(std::string_view text) {
  std::wstring wide;
  if (text.empty()) return wide;
  // The length is passed explicitly, so n counts no terminating null and the string gets none.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return wide;  // not UTF-8: no file has that name
  wide.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      wide.data(), n);
  return wide;
}

std::optional<std::wstring> full_path_name(const std::wstring& path) {
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return std::nullopt;
  std::wstring full(n, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  // The first call's n includes the terminating null, while a successful second call returns the
  // length without it. A result of n or more therefore means that the path no longer fits.
  if (written == 0 || written >= n) return std::nullopt;
  full.resize(written);
  return full;
}

std::wstring wide_path(const std::string& path) {
  std::wstring wide = wide_of(path);
  // Below the limit (kept with room for the name of a temporary file) the path goes as it is.
  if (wide.size() < 200 || wide.starts_with(L"\\\\?\\")) return wide;
  // Windows takes a prefixed path literally, so "/", "." and relative parts must be resolved
  // before the prefix goes on.
  const std::optional<std::wstring> full = full_path_name(wide);
  if (!full) return wide;
  // \\server\share becomes \\?\UNC\server\share: the two leading backslashes give way to the
  // prefix.
  if (full->starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full->substr(2);
  return L"\\\\?\\" + *full;
}

std::string utf8_of(std::wstring_view text) {
  std::string utf8;
  if (text.empty()) return utf8;
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  if (n <= 0) return utf8;
  utf8.resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

}  // namespace tavrinel::common::windows
