// Where the indexed comparison reads a data file's blocks from (a whole image in memory for
// tests and benchmarks, or an open data file read a region at a time), and the sweep that
// visits a set of blocks in file order, so that a pass makes few large reads whatever the layout.
//   FileBlockReader data(file);
//   for_each_in_file_order(data, count, range_of, std::size_t{1} << 20,
//                          [&](std::size_t k, std::size_t at, common::Bytes piece) { ... });
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/file.h"
#include "common/read_size.h"

namespace tavrinel::patch {

class BlockReader {
 public:
  virtual ~BlockReader() = default;
  // The size of the data, in bytes.
  virtual std::uint64_t size() const = 0;
  // The bytes [offset, offset + length), fewer where the data end; valid until the next view
  // of this reader.
  virtual common::Bytes view(std::uint64_t offset, std::size_t length) = 0;
  // Gives up the last view and the memory that held it.
  virtual void release() {}
  // Names the data in messages.
  virtual std::string name() const = 0;
};

class MemoryBlockReader : public BlockReader {
 public:
  explicit MemoryBlockReader(common::Bytes data) : data_(data) {}
  std::uint64_t size() const override { return data_.size(); }
  common::Bytes view(std::uint64_t offset, std::size_t length) override;
  std::string name() const override { return "memory"; }

 private:
  common::Bytes data_;
};

// Views an open data file by reading each view into a buffer of its own, kept for the next
// view, so that a pass touches no more fresh memory than its largest view; counts the views.
class FileBlockReader : public BlockReader {
 public:
  explicit FileBlockReader(common::InputFile& file) : file_(file), size_(file.size()) {}
  std::uint64_t size() const override { return size_; }
  common::Bytes view(std::uint64_t offset, std::size_t length) override;
  void release() override { buffer_ = common::ReadBuffer(); }
  std::string name() const override { return file_.path(); }

  std::uint64_t views() const { return views_; }
  std::uint64_t bytes_viewed() const { return bytes_viewed_; }

 private:
  common::InputFile& file_;
  std::uint64_t size_;
  common::ReadBuffer buffer_;  // starts on a page, as the reads of the index files do
  std::uint64_t views_ = 0;
  std::uint64_t bytes_viewed_ = 0;
};

// Views an open data file through one buffer of at most a mebibyte, for ranges asked for mostly
// in file order: reads grow while the ranges move forward (data laid out in order cost a few
// large reads) and fall back to a page when they jump (scattered data cost one small read a
// range). A view is at most kMostView bytes.
class ForwardBlockReader : public BlockReader {
 public:
  static constexpr std::size_t kMostView = std::size_t{1} << 20;

  explicit ForwardBlockReader(common::InputFile& file) : file_(file), size_(file.size()) {}
  std::uint64_t size() const override { return size_; }
  common::Bytes view(std::uint64_t offset, std::size_t length) override;
  std::string name() const override { return file_.path(); }
  const std::string& path() const { return file_.path(); }

  // Whether length bytes from offset lie inside the file.
  bool holds(std::int64_t offset, std::int64_t length) const {
    return offset >= 0 && length >= 0 &&
           static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(length) <= size_;
  }

 private:
  static constexpr std::size_t kMinRead = 4096;
  common::InputFile& file_;
  std::uint64_t size_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t start_ = 0;
  std::size_t filled_ = 0;
  std::size_t read_ahead_ = kMinRead;
};

struct ByteRange {
  std::uint64_t offset = 0;
  std::size_t length = 0;
};

// Ranges closer than this are viewed together, the bytes between them passed over.
inline constexpr std::size_t kMergeGap = std::size_t{4} << 10;

// Visits the ranges 0 to count - 1, which range_of(k) gives in ascending order of offset,
// through views of at most max_view bytes: each view starts at the first byte still wanted and
// takes in the ranges that follow within kMergeGap of each other. A range's bytes reach
// visit(k, at, piece) in order, in pieces when it does not fit one view; ranges of length 0
// are not visited. When the source ends within a range, the range's last visit has an empty
// piece at the first byte missing.
template <class RangeOf, class Visit>
void for_each_in_file_order(BlockReader& source, std::size_t count, RangeOf&& range_of,
                            std::size_t max_view, Visit&& visit) {
  std::uint64_t held_start = 0;
  common::Bytes held;  // the source's bytes from held_start on
  for (std::size_t k = 0; k < count; ++k) {
    const ByteRange r = range_of(k);
    std::size_t at = 0;
    while (at < r.length) {
      const std::uint64_t pos = r.offset + at;
      if (pos < held_start || pos >= held_start + held.size()) {
        const std::uint64_t limit = pos + max_view;
        std::uint64_t end = std::min<std::uint64_t>(pos + (r.length - at), limit);
        for (std::size_t j = k + 1; j < count && end < limit; ++j) {
          const ByteRange next = range_of(j);
          if (next.offset > end + kMergeGap || next.offset >= limit) break;
          end = std::max(end, std::min<std::uint64_t>(next.offset + next.length, limit));
        }
        held_start = pos;
        held = source.view(pos, static_cast<std::size_t>(end - pos));
        if (held.empty()) {
          visit(k, at, common::Bytes{});
          break;
        }
      }
      const auto from = static_cast<std::size_t>(pos - held_start);
      const std::size_t piece = std::min(r.length - at, held.size() - from);
      visit(k, at, held.subspan(from, piece));
      at += piece;
    }
  }
}

}  // namespace tavrinel::patch
