// One pass of the indexed comparison (statics, multi): what its ways of reading the data files
// share, and the frame that picks among them. The pass walks the index files a chunk of blocks
// at a time. While a chunk's data lie close together in each data file, as when both keep their
// blocks in block order or its reverse, one read a side serves the chunk, which is compared and
// written at once (ChunkInPlace). From the first chunk whose data are scattered on, the blocks to
// compare are sorted by their base lookup and taken a view of the base data file at a time, each
// checked against its patched data read in patched-file order (BaseOrderCompare); the changed
// blocks' patched data are then gathered in file order, as many as a window holds at a time, and
// written in block order (ScatteredWriter). Each data file is thus read about once, in large
// pieces, whatever order its blocks sit in, in fixed memory.
//   PassInputs in{base_index, patched_index, base_data, patched_data, block_count, window, view};
//   PassOutput out(first_block, index_out, data_out, totals, issues);
//   PassProgress progress(block_count, on_progress);
//   IndexedPass(in, out, progress).run();
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/byte_sink.h"
#include "common/byte_sum.h"
#include "common/bytes.h"
#include "common/index_entry.h"
#include "patch/block_reader.h"
#include "patch/client_files.h"
#include "patch/indexed_fate.h"
#include "patch/indexed_patch.h"
#include "patch/patch_records.h"

namespace tavrinel::patch::indexed {

// The four files of a pass and how much of a data file it may hold at once.
struct PassInputs {
  BlockReader& base_index;
  BlockReader& patched_index;
  BlockReader& base_data;
  BlockReader& patched_data;
  std::uint32_t block_count;
  std::size_t window;  // see IndexedPatchLimits; at least 1
  std::size_t view;    // at least 1, at most the window
  std::uint64_t base_size = base_data.size();
  std::uint64_t patched_size = patched_data.size();

  // The end of the chunk that starts at block first.
  std::uint32_t chunk_end(std::uint32_t first) const {
    return std::min(first + kChunkBlocks, block_count);
  }
};

// A chunk's index entries, as each index file holds them; valid until the next view of either
// index reader.
struct ChunkEntries {
  common::Bytes base;
  common::Bytes patched;
};

// The index entries of the chunk that starts at block first, from each index file.
inline ChunkEntries read_chunk(const PassInputs& in, std::uint32_t first) {
  const std::uint64_t at = std::uint64_t{first} * common::kIndexEntrySize;
  const std::size_t bytes = std::size_t{in.chunk_end(first) - first} * common::kIndexEntrySize;
  ChunkEntries entries;
  entries.base = in.base_index.view(at, bytes);
  entries.patched = in.patched_index.view(at, bytes);
  return entries;
}

// Where the pass's records and data go, and what it counts of them.
class PassOutput {
 public:
  PassOutput(std::uint32_t first_block, common::ByteSink& index_out, common::ByteSink& data_out,
             IndexedPatchTotals& totals, IndexedPatchIssues& issues)
      : first_block_(first_block),
        index_out_(index_out),
        data_out_(data_out),
        totals_(totals),
        issues_(issues) {}

  // Writes one block's record and data, and counts it; block is relative to the first block.
  void emit(std::uint32_t block, Fate fate, const common::IndexEntry& patched, common::Bytes data) {
    switch (fate) {
      case Fate::Removal:
        write_removal_record(index_out_, first_block_ + block);
        return;
      case Fate::UnreadablePatched:
        ++issues_.unreadable_patched;
        return;
      case Fate::ChangeUnreadableBase:
        ++issues_.unreadable_base;
        [[fallthrough]];
      case Fate::ChangeSameSized:
        ++totals_.same_sized;
        break;
      case Fate::ChangeDifferentSized:
        ++totals_.different_sized;
        break;
      default:
        return;
    }
    ++totals_.patch_blocks;
    totals_.patch_size += static_cast<std::uint32_t>(patched.length);
    write_change_record(index_out_, patched, first_block_ + block);
    if (!data.empty()) write_data(data);
  }

  // Writes a piece of a changed block's data, for a block whose record emit writes without them.
  void write_data(common::Bytes piece) {
    data_out_.write(piece);
    totals_.byte_sum = common::add_byte_sum(totals_.byte_sum, piece);
  }

 private:
  std::uint32_t first_block_;
  common::ByteSink& index_out_;
  common::ByteSink& data_out_;
  IndexedPatchTotals& totals_;
  IndexedPatchIssues& issues_;
};

// Tells progress the count of blocks handled, once per chunk and last the whole count.
class PassProgress {
 public:
  PassProgress(std::uint32_t block_count, const std::function<void(std::uint32_t)>& progress)
      : block_count_(block_count), progress_(progress) {}

  void report(std::uint32_t done) {
    if (done % kChunkBlocks != 0 && done != block_count_) return;
    reported_ = done;
    if (progress_) progress_(done);
  }
  // The whole count, unless progress heard it already.
  void finish() {
    if (reported_ < block_count_ && progress_) progress_(block_count_);
  }

 private:
  std::uint32_t block_count_;
  const std::function<void(std::uint32_t)>& progress_;
  std::uint32_t reported_ = 0;  // the last count that progress heard
};

class IndexedPass {
 public:
  IndexedPass(const PassInputs& in, PassOutput& out, PassProgress& progress)
      : in_(in), out_(out), progress_(progress) {}

  void run();

 private:
  // The blocks from first on, whose data lie scattered.
  void compare_scattered(std::uint32_t first);

  const PassInputs& in_;
  PassOutput& out_;
  PassProgress& progress_;
  std::vector<Fate> fates_;  // of the scattered blocks, from the first of them
};

}  // namespace tavrinel::patch::indexed
