// The file layer: inputs held read-only and exclusively, outputs created anew, with every
// failure raised as a FileError whose message names the file.
//   InputFile map("/data/map0.mul");            // "Cannot open file /data/map0.mul"
//   OutputFile patch("shard_map0.pch");        // "Cannot create file shard_map0.pch"
//   patch.write(record); patch.close();        // "Unable to write to shard_map0.pch"
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <sys/types.h>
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

// True for an existing file; an empty path, a missing file or a directory give false.
bool file_exists(const std::string& path);

// Whether the file at path (when it exists) and its folder may be written. The permission bits
// decide, also for root, so a file or folder marked read-only stays read-only.
bool write_permitted(const std::string& path);

// Identity of an open file, so that the process never holds one file twice, whatever the path.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// A data file held for reading, exclusively: a second open of the same file by this process
// fails, and an advisory lock keeps cooperating programs out while it is held.
class InputFile {
 public:
  explicit InputFile(std::string path);
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&&) = delete;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Fills buffer from the current position; fewer bytes only at the end of the file.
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

// A patch file created anew (an existing file of the name is emptied), written through a
// buffer. close() flushes and reports; the destructor only releases.
class OutputFile : public ByteSink {
 public:
  explicit OutputFile(std::string path, std::size_t buffer_size = 1 << 16);
  ~OutputFile() override;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(Bytes data) override;
  void close();
  const std::string& path() const { return path_; }

 private:
  void flush();

  std::string path_;
  int fd_ = -1;
  FileId id_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
};

// Reads a whole file at once (no exclusivity): for small text files such as INI files.
// Returns false when the file does not exist; throws FileError on other failures.
bool read_whole_file(const std::string& path, std::string& content);

}  // namespace tavrinel::common
