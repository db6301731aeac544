/*
 * Steps through a map in chunks, limits a verdata table to the bytes present, and writes a verdata
 * header and table with computed offsets.
 */
#include "patch/client_files.h"

#include <algorithm>
#include <array>
#include <limits>

#include "common/le32.h"

namespace tavrinel::patch {

MapChunkReader::MapChunkReader(common::InputFile& file)
    : file_(file), buffer_(std::size_t{kMapChunkBlocks} * kMapBlockSize) {}

bool MapChunkReader::next() {
  // blocks_ is 0 before the first call, so reading starts at block 0, and 0 again after the end,
  // so further calls keep returning false.
  first_ += blocks_;
  got_ = 0;
  if (first_ >= common::kBlockCount) {
    blocks_ = 0;
    return false;
  }
  blocks_ = std::min(kMapChunkBlocks, common::kBlockCount - first_);
  const std::size_t want = std::size_t{blocks_} * kMapBlockSize;
  got_ = file_.read(common::MutableBytes(buffer_).first(want));
  read_ += got_;
  return true;
}

VerdataTable::VerdataTable(common::Bytes image) : image_(image) {
  if (image_.size() < kVerdataHeaderSize) return;
  count_ = common::read_le32(image_.data());
  const std::size_t room = (image_.size() - kVerdataHeaderSize) / kVerdataEntrySize;
  // A header count beyond the room left is cut to whole entries, which keeps raw(k) inside the
  // image for k below held_.
  held_ = static_cast<std::uint32_t>(std::min<std::size_t>(count_, room));
}

VerdataWriter::VerdataWriter(common::ByteSink& out, std::uint32_t count)
    : out_(out), offset_(kVerdataHeaderSize + std::uint64_t{count} * kVerdataEntrySize) {
  std::array<std::uint8_t, kVerdataHeaderSize> head;
  common::write_le32(head.data(), count);
  out_.write(head);
}

bool VerdataWriter::add_entry(const VerdataEntry& e) {
  if (offset_ > std::numeric_limits<std::uint32_t>::max()) return false;
  VerdataEntry written = e;
  written.lookup = static_cast<std::uint32_t>(offset_);
  std::array<std::uint8_t, kVerdataEntrySize> raw;
  encode_verdata_entry(written, raw.data());
  out_.write(raw);
  // The next lookup relies on this length, so add_data must later supply exactly e.length bytes
  // for this entry.
  offset_ += e.length;
  return true;
}

}  // namespace tavrinel::patch
