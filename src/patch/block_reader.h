// Where the indexed comparison fetches a block's data from: a whole image in memory (tests,
// benchmarks) or a data file read through a window that follows the mostly ascending layout
// of the blocks, so that a pass makes few large reads instead of one read per block.
//   FileBlockReader data(file);
//   common::Bytes block = data.fetch(lookup, length);   // valid until the next fetch
#pragma once

#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "common/file.h"

namespace tavrinel::patch {

class BlockReader {
 public:
  virtual ~BlockReader() = default;
  // The size of the data, in bytes.
  virtual std::uint64_t size() const = 0;
  // The length bytes at offset; the caller asks only for ranges inside size(). The bytes stay
  // valid until the next fetch from this reader. Fewer bytes come back only when the file
  // delivered fewer than its size promised.
  virtual common::Bytes fetch(std::uint64_t offset, std::size_t length) = 0;
};

class MemoryBlockReader : public BlockReader {
 public:
  explicit MemoryBlockReader(common::Bytes data) : data_(data) {}
  std::uint64_t size() const override { return data_.size(); }
  common::Bytes fetch(std::uint64_t offset, std::size_t length) override {
    return data_.subspan(static_cast<std::size_t>(offset), length);
  }

 private:
  common::Bytes data_;
};

// Reads through a few windows of fixed size (allocated once), refilled from the requested
// offset when a range lies outside all of them; the least recently used window is refilled.
// Two windows serve the common layout of blocks in order plus data appended at the end of the
// file. A range longer than a window goes to a separate buffer that only ever grows.
class FileBlockReader : public BlockReader {
 public:
  static constexpr std::size_t kWindowSize = std::size_t{512} << 10;
  static constexpr std::size_t kWindowCount = 2;

  explicit FileBlockReader(common::InputFile& file);
  std::uint64_t size() const override { return size_; }
  common::Bytes fetch(std::uint64_t offset, std::size_t length) override;

  // Refills made so far, for measurements.
  std::uint64_t refills() const { return refills_; }

 private:
  struct Window {
    std::vector<std::uint8_t> bytes;
    std::uint64_t start = 0;
    std::size_t filled = 0;
    std::uint64_t last_use = 0;
  };

  common::InputFile& file_;
  std::uint64_t size_;
  Window windows_[kWindowCount];
  std::vector<std::uint8_t> large_;
  std::uint64_t clock_ = 0;
  std::uint64_t refills_ = 0;
};

}  // namespace tavrinel::patch
