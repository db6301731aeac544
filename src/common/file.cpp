#include "common/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tavrinel::common {
namespace {

// Files that this process holds open as inputs or outputs.
class HeldFiles {
 public:
  bool acquire(FileId id) {
    std::lock_guard lock(mutex_);
    if (std::find(held_.begin(), held_.end(), id) != held_.end()) return false;
    held_.push_back(id);
    return true;
  }
  void release(FileId id) {
    std::lock_guard lock(mutex_);
    auto it = std::find(held_.begin(), held_.end(), id);
    if (it != held_.end()) held_.erase(it);
  }

 private:
  std::mutex mutex_;
  std::vector<FileId> held_;
};

HeldFiles& held_files() {
  static HeldFiles files;
  return files;
}

// Takes the file for this process alone: not held already, and no other holder of the lock.
bool hold_exclusively(int fd, FileId& id) {
  struct stat st{};
  if (fstat(fd, &st) != 0) return false;
  id = FileId{st.st_dev, st.st_ino};
  if (!held_files().acquire(id)) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
    held_files().release(id);
    return false;
  }
  return true;
}

bool mode_allows_write(const std::string& path, bool must_exist) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return !must_exist && errno == ENOENT;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return access(path.c_str(), W_OK) == 0;
}

}  // namespace

std::string folder_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool file_exists(const std::string& path) {
  struct stat st{};
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool write_permitted(const std::string& path) {
  return mode_allows_write(folder_of(path), true) && mode_allows_write(path, false);
}

// ---- InputFile ----

InputFile::InputFile(std::string path) : path_(std::move(path)) {
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0 || !hold_exclusively(fd_, id_)) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    throw FileError("Cannot open file " + path_);
  }
}

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), id_(other.id_) {}

InputFile::~InputFile() {
  if (fd_ >= 0) {
    held_files().release(id_);
    ::close(fd_);
  }
}

std::size_t InputFile::read(MutableBytes buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    ssize_t n = ::read(fd_, buffer.data() + done, buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw FileError("Unable to read from " + path_);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t InputFile::read_at(std::uint64_t offset, MutableBytes buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    ssize_t n = ::pread(fd_, buffer.data() + done, buffer.size() - done,
                        static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw FileError("Unable to read from " + path_);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void InputFile::rewind() {
  if (::lseek(fd_, 0, SEEK_SET) != 0) throw FileError("Unable to read from " + path_);
}

std::uint64_t InputFile::size() const {
  struct stat st{};
  if (fstat(fd_, &st) != 0) throw FileError("Unable to read from " + path_);
  return static_cast<std::uint64_t>(st.st_size);
}

// ---- OutputFile ----

OutputFile::OutputFile(std::string path, std::size_t buffer_size)
    : path_(std::move(path)), buffer_(buffer_size) {
  if (path_.empty() || !write_permitted(path_)) throw FileError("Cannot create file " + path_);
  // Not truncated on open: the file might be one this run holds as an input.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0 || !hold_exclusively(fd_, id_)) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    throw FileError("Cannot create file " + path_);
  }
  struct stat st{};
  if (fstat(fd_, &st) != 0 || (S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0)) {
    held_files().release(id_);
    ::close(std::exchange(fd_, -1));
    throw FileError("Cannot create file " + path_);
  }
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      id_(other.id_),
      buffer_(std::move(other.buffer_)),
      used_(std::exchange(other.used_, 0)) {}

OutputFile::~OutputFile() {
  if (fd_ >= 0) {
    held_files().release(id_);
    ::close(fd_);
  }
}

void OutputFile::write(Bytes data) {
  if (fd_ < 0) throw FileError("Unable to write to " + path_);
  if (used_ + data.size() > buffer_.size()) {
    flush();
    if (data.size() >= buffer_.size()) {
      std::size_t done = 0;
      while (done < data.size()) {
        ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw FileError("Unable to write to " + path_);
        done += static_cast<std::size_t>(n);
      }
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, data.data(), data.size());
  used_ += data.size();
}

void OutputFile::flush() {
  std::size_t done = 0;
  while (done < used_) {
    ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      used_ = 0;
      throw FileError("Unable to write to " + path_);
    }
    done += static_cast<std::size_t>(n);
  }
  used_ = 0;
}

void OutputFile::close() {
  if (fd_ < 0) return;
  flush();
  held_files().release(id_);
  if (::close(std::exchange(fd_, -1)) != 0) throw FileError("Unable to write to " + path_);
}

bool read_whole_file(const std::string& path, std::string& content) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throw FileError("Cannot open file " + path);
  }
  content.clear();
  char chunk[8192];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      throw FileError("Unable to read from " + path);
    }
    if (n == 0) break;
    content.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace tavrinel::common
