// The file layer: inputs held read-only and exclusively, outputs written to a temporary file
// and renamed over their names only when complete, with every failure raised as a FileError
// whose message names the file.
//   InputFile map("/data/map0.mul");            // "Cannot open file /data/map0.mul"
//   OutputFile patch("shard_map0.pch");        // "Cannot create file shard_map0.pch"
//   patch.write(record); patch.close();        // "Unable to write to shard_map0.pch"
#pragma once

#include <sys/types.h>

#include <cstdint>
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

// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string folder_of(const std::string& path);

// The file that path finally names once every symbolic link on the way is followed (a link's
// relative target counts from the link's folder); path itself when it is no link. The result
// may name no file yet. Throws FileError "Unable to write to <path>" for a loop of links.
std::string resolve_links(const std::string& path);

// True for an existing regular file (links followed); an empty path, a missing file, a
// directory, a FIFO or a device give false.
bool file_exists(const std::string& path);

// Whether the file at path (when it exists) and its folder may be written. The permission bits
// decide, also for root, so a file or folder marked read-only stays read-only.
bool write_permitted(const std::string& path);
// Whether the folder of path may be written (so a file there can be created or replaced).
bool folder_write_permitted(const std::string& path);

// Identity of an open file, so that the process never holds one file twice, whatever the path.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// The identity of the file that path names, links followed; nullopt when there is none.
std::optional<FileId> file_id_of(const std::string& path);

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
// folder of the file that they will replace, so that a rename puts them in place.
inline constexpr std::string_view kTempPrefix = ".tavrinel-tmp-";

// Creates a temporary file in folder with the permissions of a file created anew, open for
// writing; returns its descriptor and sets name, or returns -1.
int create_temp_file(const std::string& folder, std::string& name);

// Removes the temporary files in folder whose process no longer runs; returns how many.
std::size_t remove_stale_temp_files(const std::string& folder);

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
  std::string path_;
  int fd_ = -1;
  FileId id_;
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
  // Writes out the buffer and closes the temporary file: the content is complete.
  void finish();
  // finish(), then the temporary file takes the output's name.
  void commit();
  void close() { commit(); }
  const std::string& path() const { return path_; }

 private:
  void flush();
  void discard() noexcept;

  std::string path_;
  std::string temp_;  // empty once committed or discarded
  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
};

// Reads a whole file at once (no exclusivity): for small text files such as INI files.
// Returns false when the file does not exist; throws FileError on other failures: "Unable to
// read from <path>" for a folder, a FIFO or a device (never blocking), "Not enough memory to
// read <path> (<n> bytes)" when no buffer of its size can be had.
bool read_whole_file(const std::string& path, std::string& content);

}  // namespace tavrinel::common
