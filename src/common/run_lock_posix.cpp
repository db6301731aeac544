// The run lock on POSIX systems: flock on the folder.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "common/file.h"
#include "common/run_lock.h"

namespace tavrinel::common {

std::string without_trailing_separator(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

RunLock::RunLock(const std::string& dir) {
  const std::string folder = dir.empty() ? "." : dir;
  // O_CLOEXEC keeps the descriptor out of programs this process executes, which could otherwise
  // hold the lock after it has ended.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw FileError("Cannot open file " + without_trailing_separator(folder));
  int rc = 0;
  do {
    // LOCK_NB refuses instead of waiting. The lock belongs to this opening of the folder, so a
    // second RunLock in the same process is refused too.
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    throw FileError("Another run is in progress in " + without_trailing_separator(folder));
  }
  handle_ = fd;
}

RunLock::~RunLock() { ::close(static_cast<int>(handle_)); }

}  // namespace tavrinel::common
