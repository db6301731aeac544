// The file layer: inputs held read-only and exclusively, outputs written to a temporary file
// and renamed over their names only when complete, with every failure raised as a FileError
// whose message names the file.
//   InputFile map("/data/map0.mul");            // "Cannot open file /data/map0.mul"
//   OutputFile patch("shard_map0.pch");        // "Cannot create file shard_map0.pch"
//   patch.write(record); patch.close();        // "Unable to write to shard_map0.pch"
// Paths are UTF-8 on every system. The system calls live in file_posix.cpp or in the Windows
// files (file_win.cpp and its neighbours), which the build picks; nothing above this header
// knows which.
#pragma once

#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_sink.h"
#include "common/bytes.h"

namespace tavrinel::common {

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The character that ends a working directory path: "/", or "\" on Windows, where "/" is taken
// as well in every path that the program is given.
extern const char kPathSeparator;

// The folder part of a path: "." for a bare name, "/" for a name in the root (on Windows also
// "C:\" for a name in a drive's root, "C:" for "C:name").
std::string folder_of(const std::string& path);

// The file name of a path: what follows its last separator ("/"; on Windows also "\" and the
// ":" of a drive, so "C:\base\map0.mul" and "C:map0.mul" give "map0.mul").
std::string_view file_name_of(std::string_view path);

// The path of name in folder: folder, a separator unless folder ends in one ("/", or on Windows
// also "\"), then name; name alone for an empty folder.
std::string path_in(const std::string& folder, std::string_view name);

// A path of the program (UTF-8) as the standard library's file system functions take it: on
// Windows in UTF-16, with the long-path prefix where needed, elsewhere as it is.
std::filesystem::path native_path(const std::string& path);

// The process's current directory as a full path, in UTF-8. Throws FileError when it cannot
// be determined.
std::string current_directory();

// Makes a write that cannot go on fail with an error instead of ending the process: on POSIX
// systems SIGPIPE (a closed pipe) and SIGXFSZ (a file size limit) are ignored; Windows ends no
// process for either. Called once at the start of a program.
void keep_failed_writes_reported();

// Why name cannot be the name of a file on this system beyond the rules that hold everywhere
// ("/", NUL, control characters), as a phrase such as "ends in a dot"; nullopt when it can.
// Windows refuses its device names (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, COM and
// LPT with a superscript 1, 2 or 3, CONIN$ and CONOUT$, also with an extension or with dots or
// spaces after them), a name ending in a dot or a space and the characters < > : " | ? *.
std::optional<std::string> file_name_problem(std::string_view name);

// The file that path finally names once every symbolic link on the way is followed (a link's
// relative target counts from the link's folder); path itself when it is no link. The result
// may name no file yet. Throws FileError "Unable to write to <path>" for a loop of links. On
// Windows, where links are rare and need privileges to make, path itself.
std::string resolve_links(const std::string& path);

// True for an existing regular file (links followed); an empty path, a missing file, a
// directory, a FIFO or a device give false.
bool file_exists(const std::string& path);

// Whether the file at path (when it exists) and its folder may be written. The permission bits
// decide, also for root, so a file or folder marked read-only stays read-only.
bool write_permitted(const std::string& path);
// Whether the folder of path may be written (so a file there can be created or replaced).
bool folder_write_permitted(const std::string& path);

// What a path names, a link at the name itself not followed.
enum class PathKind { Absent, Regular, Directory, Link, Other };
PathKind path_kind(const std::string& path);

// Identity of an open file, so that the process never holds one file twice, whatever the path:
// device and inode, or on Windows the volume serial number and the file index.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

// The identity of the file that path names, links followed; nullopt when there is none.
std::optional<FileId> file_id_of(const std::string& path);

// Where a path leads, as the system resolves it: its folder's identity (when the folder exists),
// the file name in it and the full path. On Windows "\" and "/" alike, "." and ".." resolved,
// the dots and spaces that Windows drops from a name's end dropped, and the name and path in
// capitals, since Windows compares names without regard to case.
struct FilePlace {
  std::optional<FileId> folder;
  std::string name;
  std::string full_path;
  bool operator==(const FilePlace& other) const;
};

// What names one file: its identity where it exists, and where it is named, as given and (on
// POSIX systems) with the links on the way followed.
struct FileIdentity {
  std::optional<FileId> id;
  std::vector<FilePlace> places;
};

FileIdentity file_identity_of(const std::string& path);

// Whether a and b name the same file, whether it exists yet or not: the same identity where
// both exist, otherwise a place in common. An empty path names no file.
bool same_file(const FileIdentity& a, const FileIdentity& b);
bool same_file(const std::string& a, const std::string& b);

// Whether two file names name the same file in one folder: equal, or on Windows equal without
// regard to case once the dots and spaces that Windows drops from a name's end are dropped.
bool same_file_name(std::string_view a, std::string_view b);

// Why a file named name in folder could not be created because the name or the whole path is
// longer than the system allows (a phrase such as "would make the file name ... 256 bytes
// long, more than the 255 that a file name may have"); nullopt when it fits.
std::optional<std::string> name_length_problem(const std::string& folder, std::string_view name);

// The message of a buffer for a file that could not be allocated.
std::string not_enough_memory_message(const std::string& path, std::uint64_t bytes);

// Runs allocate(), which sets up a buffer of bytes for reading path; a failed allocation becomes
// FileError "Not enough memory to read <path> (<n> bytes)" instead of a bare std::bad_alloc.
template <typename Allocate>
decltype(auto) allocate_for_reading(const std::string& path, std::uint64_t bytes,
                                    Allocate&& allocate) {
  try {
    return allocate();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  throw FileError(not_enough_memory_message(path, bytes));
}

// Temporary files of the program: kTempPrefix, the process id, "-" and a unique tail, in the
// folder of the file that they will replace, so that a rename puts them in place. One made in a
// folder whose FolderLock the process holds has kLockedTempMark before the process id: only a
// holder of that lock makes or removes it.
inline constexpr std::string_view kTempPrefix = ".tavrinel-tmp-";
inline constexpr std::string_view kLockedTempMark = "L";

// Removes the temporary files in folder whose process no longer runs; returns how many. Those
// made under the folder's lock are left to the lock's next holder (FolderLock).
std::size_t remove_stale_temp_files(const std::string& folder);
// Removes every temporary file in folder that a holder of its lock made; for a caller that holds
// the lock and has finished any commit record there. Returns how many.
std::size_t remove_locked_temp_files(const std::string& folder);

// Whether replace_file waits until the new content is on the disk before the rename.
enum class Durability { Synced, Unsynced };

// Puts content in place of the file at target: written to a temporary file in target's folder
// and renamed over it, so that readers and crashes see the old or the new content whole. An
// existing regular file keeps its permissions; a link at target is replaced, never written
// through. Returns false, with target unchanged, when target is neither absent nor a regular
// file or link, when it or its folder may not be written, or when a step fails.
bool replace_file(const std::string& target, std::string_view content, Durability durability);

// Whether replace_file could put content at target: target absent, a link, or a regular file
// that may be written, in a folder that may be written.
bool can_replace(const std::string& target);

// The first half of replace_file: content written to a temporary file beside target, with the
// permissions of the regular file at target, flushed to the disk. Returns the temporary file's
// path, for a rename later (a FileCommit); nullopt, with nothing left behind, where replace_file
// would return false. Where the system can write the data back while the work goes on (Linux),
// the sync is left to the caller: the file stays open at unsynced, to be synced and closed
// before the rename; elsewhere unsynced is kNoHandle.
using NativeHandle = std::intptr_t;
std::optional<std::string> stage_replacement(const std::string& target, std::string_view content,
                                             NativeHandle& unsynced);

// A handle of the system: a file descriptor, or a Windows HANDLE; kNoHandle when none.
inline constexpr NativeHandle kNoHandle = -1;

// A data file held for reading, exclusively: a second open of the same file by this process
// fails, and an advisory lock keeps cooperating programs out while it is held. Only a regular
// file opens; a FIFO or a device gives "Cannot open file" and never blocks.
class InputFile {
 public:
  explicit InputFile(std::string path);
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&&) = delete;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Fills buffer from the current position; fewer bytes only at the end of the file. Never
  // more than the buffer holds, also when the file grows meanwhile.
  std::size_t read(MutableBytes buffer);
  // Fills buffer from offset without moving the current position; fewer bytes only at the end.
  std::size_t read_at(std::uint64_t offset, MutableBytes buffer);
  void rewind();
  std::uint64_t size() const;
  const std::string& path() const { return path_; }

 private:
  friend class FileView;
  std::string path_;
  NativeHandle handle_ = kNoHandle;
  FileId id_;
};

// The whole of an open input as one span of memory, without a copy: mapped read-only, the
// system's page cache serving the bytes (on Linux all pages are mapped at once). The size is taken
// once. Where a file cannot be mapped its bytes are read into memory instead. A file that another
// program cuts short while it is mapped never ends the process: the bytes it lost read as zeros,
// and check_unchanged() says so.
//   FileView view(file);
//   use(view.bytes());
//   view.check_unchanged();   // before any result of the bytes counts
class FileView {
 public:
  explicit FileView(InputFile& file);
  ~FileView();
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  Bytes bytes() const { return {data_, size_}; }
  const std::string& path() const { return file_.path(); }
  // Throws FileError "Unable to read from <path>: it changed while it was read" when the file's
  // size is no longer the size viewed, or when a part of the view was read after the file lost it.
  void check_unchanged() const;

 private:
  InputFile& file_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::intptr_t mapping_ = 0;  // the system's token of the mapping; 0 for bytes read
  std::vector<std::uint8_t> copy_;
};

// A patch file created anew, written through a buffer into a temporary file in its folder.
// commit() (or close()) renames it over its name, so that the file of that name stays whole
// until then, and a link at the name is replaced, never written through. An output whose
// name is absent, a link or a writable regular file is accepted; a name that is (or leads to)
// a file this process holds as an input, or one of keep_out, or that is neither absent nor a
// regular file or link gives "Cannot create file %s". Without a commit the destructor removes
// the temporary file and the name keeps its earlier file.
class OutputFile : public ByteSink {
 public:
  explicit OutputFile(std::string path, std::size_t buffer_size = 1 << 16);
  OutputFile(std::string path, std::span<const FileId> keep_out, std::size_t buffer_size = 1 << 16);
  ~OutputFile() override;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(Bytes data) override;
  // Writes out the buffer and flushes it to the disk: the content is complete. Where the system
  // can write the data back while the work goes on (Linux), only the write-back starts here and
  // the temporary file stays open for the sync that commit() or a FileCommit makes before any
  // rename; elsewhere the file is synced and closed now.
  void finish();
  // finish(), then the temporary file takes the output's name.
  void commit();
  // finish() and the sync; the complete temporary file is handed over (its path returned) for a
  // FileCommit to put in place, and this object no longer removes it.
  std::string stage();
  // As stage(), but a sync that finish() left is handed over with the file, still open at
  // unsynced (kNoHandle when there is none): its new owner syncs and closes it before the file
  // takes its name.
  std::string stage(NativeHandle& unsynced);
  void close() { commit(); }
  const std::string& path() const { return path_; }
  // The temporary file that holds the content until commit(), so that a finished output can be
  // read back before it takes its name; empty once committed.
  const std::string& staged_path() const { return temp_; }

 private:
  void flush();
  void discard() noexcept;
  void sync_finished();

  std::string path_;
  std::string temp_;  // empty once committed or discarded
  NativeHandle handle_ = kNoHandle;
  bool finished_ = false;  // complete, its handle open for the sync still to come
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
};

// Why an OutputFile for path, kept out of keep_out, would be refused, as a phrase for a message
// such as "Cannot create file tavrinel.ini: it is a file of the run" ("it is a folder", "it is
// read-only", "its folder does not exist"); empty when none of these holds.
std::string output_refusal_reason(const std::string& path, std::span<const FileId> keep_out);

// Reads a whole file at once (no exclusivity): for small text files such as INI files.
// Returns false when the file does not exist; throws FileError on other failures: "Unable to
// read from <path>" for a folder, a FIFO or a device (never blocking), "Not enough memory to
// read <path> (<n> bytes)" when no buffer of its size can be had.
bool read_whole_file(const std::string& path, std::string& content);

// The rest of an open input from its current position, in a buffer of its size; "Not enough
// memory to read <path> (<n> bytes)" when no such buffer can be had.
std::vector<std::uint8_t> read_rest(InputFile& file);

}  // namespace tavrinel::common
