/*
 * Reads maps in chunks through one reused buffer, bounds a verdata table by the bytes present, and
 * writes verdata tables whose lookups are computed from a running offset.
 */
#include "patch/client_files.h"

#include <algorithm>
#include <array>
#include <limits>

#include "common/le32.h"

namespace tavrinel::patch {

// Halves from 4096 until the bytes fit: with room for 1500 blocks it tries 4096 and 2048 and gives
// 1024. Below 128 blocks' worth it still gives 128, more than read_bytes.
std::uint32_t map_read_blocks(std::size_t read_bytes) {
  std::uint32_t blocks = kMapChunkBlocks;
  while (blocks > kMapLeastReadBlocks && std::size_t{blocks} * kMapBlockSize > read_bytes) {
    blocks /= 2;
  }
  return blocks;
}

MapChunkReader::MapChunkReader(common::InputFile& file, std::uint32_t blocks)
    : file_(file),
      chunk_blocks_(blocks),
      buffer_(common::allocate_for_reading(file.path(), std::size_t{blocks} * kMapBlockSize, [&] {
        return common::ReadBuffer(std::size_t{blocks} * kMapBlockSize);
      })) {}

bool MapChunkReader::next() {
  // blocks_ is still 0 on the first call, so reading starts at block 0; zeroing it at the end
  // keeps later calls returning false.
  first_ += blocks_;
  got_ = 0;
  if (first_ >= common::kBlockCount) {
    blocks_ = 0;
    return false;
  }
  blocks_ = std::min(chunk_blocks_, common::kBlockCount - first_);
  const std::size_t want = std::size_t{blocks_} * kMapBlockSize;
  got_ = file_.read(buffer_.bytes().first(want));
  read_ += got_;
  return true;
}

VerdataTable::VerdataTable(common::Bytes image) : image_(image) {
  if (image_.size() < kVerdataHeaderSize) return;
  count_ = common::read_le32(image_.data());
  const std::size_t room = (image_.size() - kVerdataHeaderSize) / kVerdataEntrySize;
  // The header count may exceed what the bytes hold, so loops over entries must stop at held_.
  held_ = static_cast<std::uint32_t>(std::min<std::size_t>(count_, room));
}

// Data start right after a table of count entries, so exactly count add_entry calls must follow
// for the lookups to be right.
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
  offset_ += e.length;
  return true;
}

}  // namespace tavrinel::patch
