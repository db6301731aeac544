/*
 * Walks the base and patched maps side by side in chunks and writes a record for each whole
 * patched block that the base does not match. make_map_patch drives the two readers, logs short
 * files and carries one MapTotals through the walk; compare_map_blocks adds each chunk's share to
 * it. The totals then become the result's byte sum and text lines.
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
#include "patch/client_files.h"
#include "patch/generator_frame.h"

namespace tavrinel::patch {
namespace {

// The division rounds down, so a block cut off by the file's end counts as lacking: 500 bytes hold
// blocks 0 and 1 whole and give block 2.
std::string short_map_line(std::string_view role, const std::string& path, std::uint64_t bytes) {
  return std::string(role) + " map " + path + " is short: it lacks block " +
         std::to_string(bytes / kMapBlockSize) + " and every block after it";
}

}  // namespace

void compare_map_blocks(common::Bytes base, common::Bytes patched, std::uint32_t first_block,
                        common::ByteSink& out, MapTotals& totals) {
  totals.byte_sum = common::add_byte_sum(totals.byte_sum, patched);
  const std::size_t whole_blocks = patched.size() / kMapBlockSize;
  for (std::size_t i = 0; i < whole_blocks; ++i) {
    const std::size_t at = i * kMapBlockSize;
    auto patched_block = patched.subspan(at, kMapBlockSize);
    // Tested first because subspan must stay inside the base. With 300 base and 392 patched bytes,
    // block 1 ends at 392 and is written uncompared.
    bool base_whole = at + kMapBlockSize <= base.size();
    if (base_whole && common::bytes_equal(base.subspan(at, kMapBlockSize), patched_block)) continue;
    write_map_record(out, first_block + static_cast<std::uint32_t>(i), patched_block);
    ++totals.patch_blocks;
  }
}

GeneratorResult make_map_patch(GeneratorContext& context) {
  MapChunkReader base(context.input(0));
  MapChunkReader patched(context.input(1));
  auto& out = context.output(0);

  MapTotals totals;
  bool base_short = false;
  bool patched_short = false;
  while (base.next() && patched.next()) {
    const std::uint32_t first = base.first_block();
    const std::uint32_t blocks = base.blocks();
    const std::size_t want = std::size_t{blocks} * kMapBlockSize;
    context.progress(first + blocks);
    if (base.chunk().size() < want && !base_short) {
      base_short = true;
      context.log(short_map_line("Base", base.path(), base.bytes_read()));
    }
    if (patched.chunk().size() < want && !patched_short) {
      patched_short = true;
      context.log(short_map_line("Patched", patched.path(), patched.bytes_read()));
    }
    compare_map_blocks(base.chunk(), patched.chunk(), first, out, totals);
  }

  // The size leaves out the 4-byte block numbers: 3 records give 588, though they fill 600 bytes
  // of the patch file.
  return {totals.byte_sum,
          {" MapPatchBlocks : " + std::to_string(totals.patch_blocks),
           " MapPatchSize : " +
               std::to_string(static_cast<std::uint32_t>(totals.patch_blocks * kMapBlockSize))}};
}

}  // namespace tavrinel::patch
