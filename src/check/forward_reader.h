// A data file read through one buffer of at most a mebibyte, for ranges asked for mostly in file
// order: reads grow while the ranges move forward (data laid out in order cost a few large
// reads) and fall back to a page when they jump (scattered data cost one small read a range).
//   ForwardReader data(file);
//   common::Bytes piece = data.view(lookup, length);   // length at most kMostView
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/file.h"
#include "patch/block_reader.h"

namespace tavrinel::check {

class ForwardReader {
 public:
  static constexpr std::size_t kMostView = std::size_t{1} << 20;

  explicit ForwardReader(common::InputFile& file) : file_(file), size_(file.size()) {}
  std::uint64_t size() const { return size_; }
  const std::string& path() const { return file_.path(); }

  // The bytes [offset, offset + length), length at most kMostView; fewer where the file ends.
  // Valid until the next call.
  common::Bytes view(std::uint64_t offset, std::size_t length) {
    if (offset >= start_ && offset - start_ + length <= filled_) {
      return common::Bytes(buffer_).subspan(static_cast<std::size_t>(offset - start_), length);
    }
    const bool forward = offset >= start_ && offset <= start_ + filled_ + patch::kMergeGap;
    read_ahead_ = forward ? std::min(read_ahead_ * 2, kMostView) : kMinRead;
    const std::size_t want = std::max(length, read_ahead_);
    if (buffer_.size() < want) buffer_.resize(want);
    filled_ = file_.read_at(offset, common::MutableBytes(buffer_).first(want));
    start_ = offset;
    return common::Bytes(buffer_).first(std::min(length, filled_));
  }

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

}  // namespace tavrinel::check
