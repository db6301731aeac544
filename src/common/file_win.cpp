// The file layer's system calls on Windows: names and places. The open files are in
// file_io_win.cpp, a folder's entries and the processes in file_folder_win.cpp.
#include "common/file_win.h"

#include <windows.h>

#include <array>
#include <cwchar>

#include "common/file.h"
#include "common/file_system.h"
#include "common/windows_path.h"

namespace tavrinel::common {

namespace windows {
namespace {

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string device_name(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (stem.ends_with(' ')) stem.remove_suffix(1);
  std::string upper;
  for (char c : stem) upper += ascii_upper(c);
  static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN",    "AUX",
                                                             "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view device : kPlain) {
    if (upper == device) return upper;
  }
  if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return {};
  const std::string_view number = std::string_view(upper).substr(3);
  // A digit, or the superscript one, two or three (UTF-8 of U+00B9, U+00B2, U+00B3).
  if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return upper;
  if (number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3") return upper;
  return {};
}

std::string last_component(const std::string& path) {
  const auto slash = path.find_last_of("/\\:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

DWORD attributes_of(const std::string& path) {
  if (path.empty()) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesW(wide_path(path).c_str());
}

}  // namespace windows

namespace {

using windows::attributes_of;
using windows::device_name;
using windows::last_component;
using windows::native;
using windows::wide_of;
using windows::wide_path;

}  // namespace

const char kPathSeparator = '\\';

std::string folder_of(const std::string& path) {
  const bool drive = path.size() >= 2 && path[1] == ':';
  const auto slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return drive ? path.substr(0, 2) : ".";
  if (slash == 0) return path.substr(0, 1);
  if (drive && slash == 2) return path.substr(0, 3);
  return path.substr(0, slash);
}

std::string_view file_name_of(std::string_view path) {
  const auto separator = path.find_last_of("/\\:");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::filesystem::path native_path(const std::string& path) {
  return std::filesystem::path(windows::wide_path(path));
}

std::string current_directory() {
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring wide(n, L'\0');
  const DWORD written = n == 0 ? 0 : GetCurrentDirectoryW(n, wide.data());
  if (written == 0 || written >= n) {
    throw FileError("Cannot determine the current directory: error " +
                    std::to_string(GetLastError()));
  }
  wide.resize(written);
  return windows::utf8_of(wide);
}

void keep_failed_writes_reported() {}

std::optional<std::string> file_name_problem(std::string_view name) {
  for (char c : name) {
    if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos) {
      return "holds the character \"" + std::string(1, c) +
             "\", which a file name on Windows cannot hold";
    }
  }
  if (name.ends_with('.')) return "ends in a dot, which Windows drops from a file name";
  if (name.ends_with(' ')) return "ends in a space, which Windows drops from a file name";
  const std::string device = device_name(name);
  if (!device.empty()) {
    return "is the name of the device " + device + " on Windows, which no file can take";
  }
  return std::nullopt;
}

bool file_exists(const std::string& path) {
  const DWORD attributes = attributes_of(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         (attributes & FILE_ATTRIBUTE_DEVICE) == 0 && device_name(last_component(path)).empty();
}

PathKind path_kind(const std::string& path) {
  if (!path.empty() && !device_name(last_component(path)).empty()) return PathKind::Other;
  const DWORD attributes = attributes_of(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Absent;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return PathKind::Link;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::Directory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return PathKind::Other;
  return PathKind::Regular;
}

std::string resolve_links(const std::string& path) { return path; }

std::optional<FileId> file_id_of(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // No access asked for: the identity is had also of a file that another holds alone.
  HANDLE handle = CreateFileW(wide_path(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  FileId id;
  const bool ok = os::identity(native(handle), id);
  CloseHandle(handle);
  if (!ok) return std::nullopt;
  return id;
}

namespace {

// The full path that Windows makes of path: "/" turned into "\", "." and ".." resolved, the
// dots and spaces at a name's end dropped, a relative path taken from the current directory.
std::wstring full_path_of(const std::string& path) {
  std::wstring wide = wide_of(path);
  if (wide.empty()) return wide;
  // "\\?\" and the NT spelling "\??\" name a full path as it stands ("\\?\UNC\server\share"
  // for "\\server\share").
  if (wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\??\\")) {
    wide = wide.substr(4);
    if (wide.starts_with(L"UNC\\")) return L"\\" + wide.substr(3);
    return wide;
  }
  return windows::full_path_name(wide).value_or(wide);
}

// text in capitals, as Windows compares names.
std::wstring capitals(std::wstring text) {
  if (text.empty()) return text;
  const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(),
                              static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr, 0);
  if (n <= 0) return text;
  std::wstring upper(static_cast<std::size_t>(n), L'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(), static_cast<int>(text.size()),
                upper.data(), n, nullptr, nullptr, 0);
  return upper;
}

// The longest file name and path, in UTF-16 units, that Windows takes (a path of more than
// 260 goes with the "\\?\" prefix, which the file layer adds).
constexpr std::size_t kMostNameUnits = 255;
constexpr std::size_t kMostPathUnits = 32767 - 1 - 8;

}  // namespace

FileIdentity file_identity_of(const std::string& path) {
  FileIdentity identity;
  if (path.empty()) return identity;
  identity.id = file_id_of(path);
  const std::wstring full = full_path_of(path);
  const std::size_t separator = full.find_last_of(L"\\/");
  FilePlace place;
  if (separator != std::wstring::npos) {
    std::wstring folder = full.substr(0, separator);
    // A name in a drive's root: the folder is the root itself, "C:\".
    if (folder.size() == 2 && folder[1] == L':') folder += L'\\';
    place.folder = file_id_of(windows::utf8_of(folder));
  }
  place.name = windows::utf8_of(capitals(full.substr(separator + 1)));
  place.full_path = windows::utf8_of(capitals(full));
  identity.places.push_back(std::move(place));
  return identity;
}

bool same_file_name(std::string_view a, std::string_view b) {
  auto key = [](std::string_view name) {
    while (name.ends_with('.') || name.ends_with(' ')) name.remove_suffix(1);
    return capitals(wide_of(name));
  };
  return key(a) == key(b);
}

std::optional<std::string> name_length_problem(const std::string& folder, std::string_view name) {
  const std::size_t units = wide_of(name).size();
  if (units > kMostNameUnits) {
    return "would make the file name " + std::string(name) + " " + std::to_string(units) +
           " characters long, more than the " + std::to_string(kMostNameUnits) +
           " that Windows allows in a file name";
  }
  const std::size_t path_units = full_path_of(folder.empty() ? "." : folder).size() + 1 + units;
  if (path_units > kMostPathUnits) {
    return "would make the path of " + std::string(name) + " " + std::to_string(path_units) +
           " characters long, more than the " + std::to_string(kMostPathUnits) +
           " that Windows allows in a path";
  }
  return std::nullopt;
}

}  // namespace tavrinel::common
