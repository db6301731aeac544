// What the Windows files of the file layer share (file_win.cpp: names and places;
// file_io_win.cpp: open files; file_folder_win.cpp: a folder's entries and processes). Private
// to common.
#pragma once

#include <windows.h>

#include <bit>
#include <string>
#include <string_view>

#include "common/file.h"

namespace tavrinel::common::windows {

// A HANDLE kept in the layer's handle type, bit for bit.
inline HANDLE handle_of(NativeHandle handle) { return std::bit_cast<HANDLE>(handle); }
inline NativeHandle native(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kNoHandle : std::bit_cast<NativeHandle>(handle);
}

inline bool is_separator(char c) { return c == '/' || c == '\\'; }

// The device that name stands for (CON, COM1, CONIN$, ...), also with an extension, or with
// dots or spaces after it, which Windows drops; empty when it is none.
std::string device_name(std::string_view name);

// What follows the last "/", "\" or ":" of path.
std::string last_component(const std::string& path);

// GetFileAttributesW of path; INVALID_FILE_ATTRIBUTES for an empty path.
DWORD attributes_of(const std::string& path);

}  // namespace tavrinel::common::windows
