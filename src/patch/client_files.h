// The client's own data files, each named once, read one way and written one way, for the
// generators, the check, the change map, the sample world, the benchmarks and the fuzz targets: a
// map read a chunk of blocks at a time, an index entry read from an index's bytes, a verdata file's
// entry table over its bytes (a file view, so that no copy is made) and the writer of a verdata
// file.
//   MapChunkReader map(file);
//   while (map.next()) use(map.first_block(), map.chunk());
//   VerdataTable table(view.bytes());
//   for (std::uint32_t k = 0; k < table.held(); ++k) use(table.entry(k));
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_sink.h"
#include "common/bytes.h"
#include "common/file.h"
#include "common/index_entry.h"
#include "common/read_size.h"
#include "patch/patch_kind.h"
#include "patch/patch_records.h"
#include "patch/run_request.h"

namespace tavrinel::patch {

// --- Names ---------------------------------------------------------------------------------

// The name the client gives the file that a run's input role stands for, the same for its base
// and its patched copy ("map0.mul" for base_map and patched_map); empty for any other role.
constexpr std::string_view client_file_name(std::string RunRequest::*role) {
  const KindInput* input = kind_input(role);
  return input == nullptr ? std::string_view{} : input->client_file;
}

// --- Map -----------------------------------------------------------------------------------

// Blocks read per chunk of a map by default, and the step in which the map generator reports
// its progress (about 800 KB a chunk).
inline constexpr std::uint32_t kMapChunkBlocks = 4096;
// The fewest blocks that map_read_blocks gives.
inline constexpr std::uint32_t kMapLeastReadBlocks = 128;

// The blocks to read at a time for reads of at most read_bytes each: the largest power of two
// from kMapLeastReadBlocks to kMapChunkBlocks whose bytes fit, so that it divides
// kMapChunkBlocks. With common::read_size_for(2), base and patched chunks stay inside the
// processor's cache together.
std::uint32_t map_read_blocks(std::size_t read_bytes);

// Reads a map file from its start a chunk of `blocks` blocks at a time (a power of two up to
// kMapChunkBlocks), through one buffer that starts on a page, up to block 393,215.
class MapChunkReader {
 public:
  explicit MapChunkReader(common::InputFile& file, std::uint32_t blocks = kMapChunkBlocks);

  // Reads the next chunk; false once every chunk was read.
  bool next();
  // The bytes of the chunk read last, fewer than its blocks where the file ends; valid until the
  // next call of next().
  common::Bytes chunk() const { return buffer_.bytes().first(got_); }
  // The number of the first block of the chunk read last, and how many blocks it stands for
  // (also those the file lacks).
  std::uint32_t first_block() const { return first_; }
  std::uint32_t blocks() const { return blocks_; }
  // The bytes read so far.
  std::uint64_t bytes_read() const { return read_; }
  const std::string& path() const { return file_.path(); }

 private:
  common::InputFile& file_;
  std::uint32_t chunk_blocks_;
  common::ReadBuffer buffer_;
  std::uint32_t first_ = 0;
  std::uint32_t blocks_ = 0;
  std::size_t got_ = 0;
  std::uint64_t read_ = 0;
};

// --- Index ---------------------------------------------------------------------------------

// The entry at position i of an index's bytes; one that the bytes do not hold whole has no data.
inline common::IndexEntry index_entry_at(common::Bytes index, std::size_t i) {
  const std::size_t at = i * common::kIndexEntrySize;
  if (index.size() < common::kIndexEntrySize || at > index.size() - common::kIndexEntrySize) {
    return common::IndexEntry{};
  }
  return common::decode_index_entry(index.data() + at);
}

// --- Verdata -------------------------------------------------------------------------------

// The entry table of a verdata file's bytes: its header count and the entries wholly inside
// the bytes. An entry is "inside" when its data lie inside the bytes too; no byte outside them
// is ever read.
class VerdataTable {
 public:
  explicit VerdataTable(common::Bytes image);

  // The header count (0 for a file shorter than the header) and the entries the bytes hold.
  std::uint32_t count() const { return count_; }
  std::uint32_t held() const { return held_; }
  bool no_header() const { return image_.size() < kVerdataHeaderSize; }
  common::Bytes image() const { return image_; }

  // The table bytes of entry k (below held()).
  const std::uint8_t* raw(std::uint32_t k) const {
    return image_.data() + kVerdataHeaderSize + std::size_t{k} * kVerdataEntrySize;
  }
  VerdataEntry entry(std::uint32_t k) const { return decode_verdata_entry(raw(k)); }
  bool inside(const VerdataEntry& e) const {
    return std::uint64_t{e.lookup} + e.length <= image_.size();
  }
  // The entry's data; only for an entry inside the bytes.
  common::Bytes data(const VerdataEntry& e) const { return image_.subspan(e.lookup, e.length); }

 private:
  common::Bytes image_;
  std::uint32_t count_ = 0;
  std::uint32_t held_ = 0;
};

// Writes a verdata file: the count, the table with each entry's lookup set to where its data
// come to lie (after the table, in the order of the entries), then the data in that order.
//   VerdataWriter writer(out, count);
//   for (...) writer.add_entry(e);     // count entries
//   for (...) writer.add_data(bytes);  // their data, in the same order
class VerdataWriter {
 public:
  VerdataWriter(common::ByteSink& out, std::uint32_t count);

  // Writes e with its lookup replaced; false, with nothing written, when its data would start
  // past the 4 GiB that a lookup reaches.
  [[nodiscard]] bool add_entry(const VerdataEntry& e);
  void add_data(common::Bytes data) { out_.write(data); }

 private:
  common::ByteSink& out_;
  std::uint64_t offset_;
};

}  // namespace tavrinel::patch
