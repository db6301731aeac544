#include "patch/block_reader.h"

#include <algorithm>

namespace tavrinel::patch {

FileBlockReader::FileBlockReader(common::InputFile& file) : file_(file), size_(file.size()) {
  for (Window& w : windows_) w.bytes.resize(kWindowSize);
}

common::Bytes FileBlockReader::fetch(std::uint64_t offset, std::size_t length) {
  ++clock_;
  if (length > kWindowSize) {
    if (large_.size() < length) {
      common::allocate_for_reading(file_.path(), length, [&] { large_.resize(length); });
    }
    std::size_t got = file_.read_at(offset, common::MutableBytes(large_).first(length));
    return common::Bytes(large_).first(got);
  }
  Window* oldest = &windows_[0];
  for (Window& w : windows_) {
    if (offset >= w.start && offset - w.start + length <= w.filled) {
      w.last_use = clock_;
      return common::Bytes(w.bytes).subspan(static_cast<std::size_t>(offset - w.start), length);
    }
    if (w.last_use < oldest->last_use) oldest = &w;
  }
  ++refills_;
  oldest->start = offset;
  oldest->filled = file_.read_at(offset, common::MutableBytes(oldest->bytes));
  oldest->last_use = clock_;
  return common::Bytes(oldest->bytes).first(std::min(length, oldest->filled));
}

}  // namespace tavrinel::patch
