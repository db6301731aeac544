#include "patch/block_reader.h"

#include <algorithm>
#include <utility>

namespace tavrinel::patch {

common::Bytes MemoryBlockReader::view(std::uint64_t offset, std::size_t length) {
  if (offset >= data_.size()) return {};
  const auto from = static_cast<std::size_t>(offset);
  return data_.subspan(from, std::min(length, data_.size() - from));
}

common::Bytes FileBlockReader::view(std::uint64_t offset, std::size_t length) {
  if (offset >= size_) return {};
  length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
  if (buffer_.size() < length) {
    // The old bytes are not kept; room grows in steps of at least double, from a mebibyte, so
    // that views which grow a little at a time do not move the buffer each time.
    const std::size_t room = std::max({length, 2 * buffer_.size(), std::size_t{1} << 20});
    buffer_ = common::ReadBuffer();
    buffer_ =
        common::allocate_for_reading(file_.path(), room, [&] { return common::ReadBuffer(room); });
  }
  ++views_;
  const std::size_t got = file_.read_at(offset, buffer_.bytes().first(length));
  bytes_viewed_ += got;
  return std::as_const(buffer_).bytes().first(got);
}

common::Bytes ForwardBlockReader::view(std::uint64_t offset, std::size_t length) {
  if (offset >= start_ && offset - start_ + length <= filled_) {
    return common::Bytes(buffer_).subspan(static_cast<std::size_t>(offset - start_), length);
  }
  const bool forward = offset >= start_ && offset <= start_ + filled_ + kMergeGap;
  read_ahead_ = forward ? std::min(read_ahead_ * 2, kMostView) : kMinRead;
  const std::size_t want = std::max(length, read_ahead_);
  if (buffer_.size() < want) buffer_.resize(want);
  filled_ = file_.read_at(offset, common::MutableBytes(buffer_).first(want));
  start_ = offset;
  return common::Bytes(buffer_).first(std::min(length, filled_));
}

}  // namespace tavrinel::patch
