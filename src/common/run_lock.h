// RunLock: one run at a time per working directory, across processes. On POSIX the lock is an
// advisory exclusive flock on the folder itself; on Windows a named mutex keyed by the folder's
// identity. Neither puts a file in the folder, and either ends with the process however that
// ends. run_lock_posix.cpp and run_lock_win.cpp hold the two.
//   RunLock lock("/srv/release/");   // "Another run is in progress in /srv/release"
#pragma once

#include <string>

#include "common/file.h"

namespace tavrinel::common {

class RunLock {
 public:
  // Takes the lock at once or throws FileError "Another run is in progress in <dir>" (dir
  // without its trailing "/"); "Cannot open file <dir>" when the folder cannot be opened.
  explicit RunLock(const std::string& dir);
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

 private:
  NativeHandle handle_ = kNoHandle;
  [[maybe_unused]] FileId folder_;  // on Windows, the folder whose lock this is
};

// dir without its trailing separators, unless it is a root ("/"; on Windows "C:\" or "\").
std::string without_trailing_separator(std::string dir);

}  // namespace tavrinel::common
