/*
 * Walks two copies of the map in parallel and turns the blocks that differ into patch records.
 * make_map_patch drives both readers in steps, hands each pair of chunks to compare_map_blocks,
 * and builds its result from the MapTotals that those calls add to. The two readers must advance
 * together, since the base reader's position gives the block number for both.
 */
#include "patch/map_patch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/byte_sum.h"
#include "common/index_entry.h"
#include "common/le32.h"
#include "common/read_size.h"
#include "patch/client_files.h"
#include "patch/generator_frame.h"

namespace tavrinel::patch {
namespace {

// Integer division names the first block that is not whole: 500 bytes hold two blocks (392 bytes),
// so the line says block 2.
std::string short_map_line(std::string_view role, const std::string& path, std::uint64_t bytes) {
  return std::string(role) + " map " + path + " is short: it lacks block " +
         std::to_string(bytes / kMapBlockSize) + " and every block after it";
}

}  // namespace

void compare_map_blocks(common::Bytes base, common::Bytes patched, std::uint32_t first_block,
                        common::ByteSink& out, MapTotals& totals) {
  // Summed before any comparison, so equal blocks and a cut-off last block count too.
  totals.byte_sum = common::add_byte_sum(totals.byte_sum, patched);
  // Changed blocks are few: a group of blocks is compared at once, block by block only when
  // it differs.
  constexpr std::size_t kGroupBlocks = 16;
  const std::size_t whole_blocks = patched.size() / kMapBlockSize;
  for (std::size_t i = 0; i < whole_blocks;) {
    const std::size_t group_end = std::min(i + kGroupBlocks, whole_blocks);
    const std::size_t from = i * kMapBlockSize;
    const std::size_t bytes = group_end * kMapBlockSize - from;
    // The base must hold the whole group for this shortcut; otherwise the loop below decides block
    // by block and writes those the base lacks.
    if (from + bytes <= base.size() &&
        common::bytes_equal(base.subspan(from, bytes), patched.subspan(from, bytes))) {
      i = group_end;
      continue;
    }
    // Advances the outer loop's own i, which therefore resumes at group_end.
    for (; i < group_end; ++i) {
      const std::size_t at = i * kMapBlockSize;
      auto patched_block = patched.subspan(at, kMapBlockSize);
      const bool base_whole = at + kMapBlockSize <= base.size();
      if (base_whole && common::bytes_equal(base.subspan(at, kMapBlockSize), patched_block)) {
        continue;
      }
      write_map_record(out, first_block + static_cast<std::uint32_t>(i), patched_block);
      ++totals.patch_blocks;
    }
  }
}

GeneratorResult make_map_patch(GeneratorContext& context) {
  // Small reads that the cache holds, taken kMapChunkBlocks blocks to a step: the progress and
  // the lines on a short map come once a step, as they did when a step was one read.
  const std::uint32_t read_blocks = map_read_blocks(common::read_size_for(2));
  MapChunkReader base(context.input(0), read_blocks);
  MapChunkReader patched(context.input(1), read_blocks);
  auto& out = context.output(0);

  MapTotals totals;
  bool base_short = false;
  bool patched_short = false;
  static_assert(common::kBlockCount % kMapChunkBlocks == 0);
  for (std::uint32_t step = 0; step < common::kBlockCount; step += kMapChunkBlocks) {
    context.progress(step + kMapChunkBlocks);
    bool base_ends = false;
    bool patched_ends = false;
    // read_blocks has to divide kMapChunkBlocks, or the reads would cover less than the step.
    for (std::uint32_t n = 0; n < kMapChunkBlocks / read_blocks; ++n) {
      base.next();
      patched.next();
      const std::size_t want = std::size_t{base.blocks()} * kMapBlockSize;
      base_ends = base_ends || base.chunk().size() < want;
      patched_ends = patched_ends || patched.chunk().size() < want;
      compare_map_blocks(base.chunk(), patched.chunk(), base.first_block(), out, totals);
    }
    if (base_ends && !base_short) {
      base_short = true;
      context.log(short_map_line("Base", base.path(), base.bytes_read()));
    }
    if (patched_ends && !patched_short) {
      patched_short = true;
      context.log(short_map_line("Patched", patched.path(), patched.bytes_read()));
    }
  }

  // The size counts block bytes without the 4-byte block numbers: 10 records give 1960, though
  // they take 2000 bytes as records.
  return {totals.byte_sum,
          {" MapPatchBlocks : " + std::to_string(totals.patch_blocks),
           " MapPatchSize : " +
               std::to_string(static_cast<std::uint32_t>(totals.patch_blocks * kMapBlockSize))}};
}

}  // namespace tavrinel::patch
