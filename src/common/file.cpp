#include "common/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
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
  bool holds(FileId id) {
    std::lock_guard lock(mutex_);
    return std::find(held_.begin(), held_.end(), id) != held_.end();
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
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  id = FileId{st.st_dev, st.st_ino};
  if (!held_files().acquire(id)) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
    held_files().release(id);
    return false;
  }
  return true;
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

mode_t new_file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

bool mode_allows_write(const std::string& path, bool must_exist) {
  struct stat st {};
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
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string resolve_links(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) break;
    target.resize(static_cast<std::size_t>(n));
    if (target.starts_with('/')) {
      current = std::move(target);
    } else {
      current = folder_of(current).append("/").append(target);
    }
  }
  throw FileError("Unable to write to " + path);
}

std::optional<FileId> file_id_of(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

std::string not_enough_memory_message(const std::string& path, std::uint64_t bytes) {
  return "Not enough memory to read " + path + " (" + std::to_string(bytes) + " bytes)";
}

int create_temp_file(const std::string& folder, std::string& name) {
  std::string pattern = folder + (folder.ends_with('/') ? "" : "/") + std::string(kTempPrefix) +
                        std::to_string(::getpid()) + "-XXXXXX";
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fchmod(fd, new_file_mode()) != 0) {
    ::close(fd);
    ::unlink(pattern.c_str());
    return -1;
  }
  name = std::move(pattern);
  return fd;
}

std::size_t remove_stale_temp_files(const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return 0;
  std::size_t removed = 0;
  const std::string base = folder + (folder.ends_with('/') ? "" : "/");
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (!name.starts_with(kTempPrefix)) continue;
    std::string_view rest = name.substr(kTempPrefix.size());
    std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9) continue;
    pid_t pid = 0;
    bool digits = true;
    for (char c : rest.substr(0, dash)) {
      if (c < '0' || c > '9') digits = false;
      pid = pid * 10 + (c - '0');
    }
    if (!digits || pid <= 0) continue;
    // A process that lives (ours included) may still be writing its file.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    if (::unlink((base + std::string(name)).c_str()) == 0) ++removed;
  }
  return removed;
}

bool write_permitted(const std::string& path) {
  return mode_allows_write(folder_of(path), true) && mode_allows_write(path, false);
}

bool folder_write_permitted(const std::string& path) {
  return mode_allows_write(folder_of(path), true);
}

// ---- InputFile ----

InputFile::InputFile(std::string path) : path_(std::move(path)) {
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is then refused.
  fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ >= 0) ::fcntl(fd_, F_SETFL, 0);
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
    ssize_t n =
        ::pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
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
  struct stat st {};
  if (fstat(fd_, &st) != 0) throw FileError("Unable to read from " + path_);
  return static_cast<std::uint64_t>(st.st_size);
}

// ---- OutputFile ----

OutputFile::OutputFile(std::string path, std::size_t buffer_size)
    : OutputFile(std::move(path), {}, buffer_size) {}

OutputFile::OutputFile(std::string path, std::span<const FileId> keep_out, std::size_t buffer_size)
    : path_(std::move(path)), buffer_(buffer_size) {
  const FileError refused("Cannot create file " + path_);
  if (path_.empty() || path_.back() == '/') throw refused;
  const std::string folder = folder_of(path_);
  if (!mode_allows_write(folder, true)) throw refused;

  struct stat link {};
  if (::lstat(path_.c_str(), &link) == 0) {
    if (!S_ISREG(link.st_mode) && !S_ISLNK(link.st_mode)) throw refused;
    // A read-only file stays read-only, even for root.
    if (S_ISREG(link.st_mode) && !mode_allows_write(path_, true)) throw refused;
    if (auto id = file_id_of(path_)) {
      if (held_files().holds(*id)) throw refused;
      if (std::find(keep_out.begin(), keep_out.end(), *id) != keep_out.end()) throw refused;
    }
  } else if (errno != ENOENT) {
    throw refused;
  }

  fd_ = create_temp_file(folder, temp_);
  if (fd_ < 0) throw refused;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      temp_(std::exchange(other.temp_, {})),
      fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      used_(std::exchange(other.used_, 0)) {}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

void OutputFile::write(Bytes data) {
  if (fd_ < 0) throw FileError("Unable to write to " + path_);
  if (data.empty()) return;  // an empty span may carry a null pointer, which memcpy may not take
  if (used_ + data.size() > buffer_.size()) {
    flush();
    if (data.size() >= buffer_.size()) {
      if (!write_all(fd_, data.data(), data.size())) throw FileError("Unable to write to " + path_);
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, data.data(), data.size());
  used_ += data.size();
}

void OutputFile::flush() {
  const std::size_t n = std::exchange(used_, 0);
  if (!write_all(fd_, buffer_.data(), n)) throw FileError("Unable to write to " + path_);
}

void OutputFile::finish() {
  if (fd_ < 0) {
    if (temp_.empty()) throw FileError("Unable to write to " + path_);
    return;
  }
  flush();
  if (::close(std::exchange(fd_, -1)) != 0) throw FileError("Unable to write to " + path_);
}

void OutputFile::commit() {
  if (temp_.empty() && fd_ < 0) return;  // committed already
  finish();
  if (::rename(temp_.c_str(), path_.c_str()) != 0) throw FileError("Unable to write to " + path_);
  temp_.clear();
}

bool read_whole_file(const std::string& path, std::string& content) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throw FileError("Cannot open file " + path);
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw FileError("Unable to read from " + path);
  const auto expected = static_cast<std::uint64_t>(st.st_size);
  content.clear();
  allocate_for_reading(path, expected, [&] { content.reserve(expected); });
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw FileError("Unable to read from " + path);
    if (n == 0) break;
    allocate_for_reading(path, content.size() + static_cast<std::size_t>(n),
                         [&] { content.append(chunk, static_cast<std::size_t>(n)); });
  }
  return true;
}

}  // namespace tavrinel::common
