#include "common/file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/file_system.h"
#include "common/held_ids.h"

namespace tavrinel::common {
namespace {

// Files that this process holds open as inputs or outputs.
HeldIds& held_files() {
  static HeldIds files;
  return files;
}

// Takes the file for this process alone: not held already, and no other holder of the lock.
bool hold_exclusively(NativeHandle handle, FileId& id) {
  // The identity comes first because the list is keyed by it, which catches a second open through
  // another path or link. A failed lock must take the entry back, or this process could not open
  // the file again.
  if (!os::identity(handle, id)) return false;
  if (!held_files().acquire(id)) return false;
  if (!os::lock_input(handle)) {
    held_files().release(id);
    return false;
  }
  return true;
}

// The process id of a temporary file's name, or 0 when the name is not one of ours.
std::uint64_t temp_file_owner(std::string_view name) {
  if (!name.starts_with(kTempPrefix)) return 0;
  std::string_view rest = name.substr(kTempPrefix.size());
  std::size_t dash = rest.find('-');
  // At most ten digits may precede the dash, which also keeps id from overflowing. After the
  // prefix, "1234-ab" gives 1234, while "-ab", "12x-ab" and "1234" give 0.
  if (dash == 0 || dash == std::string_view::npos || dash > 10) return 0;
  std::uint64_t id = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    id = id * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return id;
}

}  // namespace

std::string path_in(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  const char last = folder.back();
  if (last == '/' || last == kPathSeparator) return folder + std::string(name);
  return folder + kPathSeparator + std::string(name);
}

bool FilePlace::operator==(const FilePlace& other) const {
  // With both folders known, their identity and the name decide, so two paths that reach one
  // folder through different links still match. Otherwise only the full paths can be compared.
  if (folder && other.folder) return *folder == *other.folder && name == other.name;
  return full_path == other.full_path;
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  if (a.places.empty() || b.places.empty()) return false;
  // When both files exist, identity alone decides, so two hard links count as one file and the
  // places are not consulted. The places serve when at least one file does not exist yet.
  if (a.id && b.id) return *a.id == *b.id;
  return std::ranges::any_of(a.places, [&](const FilePlace& place) {
    return std::find(b.places.begin(), b.places.end(), place) != b.places.end();
  });
}

bool same_file(const std::string& a, const std::string& b) {
  return same_file(file_identity_of(a), file_identity_of(b));
}

std::string not_enough_memory_message(const std::string& path, std::uint64_t bytes) {
  return "Not enough memory to read " + path + " (" + std::to_string(bytes) + " bytes)";
}

namespace {

// The folders whose FolderLock this process holds.
HeldIds& locked_folders() {
  static HeldIds folders;
  return folders;
}

}  // namespace

void note_folder_locked(const FileId& folder, bool held) {
  if (held) {
    locked_folders().acquire(folder);
  } else {
    locked_folders().release(folder);
  }
}

bool folder_locked_here(const std::string& folder) {
  if (!locked_folders().any()) return false;
  const auto id = file_id_of(folder.empty() ? "." : folder);
  return id && locked_folders().holds(*id);
}

std::size_t remove_locked_temp_files(const std::string& folder) {
  const std::string mark = std::string(kTempPrefix) + std::string(kLockedTempMark);
  std::size_t removed = 0;
  for (const std::string& name : os::folder_names(folder)) {
    if (name.starts_with(mark) && os::remove(path_in(folder, name))) ++removed;
  }
  return removed;
}

std::size_t remove_stale_temp_files(const std::string& folder) {
  std::size_t removed = 0;
  for (const std::string& name : os::folder_names(folder)) {
    const std::uint64_t owner = temp_file_owner(name);
    // A process that lives (ours included) may still be writing its file.
    if (owner == 0 || os::process_alive(owner)) continue;
    if (os::remove(path_in(folder, name))) ++removed;
  }
  return removed;
}

bool write_permitted(const std::string& path) {
  return os::may_write(folder_of(path), true) && os::may_write(path, false);
}

std::string output_refusal_reason(const std::string& path, std::span<const FileId> keep_out) {
  // Asked first, so that a file of the run is reported as such whatever else holds. The identity
  // follows links while path_kind() does not, so a link to an input is refused here too.
  if (auto id = file_id_of(path)) {
    if (std::find(keep_out.begin(), keep_out.end(), *id) != keep_out.end()) {
      return "it is a file of the run: its settings, an input, a patch file, the descriptor or "
             "the info file";
    }
  }
  const PathKind kind = path_kind(path);
  if (kind == PathKind::Directory) return "it is a folder";
  if (kind == PathKind::Other) return "it is no regular file";
  if (path_kind(folder_of(path)) != PathKind::Directory) return "its folder does not exist";
  if (!folder_write_permitted(path)) return "its folder may not be written";
  if (kind == PathKind::Regular && !write_permitted(path)) return "it is read-only";
  return {};
}

bool folder_write_permitted(const std::string& path) {
  return os::may_write(folder_of(path), true);
}

namespace {

// A temporary file beside target with content and, for an existing regular file, its
// permissions; synced when asked. With unsynced, a sync that can wait is left to the caller, the
// file open there. The temporary file's path, or nullopt with nothing left.
std::optional<std::string> write_beside(const std::string& target, std::string_view content,
                                        Durability durability, NativeHandle* unsynced = nullptr) {
  if (!can_replace(target)) return std::nullopt;
  const bool keep_mode = path_kind(target) == PathKind::Regular;

  std::string temp;
  const std::string folder = folder_of(target);
  NativeHandle handle = os::create_temp(folder, folder_locked_here(folder), temp);
  if (handle == kNoHandle) return std::nullopt;
  bool ok =
      (!keep_mode || os::copy_permissions(target, handle)) &&
      os::write_all(handle, reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
  if (ok && durability == Durability::Synced && unsynced != nullptr &&
      os::start_write_back(handle)) {
    *unsynced = handle;
    return temp;
  }
  ok = ok && (durability == Durability::Unsynced || os::sync(handle));
  ok = os::close(handle) && ok;
  if (!ok) {
    os::remove(temp);
    return std::nullopt;
  }
  return temp;
}

}  // namespace

bool can_replace(const std::string& target) {
  const PathKind kind = path_kind(target);
  if (kind != PathKind::Absent && kind != PathKind::Regular && kind != PathKind::Link) return false;
  // A read-only file stays read-only; a link is only a name, replaced like any name.
  return kind == PathKind::Regular ? write_permitted(target) : folder_write_permitted(target);
}

bool replace_file(const std::string& target, std::string_view content, Durability durability) {
  const std::optional<std::string> temp = write_beside(target, content, durability);
  if (!temp) return false;
  // Until this rename succeeds the target is untouched, so removing the temporary file is all the
  // cleanup there is.
  if (!os::rename_over(*temp, target)) {
    os::remove(*temp);
    return false;
  }
  return true;
}

std::optional<std::string> stage_replacement(const std::string& target, std::string_view content,
                                             NativeHandle& unsynced) {
  unsynced = kNoHandle;
  return write_beside(target, content, Durability::Synced, &unsynced);
}

// ---- InputFile ----

InputFile::InputFile(std::string path) : path_(std::move(path)) {
  handle_ = os::open_input(path_);
  if (handle_ == kNoHandle || !hold_exclusively(handle_, id_)) {
    // The destructor does not run when a constructor throws, so the handle is closed here. The
    // identity must not be released: it may belong to another InputFile that holds the same file.
    if (handle_ != kNoHandle) os::close(handle_);
    handle_ = kNoHandle;
    throw FileError("Cannot open file " + path_);
  }
}

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, kNoHandle)),
      id_(other.id_) {}

InputFile::~InputFile() {
  // A moved-from object has no handle, and its entry in the list now belongs to the new owner, so
  // it must release nothing.
  if (handle_ != kNoHandle) {
    held_files().release(id_);
    os::close(handle_);
  }
}

std::size_t InputFile::read(MutableBytes buffer) {
  std::size_t done = 0;
  // A single system read may return less than was asked, so only 0 counts as the end. For a buffer
  // of 100, reads of 60 and 40 return 100, and 60 followed by 0 returns 60.
  while (done < buffer.size()) {
    const std::int64_t n = os::read(handle_, buffer.data() + done, buffer.size() - done);
    if (n < 0) throw FileError("Unable to read from " + path_);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t InputFile::read_at(std::uint64_t offset, MutableBytes buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const std::int64_t n =
        os::read_at(handle_, offset + done, buffer.data() + done, buffer.size() - done);
    if (n < 0) throw FileError("Unable to read from " + path_);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void InputFile::rewind() {
  if (!os::seek_start(handle_)) throw FileError("Unable to read from " + path_);
}

std::uint64_t InputFile::size() const {
  std::uint64_t bytes = 0;
  if (!os::size(handle_, bytes)) throw FileError("Unable to read from " + path_);
  return bytes;
}

// ---- FileView ----

FileView::FileView(InputFile& file) : file_(file) {
  // The view keeps a reference to file and asks its handle again later, so file must outlive the
  // view and must not be moved from meanwhile.
  const std::uint64_t length = file.size();
  // Checked before the narrowing below: with a 32-bit size_t, 5 GiB would otherwise turn into 1
  // GiB.
  if (length > SIZE_MAX) throw FileError(not_enough_memory_message(file.path(), length));
  size_ = static_cast<std::size_t>(length);
  // An empty file is not mapped; bytes() is then an empty span with a null pointer.
  if (size_ == 0) return;
  data_ = os::map_view(file.handle_, size_, mapping_);
  if (data_ != nullptr) return;
  // The destructor and check_unchanged() take a nonzero token to mean a live mapping, so it is
  // cleared before the fallback.
  mapping_ = 0;
  allocate_for_reading(file.path(), length, [&] { copy_.resize(size_); });
  // Cut to what was really read, so that bytes() does not show the zeros that resize() left when
  // the file has become shorter.
  size_ = file.read_at(0, copy_);
  data_ = copy_.data();
}

FileView::~FileView() {
  if (mapping_ != 0) os::unmap_view(data_, size_, mapping_);
}

void FileView::check_unchanged() const {
  std::uint64_t now = 0;
  // A different size counts whether the file grew or shrank. For a mapping, view_cut_short() adds
  // the case that size alone misses: a file cut while it was read and since grown back.
  if (!os::size(file_.handle_, now) || now != size_ ||
      (mapping_ != 0 && os::view_cut_short(mapping_))) {
    throw FileError("Unable to read from " + file_.path() + ": it changed while it was read");
  }
}

// ---- OutputFile ----

OutputFile::OutputFile(std::string path, std::size_t buffer_size)
    : OutputFile(std::move(path), {}, buffer_size) {}

OutputFile::OutputFile(std::string path, std::span<const FileId> keep_out, std::size_t buffer_size)
    : path_(std::move(path)), buffer_(buffer_size) {
  const FileError refused("Cannot create file " + path_);
  if (path_.empty() || path_.back() == '/' || path_.back() == kPathSeparator) throw refused;
  const std::string folder = folder_of(path_);
  if (!os::may_write(folder, true)) throw refused;

  switch (path_kind(path_)) {
    case PathKind::Absent:
      break;
    case PathKind::Regular:
      // A read-only file stays read-only, even for root.
      if (!os::may_write(path_, true)) throw refused;
      [[fallthrough]];
    case PathKind::Link:
      if (auto id = file_id_of(path_)) {
        if (held_files().holds(*id)) throw refused;
        if (std::find(keep_out.begin(), keep_out.end(), *id) != keep_out.end()) throw refused;
      }
      break;
    case PathKind::Directory:
    case PathKind::Other:
      throw refused;
  }

  handle_ = os::create_temp(folder, folder_locked_here(folder), temp_);
  if (handle_ == kNoHandle) throw refused;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      temp_(std::exchange(other.temp_, {})),
      handle_(std::exchange(other.handle_, kNoHandle)),
      finished_(std::exchange(other.finished_, false)),
      buffer_(std::move(other.buffer_)),
      used_(std::exchange(other.used_, 0)) {}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() noexcept {
  // Does nothing after commit() or stage(), which leave neither a handle nor a name, so the
  // destructor can call it in every state.
  if (handle_ != kNoHandle) os::close(std::exchange(handle_, kNoHandle));
  if (!temp_.empty()) os::remove(temp_);
  temp_.clear();
}

void OutputFile::write(Bytes data) {
  if (handle_ == kNoHandle || finished_) throw FileError("Unable to write to " + path_);
  if (data.empty()) return;  // an empty span may carry a null pointer, which memcpy may not take
  if (used_ + data.size() > buffer_.size()) {
    flush();
    if (data.size() >= buffer_.size()) {
      if (!os::write_all(handle_, data.data(), data.size())) {
        throw FileError("Unable to write to " + path_);
      }
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, data.data(), data.size());
  used_ += data.size();
}

void OutputFile::flush() {
  // Reset before the write, so that bytes whose write failed are not sent again by a later flush.
  const std::size_t n = std::exchange(used_, 0);
  if (!os::write_all(handle_, buffer_.data(), n)) throw FileError("Unable to write to " + path_);
}

void OutputFile::finish() {
  if (handle_ == kNoHandle || finished_) {
    if (temp_.empty()) throw FileError("Unable to write to " + path_);
    return;
  }
  flush();
  // On the disk before anything renames it: a commit record may count on it after a crash. The
  // sync comes later where the write-back can start now, so that the syncs of a command's files
  // find their data written and wait together, not once after each file.
  if (os::start_write_back(handle_)) {
    finished_ = true;
    return;
  }
  sync_finished();
}

void OutputFile::sync_finished() {
  finished_ = false;
  const bool synced = os::sync(handle_);
  if (!os::close(std::exchange(handle_, kNoHandle)) || !synced) {
    throw FileError("Unable to write to " + path_);
  }
}

void OutputFile::commit() {
  if (temp_.empty() && handle_ == kNoHandle) return;  // committed already
  finish();
  if (finished_) sync_finished();
  if (!os::rename_over(temp_, path_)) throw FileError("Unable to write to " + path_);
  temp_.clear();
}

std::string OutputFile::stage() {
  finish();
  if (finished_) sync_finished();
  return std::exchange(temp_, {});
}

std::string OutputFile::stage(NativeHandle& unsynced) {
  finish();
  finished_ = false;
  unsynced = std::exchange(handle_, kNoHandle);
  return std::exchange(temp_, {});
}

std::vector<std::uint8_t> read_rest(InputFile& file) {
  const std::uint64_t size = file.size();
  std::vector<std::uint8_t> bytes;
  allocate_for_reading(file.path(), size, [&] { bytes.resize(static_cast<std::size_t>(size)); });
  // The buffer has the size of the whole file and is trimmed to what was read: from position 40 of
  // 100 bytes, 60 remain.
  bytes.resize(file.read(bytes));
  return bytes;
}

bool read_whole_file(const std::string& path, std::string& content) {
  os::OpenResult result = os::OpenResult::Failed;
  const NativeHandle handle = os::open_shared(path, result);
  switch (result) {
    case os::OpenResult::Opened:
      break;
    // content is left as it was when the file is missing; it is cleared only once the file is open
    // and its size known.
    case os::OpenResult::Missing:
      return false;
    case os::OpenResult::NotRegular:
      throw FileError("Unable to read from " + path);
    case os::OpenResult::Failed:
      throw FileError("Cannot open file " + path);
  }
  // Closes the handle on every way out, including the throws below. It is declared after the
  // switch because only an opened file gets that far.
  struct Closer {
    NativeHandle handle;
    ~Closer() { os::close(handle); }
  } closer{handle};
  std::uint64_t expected = 0;
  if (!os::size(handle, expected)) throw FileError("Unable to read from " + path);
  content.clear();
  allocate_for_reading(path, expected, [&] { content.reserve(expected); });
  std::uint8_t chunk[65536];
  // Reads to the real end: the size taken above only reserves memory, so a file that grows
  // meanwhile is still read whole. That is why the append, too, is guarded against a failed
  // allocation.
  for (;;) {
    const std::int64_t n = os::read(handle, chunk, sizeof chunk);
    if (n < 0) throw FileError("Unable to read from " + path);
    if (n == 0) break;
    allocate_for_reading(path, content.size() + static_cast<std::size_t>(n), [&] {
      content.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
    });
  }
  return true;
}

}  // namespace tavrinel::common
