// The run lock on Windows: a named mutex, a kernel object that leaves nothing in the folder. Its
// name holds the folder's volume serial number and file index, so that every spelling of one
// folder (drive letter or UNC path, "\" or "/", any case) meets the same lock. The system
// releases it when its holder ends, also when the process is killed.
#include <windows.h>

#include <bit>
#include <cstdio>
#include <optional>
#include <string>

#include "common/file_win.h"
#include "common/held_ids.h"
#include "common/run_lock.h"
#include "common/windows_path.h"

namespace tavrinel::common {
namespace {

using windows::is_separator;

// A mutex may be taken again by the thread that holds it: the folders whose lock this process
// holds are kept here, so that a second lock in the same process is refused as in another.
HeldIds& held_locks() {
  static HeldIds locks;
  return locks;
}

// The mutex's name: in the global namespace, so that runs in other sessions meet it too.
std::wstring lock_name(FileId folder) {
  wchar_t name[96];
  std::swprintf(name, sizeof name / sizeof name[0], L"Global\\tavrinel-run-%016llx-%016llx",
                static_cast<unsigned long long>(folder.device),
                static_cast<unsigned long long>(folder.index));
  return name;
}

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
  const std::optional<FileId> id = file_id_of(folder);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      !id) {
    throw FileError("Cannot open file " + shown);
  }
  if (!held_locks().acquire(*id)) throw FileError("Another run is in progress in " + shown);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, lock_name(*id).c_str());
  if (mutex == nullptr) {
    held_locks().release(*id);
    throw FileError("Cannot open file " + shown);
  }
  // WAIT_ABANDONED: a holder that was killed; the lock is now this run's.
  const DWORD taken = WaitForSingleObject(mutex, 0);
  if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) {
    CloseHandle(mutex);
    held_locks().release(*id);
    throw FileError("Another run is in progress in " + shown);
  }
  handle_ = std::bit_cast<NativeHandle>(mutex);
  folder_ = *id;
}

RunLock::~RunLock() {
  HANDLE mutex = std::bit_cast<HANDLE>(handle_);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  held_locks().release(folder_);
}

}  // namespace tavrinel::common
