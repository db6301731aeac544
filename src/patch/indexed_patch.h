// The statics and multi generators and the comparison they share: index + data file pairs
// compared entry by entry, giving an index patch file of change and removal records and a
// data patch file with the changed blocks' data.
//   IndexedPatchTotals t; IndexedPatchIssues i;
//   compare_index_entries(base_idx, patched_idx, 0, 4096, base_data, patched_data,
//                         index_sink, data_sink, t, i, [&](std::uint32_t done) { ... });
// (every input a BlockReader: a MemoryBlockReader over bytes, or a FileBlockReader)
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/byte_sink.h"
#include "common/bytes.h"
#include "patch/block_reader.h"
#include "patch/patch_kind.h"

namespace tavrinel::patch {

class GeneratorContext;
struct GeneratorResult;

// Every total wraps modulo 2^32; a removal record changes none of them.
struct IndexedPatchTotals {
  std::uint32_t same_sized = 0;       // equal lengths, patched entry with data, bytes differ
  std::uint32_t different_sized = 0;  // lengths differ, patched entry with data
  std::uint32_t patch_blocks = 0;     // change records
  std::uint32_t patch_size = 0;       // bytes in the data patch file
  std::uint32_t byte_sum = 0;         // every byte written to the data patch file
};

// Blocks whose data could not be taken as their entries describe them.
struct IndexedPatchIssues {
  // Patched entries with data whose range is negative or reaches past the end of the patched
  // data file: they get no record, so that no invented bytes reach the players.
  std::uint32_t unreadable_patched = 0;
  // Blocks of equal length whose patched data could be read but whose base data could not
  // (base lookup -1, or a range outside the base data file): they count as changed.
  std::uint32_t unreadable_base = 0;
};

// How much of the data files a comparison holds at once: the largest view it reads in one
// piece, and the window, the most it holds of a data file when the blocks lie scattered (a view
// of the base data file being compared, later the patched data of the changed blocks being
// written). No view of a data file is longer than the window; a view limit above the window
// is taken as the window. With the defaults a full-size pass stays within 64 MiB whatever the
// files' size.
struct IndexedPatchLimits {
  std::size_t window = std::size_t{32} << 20;
  std::size_t view = std::size_t{1} << 20;
};

// Compares block_count blocks starting at block number first_block. base_index and
// patched_index hold the index entries of those blocks, 12 bytes an entry; an entry that lies
// wholly or in part past the end of its index reads as an entry without data (lookup -1,
// length -1, extra 0). Records go to index_out, the changed blocks' data to data_out, both in
// block order. The data files are read about once, in large pieces, whatever order their blocks
// sit in (see IndexedPatchLimits for the memory this takes). progress hears the count of blocks
// handled, in block order, once per chunk of 2,048 of them, and last block_count.
void compare_index_entries(BlockReader& base_index, BlockReader& patched_index,
                           std::uint32_t first_block, std::uint32_t block_count,
                           BlockReader& base_data, BlockReader& patched_data,
                           common::ByteSink& index_out, common::ByteSink& data_out,
                           IndexedPatchTotals& totals, IndexedPatchIssues& issues,
                           const std::function<void(std::uint32_t)>& progress = {},
                           const IndexedPatchLimits& limits = {});

// The comparison over the generator's files: inputs base index, base data, patched index,
// patched data; outputs index patch file, data patch file. Walks all 393,216 block numbers,
// advancing the gauge once for each, and logs one line for each input file whose blocks it
// could not take as they stand.
IndexedPatchTotals make_indexed_patch(GeneratorContext& context);

// make_statics_patch and make_multi_patch, the generators' work inside their frames, are
// declared with the kinds' table (patch_kind.h).

}  // namespace tavrinel::patch
