// The indexed comparison's reading of a chunk whose data lie close together in each data file:
// one view a side serves the whole chunk, which is compared and written at once.
//   ChunkInPlace in_place(in, out);
//   for (first = 0; first < in.block_count && in_place.compare(first); first += kChunkBlocks) {}
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "patch/indexed_pass.h"

namespace tavrinel::patch::indexed {

class ChunkInPlace {
 public:
  ChunkInPlace(const PassInputs& in, PassOutput& out) : in_(in), out_(out) {}

  // Compares and writes the chunk at first when its data lie close together in each data file;
  // returns false, having changed nothing, when they do not.
  //
  // One walk over the entries sorts the blocks: most have no data on either side or data of one
  // length on both, in a mix that a jump on each would keep mispredicting, so those two are
  // told apart by arithmetic alone. Blocks to compare whose data follow each other in both files,
  // as the blocks of files written in block order do, form a run that is compared as one range;
  // only a run that differs, or that a view does not hold whole, is gone through block by block.
  // Any other block (a change, a removal, unreadable data) ends the run and is kept aside, and
  // the runs and those blocks are then settled in block order.
  bool compare(std::uint32_t first);

 private:
  // A run of blocks to compare whose data follow each other on both sides.
  struct Run {
    std::uint32_t from = 0;  // blocks [from, to) of the chunk; some may have no data
    std::uint32_t to = 0;
    std::uint64_t base = 0;  // where the run's data start in each data file
    std::uint64_t patched = 0;
    std::uint64_t length = 0;
  };
  // A block that is neither compared nor without data on both sides.
  struct Other {
    std::uint32_t block;
    Fate fate;
  };
  // The stretch of a data file that some of the chunk's data lie in, and how many bytes they are.
  struct DataSpan {
    std::uint64_t low = UINT64_MAX;
    std::uint64_t high = 0;
    std::uint64_t bytes = 0;
    void add(std::uint64_t at, std::uint64_t length);
  };
  // A view of one data file over a DataSpan, and where it starts in the file.
  struct SpanView {
    common::Bytes bytes;
    std::uint64_t low = 0;
    // The entry's data in the view; nullopt when the view does not hold them all.
    std::optional<common::Bytes> of(const common::IndexEntry& e) const;
  };

  // The walk over the chunk's count entries that fills runs_ and others_; adds the patched data
  // of the other blocks that are changes to others_patched.
  void sort_blocks(std::uint32_t count, DataSpan& others_patched);
  bool close_together(const DataSpan& span) const;
  static SpanView view_of(BlockReader& data, const DataSpan& span);
  // Settles the runs and the other blocks in block order, comparing what their entries leave to
  // the data, and writes their records.
  void settle_all();

  const PassInputs& in_;
  PassOutput& out_;
  std::uint32_t first_ = 0;  // the chunk's first block
  ChunkEntries entries_;
  SpanView base_;
  SpanView patched_;
  std::vector<Run> runs_;
  std::vector<Other> others_;
};

}  // namespace tavrinel::patch::indexed
