// The file layer's system calls on Windows: a folder's entries (temporary files, renames,
// removals, permissions, the names in it) and the processes that own temporary files.
#include <windows.h>

#include <atomic>

#include "common/file.h"
#include "common/file_system.h"
#include "common/file_win.h"
#include "common/windows_path.h"

namespace tavrinel::common::os {
namespace {

using windows::attributes_of;
using windows::is_separator;
using windows::native;
using windows::wide_path;

// A unique tail for a temporary file's name.
std::string unique_tail() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t value =
      GetTickCount64() * 0x9E3779B97F4A7C15ull ^ (counter.fetch_add(1) + 1) * 0xBF58476D1CE4E5B9ull;
  static constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string tail;
  for (int i = 0; i < 6; ++i) {
    tail += kDigits[value % kDigits.size()];
    value /= kDigits.size();
  }
  return tail;
}

}  // namespace

NativeHandle create_temp(const std::string& folder, bool locked, std::string& name) {
  const bool ends_in_separator = !folder.empty() && is_separator(folder.back());
  const std::string stem = folder + (ends_in_separator ? "" : "\\") + std::string(kTempPrefix) +
                           (locked ? std::string(kLockedTempMark) : std::string()) +
                           std::to_string(GetCurrentProcessId()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = stem + unique_tail();
    HANDLE handle = CreateFileW(wide_path(candidate).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      name = std::move(candidate);
      return native(handle);
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return kNoHandle;
}

// A file that may be replaced is not read-only, and a new file has no other permission to take.
bool copy_permissions(const std::string& /*from*/, NativeHandle /*to*/) { return true; }

bool rename_over(const std::string& from, const std::string& to) {
  return MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool remove(const std::string& path) { return DeleteFileW(wide_path(path).c_str()) != 0; }

std::string rename_target_problem(const std::string& target) {
  const std::wstring wide = wide_path(target);
  // An existing file: a rename over it deletes it, which a holder that shares no deletion
  // forbids.
  HANDLE handle = CreateFileW(
      wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return {};
  }
  const DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
    return "another program holds it open; close it there and try again";
  }
  // A file that exists but may not be opened so: the rename itself says what is wrong.
  if (error == ERROR_ACCESS_DENIED) return {};
  // No such file (or a name that the open could not take): the name is made for a moment, gone
  // again when closed (also if the process ends), to see that the disk can store it. Where
  // Windows counts a name in UTF-16 units, a disk that stores UTF-8 (wine's) may take fewer.
  handle = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return {};
  }
  const DWORD created = GetLastError();
  if (created == ERROR_FILE_EXISTS || created == ERROR_ALREADY_EXISTS) return {};
  if (created == ERROR_FILENAME_EXCED_RANGE || created == ERROR_INVALID_NAME ||
      created == ERROR_BAD_PATHNAME || created == ERROR_DIRECTORY) {
    return "the file system cannot store that name";
  }
  if (created == ERROR_ACCESS_DENIED) return "its folder may not be written";
  return "Windows cannot make a file of that name there (error " + std::to_string(created) + ")";
}

// MoveFileExW with MOVEFILE_WRITE_THROUGH returns once the rename is on the disk.
bool sync_folder(const std::string& /*folder*/) { return true; }

bool may_write(const std::string& path, bool must_exist) {
  const DWORD attributes = attributes_of(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return !must_exist && GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  // Windows does not keep a folder marked read-only from receiving files.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
  return (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  const bool ends_in_separator = !folder.empty() && is_separator(folder.back());
  WIN32_FIND_DATAW found{};
  HANDLE search =
      FindFirstFileW(wide_path(folder + (ends_in_separator ? "*" : "\\*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(windows::utf8_of(found.cFileName));
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
  return names;
}

std::uint64_t process_id() { return GetCurrentProcessId(); }

bool process_alive(std::uint64_t id) {
  if (id > 0xFFFFFFFFull) return false;
  HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

}  // namespace tavrinel::common::os
