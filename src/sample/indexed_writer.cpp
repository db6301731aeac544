#include <cstdint>
#include <vector>

#include "common/file.h"
#include "common/index_entry.h"
#include "sample/sample_writers.h"

namespace tavrinel::sample {
namespace {

// One block of an indexed file pair: its records are drawn again from its own seed whenever
// they are written, so neither copy is ever held whole in memory.
struct Block {
  std::uint16_t records = 0;  // records drawn from the block's seed
  std::uint16_t grown = 0;    // records drawn from the block's second seed, after them
  std::int32_t flipped = -1;  // a byte changed in the patched copy
  std::int32_t extra = 0;
  bool has_data = false;
  std::uint8_t fresh = 0;  // the data were drawn anew (an added block)
};

class IndexedPairWriter {
 public:
  IndexedPairWriter(std::uint64_t seed, std::size_t record_size)
      : seed_(seed), record_size_(record_size) {}

  // Streams the index and data file of the blocks, the data laid out in the order given.
  void write(const std::vector<Block>& blocks, const std::vector<std::uint32_t>& order,
             const std::string& index_path, const std::string& data_path, SampleSummary& summary,
             common::FileCommit& commit) {
    std::vector<std::int64_t> lookups(blocks.size(), -1);
    std::uint64_t offset = 0;
    for (std::uint32_t n : order) {
      const Block& b = blocks[n];
      if (!b.has_data) continue;
      lookups[n] = static_cast<std::int64_t>(offset);
      offset += (std::size_t{b.records} + b.grown) * record_size_;
    }
    common::OutputFile index(index_path, 1 << 20);
    std::uint8_t entry[common::kIndexEntrySize];
    for (std::size_t n = 0; n < blocks.size(); ++n) {
      const Block& b = blocks[n];
      common::IndexEntry e{-1, -1, b.extra};
      if (b.has_data) {
        e.lookup = static_cast<std::int32_t>(lookups[n]);
        e.length = static_cast<std::int32_t>((std::size_t{b.records} + b.grown) * record_size_);
      }
      common::encode_index_entry(e, entry);
      index.write(entry);
    }
    commit.stage(index);
    common::OutputFile data(data_path, 1 << 20);
    for (std::uint32_t n : order) {
      if (!blocks[n].has_data) continue;
      fill_block(blocks[n], n);
      data.write(scratch_);
    }
    commit.stage(data);
    summary.bytes_written += blocks.size() * common::kIndexEntrySize + offset;
    summary.files += 2;
  }

 private:
  void fill_block(const Block& b, std::uint32_t n) {
    scratch_.resize((std::size_t{b.records} + b.grown) * record_size_);
    const std::size_t own = std::size_t{b.records} * record_size_;
    Random(seed_ ^ (std::uint64_t{n} << 8) ^ b.fresh).fill(scratch_.data(), own);
    Random(seed_ ^ (std::uint64_t{n} << 8) ^ 0x80)
        .fill(scratch_.data() + own, scratch_.size() - own);
    if (b.flipped >= 0 && static_cast<std::size_t>(b.flipped) < scratch_.size()) {
      scratch_[static_cast<std::size_t>(b.flipped)] ^= 0x5A;
    }
  }

  std::uint64_t seed_;
  std::size_t record_size_;
  std::vector<std::uint8_t> scratch_;  // one block, reused
};

// The kinds of change that the index comparison tells apart, dealt out in turn.
void change_blocks(Random& random, std::vector<Block>& blocks, std::uint32_t changes,
                   std::size_t record_size, std::uint32_t max_records) {
  const auto n = static_cast<std::uint32_t>(blocks.size());
  std::uint32_t kind = 0;
  for (std::uint32_t b : pick_clustered(random, n, changes)) {
    Block& block = blocks[b];
    switch (kind++ % 6) {
      case 0:  // changed bytes, same length
        if (block.has_data && block.records > 0) {
          block.flipped = static_cast<std::int32_t>(
              random.below(static_cast<std::uint32_t>(block.records * record_size)));
          break;
        }
        [[fallthrough]];
      case 1:  // added, or grown
        if (!block.has_data) {
          block = Block{static_cast<std::uint16_t>(1 + random.below(max_records)),
                        0,
                        -1,
                        block.extra,
                        true,
                        1};
        } else {
          block.grown = static_cast<std::uint16_t>(1 + random.below(max_records));
        }
        break;
      case 2:  // shrunk, or emptied to a zero-length block
        if (block.has_data) block.records = static_cast<std::uint16_t>(block.records / 2);
        break;
      case 3:  // removed
        block = Block{};
        break;
      case 4:  // extra only: no patch record
        block.extra ^= 0x100;
        break;
      default:  // unchanged: its data still move when blocks before it change size
        break;
    }
  }
}

}  // namespace

void write_indexed_pair(Random& random, SampleSummary& summary, const std::string& dir,
                        const std::string& index_name, const std::string& data_name,
                        std::uint32_t blocks, std::uint32_t with_data_percent,
                        std::size_t record_size, std::uint32_t max_records, std::uint32_t changes,
                        const std::vector<std::uint32_t>& order, common::FileCommit& commit) {
  std::vector<Block> base(blocks);
  for (Block& b : base) {
    if (random.below(100) < with_data_percent) {
      b.has_data = true;
      b.records = static_cast<std::uint16_t>(1 + random.below(max_records));
    }
  }
  IndexedPairWriter writer(random.next(), record_size);
  writer.write(base, order, dir + "/base/" + index_name, dir + "/base/" + data_name, summary,
               commit);
  change_blocks(random, base, changes, record_size, max_records);
  writer.write(base, order, dir + "/patched/" + index_name, dir + "/patched/" + data_name, summary,
               commit);
}

}  // namespace tavrinel::sample
