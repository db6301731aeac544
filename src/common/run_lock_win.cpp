// The run lock on Windows: LockFileEx on a lock file in the folder. The file stays when the
// run ends; the lock ends with the handle, also when the process is killed.
#include <windows.h>

#include <bit>

#include "common/run_lock.h"
#include "common/windows_path.h"

namespace tavrinel::common {
namespace {

constexpr const char* kLockFileName = ".tavrinel-lock";

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string without_trailing_separator(std::string dir) {
  const std::size_t root = dir.size() >= 2 && dir[1] == ':' ? 3 : 1;
  while (dir.size() > root && is_separator(dir.back())) dir.pop_back();
  return dir;
}

RunLock::RunLock(const std::string& dir) {
  const std::string folder = dir.empty() ? "." : dir;
  const std::string shown = without_trailing_separator(folder);
  const DWORD attributes = GetFileAttributesW(windows::wide_path(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    throw FileError("Cannot open file " + shown);
  }
  const std::string lock_path = folder + (is_separator(folder.back()) ? "" : "\\") + kLockFileName;
  // Others may open the file too: the lock on its first byte, not the share mode, excludes.
  HANDLE handle = CreateFileW(windows::wide_path(lock_path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw FileError("Cannot open file " + shown);
  OVERLAPPED first_byte{};
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &first_byte) == 0) {
    CloseHandle(handle);
    throw FileError("Another run is in progress in " + shown);
  }
  handle_ = std::bit_cast<NativeHandle>(handle);
}

RunLock::~RunLock() { CloseHandle(std::bit_cast<HANDLE>(handle_)); }

}  // namespace tavrinel::common
