// RunLock: one run at a time per working directory, across processes. The lock is an advisory
// exclusive flock on the folder itself, so it needs no file of its own and ends with the
// process however that ends.
//   RunLock lock("/srv/release/");   // "Another run is in progress in /srv/release"
#pragma once

#include <string>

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
  int fd_ = -1;
};

// dir without its trailing "/", unless it is the root.
std::string without_trailing_separator(std::string dir);

}  // namespace tavrinel::common
