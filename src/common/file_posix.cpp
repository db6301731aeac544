// The file layer's system calls on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <mutex>

#include "common/file.h"
#include "common/file_system.h"

namespace tavrinel::common {
namespace {

int fd_of(NativeHandle handle) { return static_cast<int>(handle); }

mode_t new_file_mode() {
  // umask tells the old mask only by setting a new one, so the old one is put back at once.
  mode_t mask = ::umask(0);
  ::umask(mask);
  // A mask of 022 gives 0644, one of 027 gives 0640.
  return static_cast<mode_t>(0666 & ~mask);
}

// The mappings of file views. A page of one that its file no longer holds raises SIGBUS when it
// is touched; the handler puts a page of zeros in its place (and in place of every page after
// it), marks the view, and the access goes on. Faults elsewhere go to the handler that was there
// before, or end the process as they would have.
struct GuardedView {
  // Zero marks a free slot. map_view stores the start after the size and unmap_view clears it
  // before the size, because on_sigbus reads both without the mutex.
  std::atomic<std::uintptr_t> start{0};
  std::atomic<std::size_t> size{0};
  std::atomic<bool> cut_short{false};
};
constexpr std::size_t kGuardedViews = 64;
std::array<GuardedView, kGuardedViews> guarded_views;
// Serialises the taking and freeing of slots. The signal handler must not take it: the thread it
// interrupts may hold it.
std::mutex guarded_views_mutex;
struct sigaction earlier_sigbus {};
// Replaced by the system's value in guard_views. It has to be a power of two, since on_sigbus
// makes a mask of it.
std::uintptr_t page_size = 4096;

void on_sigbus(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (GuardedView& view : guarded_views) {
    const std::uintptr_t start = view.start.load();
    const std::size_t size = view.size.load();
    // The start is compared first, so the subtraction cannot wrap. With start 0x10000 and size
    // 0x2800, address 0x127ff belongs to the view and 0x12800 does not.
    if (start == 0 || address < start || address - start >= size) continue;
    const std::uintptr_t page = address & ~(page_size - 1);
    // The page's start, as a pointer derived from the faulting one.
    void* page_start = static_cast<char*>(info->si_addr) - (address - page);
    // MAP_FIXED puts the zeros exactly over the old pages. For a view of 0x5000 bytes at 0x10000
    // and a fault at 0x12345, page is 0x12000 and the length 0x3000: the last three pages.
    if (::mmap(page_start, start + size - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
               -1, 0) == MAP_FAILED) {
      // Without the zeros the access would only fault again, so it is treated like a fault
      // elsewhere.
      break;
    }
    view.cut_short = true;
    return;
  }
  // The two handler members may share storage; SA_SIGINFO tells which one holds the earlier
  // handler.
  if ((earlier_sigbus.sa_flags & SA_SIGINFO) != 0 && earlier_sigbus.sa_sigaction != nullptr) {
    earlier_sigbus.sa_sigaction(signal, info, context);
    return;
  }
  // SIG_DFL and SIG_IGN are marker values, not functions that can be called.
  if (earlier_sigbus.sa_handler != SIG_DFL && earlier_sigbus.sa_handler != SIG_IGN &&
      earlier_sigbus.sa_handler != nullptr) {
    earlier_sigbus.sa_handler(signal);
    return;
  }
  // The fault comes again on return, now with the default action.
  ::sigaction(SIGBUS, &earlier_sigbus, nullptr);
}

bool guard_views() {
  // A static local is initialised once, even with several threads arriving together. A failure is
  // remembered too and not tried again.
  static const bool installed = [] {
    // Set before the handler is installed, which depends on it.
    page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = on_sigbus;
    // SA_NODEFER leaves SIGBUS unblocked while the handler runs, so that a fault inside an earlier
    // handler is still delivered.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &earlier_sigbus) == 0;
  }();
  return installed;
}

}  // namespace

const char kPathSeparator = '/';

// "a/b" gives "a", "/b" gives "/", and "b" or an empty path gives ".", so the result is never
// empty.
std::string folder_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::filesystem::path native_path(const std::string& path) { return {path}; }

// The result points into path's characters and lives no longer than they do. It is empty for a
// path that ends in "/".
std::string_view file_name_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string current_directory() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) throw FileError("Cannot determine the current directory: " + ec.message());
  return cwd.string();
}

// By default both signals end the process. Ignored, they let write() fail with EPIPE or EFBIG
// instead, and write_all returns false.
void keep_failed_writes_reported() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

std::optional<std::string> file_name_problem(std::string_view /*name*/) { return std::nullopt; }

// stat follows links, so a link to a regular file counts as one; path_kind uses lstat and reports
// the link itself.
bool file_exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

PathKind path_kind(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return PathKind::Absent;
  if (S_ISREG(st.st_mode)) return PathKind::Regular;
  if (S_ISDIR(st.st_mode)) return PathKind::Directory;
  if (S_ISLNK(st.st_mode)) return PathKind::Link;
  return PathKind::Other;
}

// Follows links in the last component only, until a name is no link. That name need not exist: a
// dangling link leads to the place where its file would be.
std::string resolve_links(const std::string& path) {
  std::string current = path;
  // The limit ends a loop of links, which then throws like an unreadable link.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    // The buffer has one byte to spare because readlink cuts a long target off silently. For a
    // stated length of 10 it holds 11: a result of 10 is whole, one of 11 may be cut and is
    // refused. A stated length of 0 gets 256 bytes.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) break;
    target.resize(static_cast<std::size_t>(n));
    if (target.starts_with('/')) {
      current = std::move(target);
    } else {
      // A relative target counts from the link's own folder: "../c" read at "/a/b" becomes
      // "/a/../c".
      current = folder_of(current).append("/").append(target);
    }
  }
  throw FileError("Unable to write to " + path);
}

std::optional<FileId> file_id_of(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return std::nullopt;
  // An inode number is unique only within its device, so the two go together. Hard links and
  // followed links to one file give the same id.
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

namespace {

FilePlace place_of(const std::string& path) {
  FilePlace place;
  // The folder goes by its id, so that different spellings of it match, and the place can be told
  // even when the file does not exist yet.
  place.folder = file_id_of(folder_of(path));
  place.name = std::string(file_name_of(path));
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  // The normalising works on the text alone: ".." is removed without looking whether the name
  // before it is a link.
  place.full_path = ec ? path : full.lexically_normal().string();
  return place;
}

// The longest file name and path that the system takes, in bytes.
constexpr std::size_t kMostNameBytes = 255;
constexpr std::size_t kMostPathBytes = 4095;

}  // namespace

FileIdentity file_identity_of(const std::string& path) {
  FileIdentity identity;
  if (path.empty()) return identity;
  identity.id = file_id_of(path);
  identity.places.push_back(place_of(path));
  try {
    const std::string resolved = resolve_links(path);
    // A link thus has two places: its own and that of the file it leads to.
    if (resolved != path) identity.places.push_back(place_of(resolved));
  } catch (const FileError&) {
    // A loop of links leads to no file: the name as given is all there is.
  }
  return identity;
}

bool same_file_name(std::string_view a, std::string_view b) { return a == b; }

std::optional<std::string> name_length_problem(const std::string& folder, std::string_view name) {
  // The folder's file system may take fewer bytes than the system does.
  std::size_t most = kMostNameBytes;
  errno = 0;
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 for a failure or for no limit, and then 255 stands. A limit of 143 would
  // lower most to 143.
  if (limit > 0 && static_cast<std::size_t>(limit) < most) most = static_cast<std::size_t>(limit);
  if (name.size() > most) {
    return "would make the file name " + std::string(name) + " " + std::to_string(name.size()) +
           " bytes long, more than the " + std::to_string(most) + " that a file name may have";
  }
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(folder.empty() ? "." : folder, ec);
  // The 1 is the separator: folder "/data" and a name of 10 bytes make 5 + 1 + 10 = 16. If the
  // absolute path cannot be had, the folder counts as given.
  const std::size_t bytes =
      (ec ? folder.size() : full.lexically_normal().string().size()) + 1 + name.size();
  if (bytes > kMostPathBytes) {
    return "would make the path of " + std::string(name) + " " + std::to_string(bytes) +
           " bytes long, more than the " + std::to_string(kMostPathBytes) + " that a path may have";
  }
  return std::nullopt;
}

namespace os {

NativeHandle open_input(const std::string& path) {
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is then refused.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kNoHandle;
  struct stat st {};
  // The open descriptor is examined, not the path, which could name another file by now.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kNoHandle;
  }
  ::fcntl(fd, F_SETFL, 0);
  return fd;
}

NativeHandle open_shared(const std::string& path, OpenResult& result) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // ENOTDIR comes when a component before the last is no folder, as in "notes.txt/x"; nothing
    // can exist there, so it is Missing too.
    result = errno == ENOENT || errno == ENOTDIR ? OpenResult::Missing : OpenResult::Failed;
    return kNoHandle;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    result = OpenResult::NotRegular;
    return kNoHandle;
  }
  result = OpenResult::Opened;
  return fd;
}

bool identity(NativeHandle handle, FileId& id) {
  struct stat st {};
  if (fstat(fd_of(handle), &st) != 0) return false;
  // The same pair as in file_id_of, so ids taken from a handle and from a path can be compared.
  id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return true;
}

bool lock_input(NativeHandle handle) {
  // LOCK_NB returns at once instead of waiting for the holder. Errors other than these two, such
  // as from a file system without flock, let the input be used unlocked. The lock goes when the
  // descriptor and its duplicates are closed.
  return flock(fd_of(handle), LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR);
}

std::int64_t read(NativeHandle handle, std::uint8_t* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_of(handle), data, size);
    // A signal came before any byte was read, so the same read is made again. A count below size
    // is passed on as it is.
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

std::int64_t read_at(NativeHandle handle, std::uint64_t offset, std::uint8_t* data,
                     std::size_t size) {
  for (;;) {
    // pread leaves the descriptor's position alone, so a sequence of read() calls goes on
    // undisturbed.
    const ssize_t n = ::pread(fd_of(handle), data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool seek_start(NativeHandle handle) { return ::lseek(fd_of(handle), 0, SEEK_SET) == 0; }

bool size(NativeHandle handle, std::uint64_t& bytes) {
  struct stat st {};
  if (fstat(fd_of(handle), &st) != 0) return false;
  bytes = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool write_all(NativeHandle handle, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd_of(handle), data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a failure, since the loop would otherwise never end.
    // Short writes go on from done.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool sync(NativeHandle handle) { return ::fsync(fd_of(handle)) == 0; }

bool start_write_back(NativeHandle handle) {
#if defined(__linux__)
  // A length of 0 means up to the end of the file. This only starts the writing of data pages, so
  // sync() is still needed before the file counts as stored.
  return ::sync_file_range(fd_of(handle), 0, 0, SYNC_FILE_RANGE_WRITE) == 0;
#else
  (void)handle;
  return false;
#endif
}

#if defined(MAP_POPULATE)
constexpr int kMapAtOnce = MAP_POPULATE;
#else
constexpr int kMapAtOnce = 0;
#endif

const std::uint8_t* map_view(NativeHandle handle, std::size_t size, std::intptr_t& token) {
  // Without the handler, touching a page that the file has lost would end the process, so no view
  // is given.
  if (!guard_views()) return nullptr;
  std::lock_guard lock(guarded_views_mutex);
  for (std::size_t slot = 0; slot < kGuardedViews; ++slot) {
    GuardedView& view = guarded_views[slot];
    if (view.start != 0) continue;
    // The pages are mapped at once rather than one fault at a time: views are read whole, and
    // often out of order, where each fault would cost more than the mapping of all of them.
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED | kMapAtOnce, fd_of(handle), 0);
    // The slot's start is still 0 here, so it stays free.
    if (data == MAP_FAILED) return nullptr;
    // The flag may be left from the slot's last view. It and the size are set before start, which
    // makes the slot visible to on_sigbus.
    view.cut_short = false;
    view.size = size;
    view.start = reinterpret_cast<std::uintptr_t>(data);
    // Slot 0 gives token 1 and slot 63 gives 64; the calls that take a token subtract the 1 again.
    token = static_cast<std::intptr_t>(slot + 1);
    return static_cast<const std::uint8_t*>(data);
  }
  return nullptr;
}

void unmap_view(const std::uint8_t* data, std::size_t size, std::intptr_t token) {
  std::lock_guard lock(guarded_views_mutex);
  GuardedView& view = guarded_views[static_cast<std::size_t>(token - 1)];
  // The slot is cleared before munmap: afterwards the addresses may go to another mapping, whose
  // faults on_sigbus would take for this view's. The mutex keeps the slot from being taken
  // meanwhile.
  view.start = 0;
  view.size = 0;
  ::munmap(const_cast<std::uint8_t*>(data), size);
}

bool view_cut_short(std::intptr_t token) {
  // Ask after the last read of the view and before unmap_view: a later view in the same slot
  // resets the flag.
  return guarded_views[static_cast<std::size_t>(token - 1)].cut_short.load();
}

bool close(NativeHandle handle) { return ::close(fd_of(handle)) == 0; }

void* allocate_zeroed(std::size_t bytes, void*& block, std::size_t& reserved) {
  // Tables of a large page or more start at a large page's boundary, and the system is asked
  // to back them with large pages.
  constexpr std::size_t kLargePage = std::size_t{2} << 20;
  const bool large = bytes >= kLargePage;
  // mmap refuses a length of 0, hence at least 1. The extra 2 MiB leave room to move the start up
  // to a boundary: 3 MiB reserve 5.
  reserved = std::max<std::size_t>(bytes, 1) + (large ? kLargePage : 0);
  block = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) {
    block = nullptr;
    return nullptr;
  }
  if (!large) return block;
  // A block that lies 1 MiB past a boundary skips 1 MiB. The outer remainder turns a skip of a
  // whole large page into 0 for a block already aligned.
  const std::size_t skip =
      (kLargePage - reinterpret_cast<std::uintptr_t>(block) % kLargePage) % kLargePage;
  void* start = static_cast<std::uint8_t*>(block) + skip;
#if defined(MADV_HUGEPAGE)
  ::madvise(start, bytes, MADV_HUGEPAGE);  // a wish: fine if refused
#endif
  // This may lie inside the block, so release_zeroed needs block and reserved, not this pointer
  // and bytes.
  return start;
}

void release_zeroed(void* block, std::size_t reserved) {
  if (block != nullptr) ::munmap(block, reserved);
}

NativeHandle create_temp(const std::string& folder, bool locked, std::string& name) {
  std::string pattern = folder + (folder.ends_with('/') ? "" : "/") + std::string(kTempPrefix) +
                        (locked ? std::string(kLockedTempMark) : std::string()) +
                        std::to_string(::getpid()) + "-XXXXXX";
  // mkostemp writes the unique tail over the X's in pattern itself and creates the file, failing
  // rather than opening an existing one.
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return kNoHandle;
  // mkostemp gives the file mode 0600; this widens it to what an ordinary new file would get. On
  // failure the file is removed again, and name stays untouched.
  if (::fchmod(fd, new_file_mode()) != 0) {
    ::close(fd);
    ::unlink(pattern.c_str());
    return kNoHandle;
  }
  name = std::move(pattern);
  return fd;
}

bool copy_permissions(const std::string& from, NativeHandle to) {
  struct stat st {};
  // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky:
  // 0100644 becomes 0644.
  return ::stat(from.c_str(), &st) == 0 && ::fchmod(fd_of(to), st.st_mode & 07777) == 0;
}

bool rename_over(const std::string& from, const std::string& to) {
  // Both names must be on one file system. A link at to is itself replaced, not the file it leads
  // to; resolve_links finds that file's name.
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

// A rename replaces a file that others hold open: only the name can stand in the way, which
// name_length_problem judges.
std::string rename_target_problem(const std::string& /*target*/) { return {}; }

bool sync_folder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  // close comes first in the condition so that it runs even when the sync failed.
  return ::close(fd) == 0 && synced;
}

bool may_write(const std::string& path, bool must_exist) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return !must_exist && errno == ENOENT;
  // access() lets root write whatever the mode says, so a file without a single write bit, such as
  // 0444, is refused before it is asked.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return access(path.c_str(), W_OK) == 0;
}

std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  // The pointer closes the folder on each way out, and does not call closedir when opendir gave
  // null.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) names.emplace_back(entry->d_name);
  return names;
}

std::uint64_t process_id() { return static_cast<std::uint64_t>(::getpid()); }

bool process_alive(std::uint64_t id) {
  // A larger id could turn negative as a pid_t, and kill takes negative numbers for groups:
  // 4294967295 would become -1, every process it may signal.
  if (id > static_cast<std::uint64_t>(INT32_MAX)) return false;
  // Signal 0 sends nothing and only checks. A process of another user fails with EPERM, yet it
  // runs, so only ESRCH means that there is none.
  return ::kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH;
}

}  // namespace os
}  // namespace tavrinel::common
