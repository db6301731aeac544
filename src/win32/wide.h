// UTF-8, the program's text inside, to UTF-16, the text of every Windows call, and back.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tavrinel::win32 {

inline std::wstring widen(std::string_view text) {
  // Windows fails a conversion whose source length is 0, so empty text never reaches the calls.
  if (text.empty()) return {};
  // Without an output buffer the call just returns the UTF-16 units needed. The length is passed
  // explicitly, so no terminator is counted: "é" is 2 bytes in, 1 unit out.
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

inline std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  // Here the size is in bytes: "€" is 1 unit in, 3 bytes out.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

// The whole text of a window, whatever its length.
inline std::wstring window_text(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // The extra unit takes the terminator GetWindowTextW writes.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), length + 1);
  // got excludes the terminator, and 0 gives empty text.
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

inline std::string window_text_utf8(HWND window) { return narrow(window_text(window)); }

}  // namespace tavrinel::win32
