// Preloaded into a program under test: the Nth call of rename() (TAVRINEL_FAULT_AT_RENAME=N)
// kills the process with SIGKILL, or with TAVRINEL_FAULT_MODE=eio fails with EIO, so that a test
// can stop a command at each of its renames in turn. With TAVRINEL_FAULT_RECORD=EACCES, EMFILE
// or ENOMEM an open of the commit record for reading fails so, and with EIO every read of it.
// TAVRINEL_FAULT_LOG=FILE appends a line per fsync() ("fsync PATH") and rename()
// ("rename FROM TO") to FILE, in the order of the calls. Every call goes through otherwise.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kRecord = ".tavrinel-commit";

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using Open = int (*)(const char*, int, ...);
std::atomic<int> record_fd{-1};

void log_line(const std::string& line) {
  const char* log = std::getenv("TAVRINEL_FAULT_LOG");
  if (log == nullptr) return;
  static auto open_real = real<Open>("open");
  const int fd = open_real(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
  ::close(fd);
}

bool is_record(const char* path) {
  const std::size_t n = std::strlen(path);
  const std::size_t k = std::strlen(kRecord);
  return n >= k && std::strcmp(path + n - k, kRecord) == 0;
}

// The errno that an open of the commit record for reading fails with, or 0.
int open_fault(const char* path, int flags) {
  const char* fault = std::getenv("TAVRINEL_FAULT_RECORD");
  if (fault == nullptr || (flags & O_ACCMODE) != O_RDONLY || !is_record(path)) return 0;
  if (std::strcmp(fault, "EACCES") == 0) return EACCES;
  if (std::strcmp(fault, "EMFILE") == 0) return EMFILE;
  if (std::strcmp(fault, "ENOMEM") == 0) return ENOMEM;
  return 0;
}

int do_open(const char* name, const char* path, int flags, mode_t mode) {
  if (const int error = open_fault(path, flags); error != 0) {
    errno = error;
    return -1;
  }
  static auto open_real = real<Open>("open");
  static auto open64_real = real<Open>("open64");
  const int fd = std::strcmp(name, "open") == 0 ? open_real(path, flags, mode)
                                                : open64_real(path, flags, mode);
  const char* fault = std::getenv("TAVRINEL_FAULT_RECORD");
  if (fd >= 0 && fault != nullptr && std::strcmp(fault, "EIO") == 0 && is_record(path) &&
      (flags & O_ACCMODE) == O_RDONLY) {
    record_fd = fd;
  }
  return fd;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  return do_open("open", path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  return do_open("open64", path, flags, mode);
}

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  if (fd >= 0 && fd == record_fd) {
    errno = EIO;
    return -1;
  }
  using Read = ssize_t (*)(int, void*, size_t);
  static auto read_real = real<Read>("read");
  return read_real(fd, buffer, size);
}

extern "C" int close(int fd) {
  if (fd >= 0 && fd == record_fd) record_fd = -1;
  using Close = int (*)(int);
  static auto close_real = real<Close>("close");
  return close_real(fd);
}

extern "C" int fsync(int fd) {
  if (std::getenv("TAVRINEL_FAULT_LOG") != nullptr) {
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    log_line("fsync " + std::string(path, n > 0 ? static_cast<std::size_t>(n) : 0));
  }
  using Fsync = int (*)(int);
  static auto fsync_real = real<Fsync>("fsync");
  return fsync_real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  static int calls = 0;
  const char* at = std::getenv("TAVRINEL_FAULT_AT_RENAME");
  if (at != nullptr && ++calls == std::atoi(at)) {
    const char* mode = std::getenv("TAVRINEL_FAULT_MODE");
    if (mode != nullptr && std::strcmp(mode, "eio") == 0) {
      errno = EIO;
      return -1;
    }
    std::raise(SIGKILL);
  }
  log_line(std::string("rename ") + from + " " + to);
  using Rename = int (*)(const char*, const char*);
  static auto rename_real = real<Rename>("rename");
  return rename_real(from, to);
}
