#include "patch/map_patch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/byte_sum.h"
#include "common/index_entry.h"
#include "common/le32.h"
#include "patch/generator_frame.h"

namespace tavrinel::patch {
namespace {

// Blocks read per pass of the loop: large reads, fixed storage (about 800 KB a map).
constexpr std::size_t kChunkBlocks = 4096;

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
    bool base_whole = at + kMapBlockSize <= base.size();
    if (base_whole && common::bytes_equal(base.subspan(at, kMapBlockSize), patched_block)) continue;
    write_map_record(out, first_block + static_cast<std::uint32_t>(i), patched_block);
    ++totals.patch_blocks;
  }
}

GeneratorResult make_map_patch(GeneratorContext& context) {
  auto& base = context.input(0);
  auto& patched = context.input(1);
  auto& out = context.output(0);

  std::vector<std::uint8_t> base_buffer(kChunkBlocks * kMapBlockSize);
  std::vector<std::uint8_t> patched_buffer(kChunkBlocks * kMapBlockSize);
  MapTotals totals;
  std::uint64_t base_read = 0;
  std::uint64_t patched_read = 0;
  bool base_short = false;
  bool patched_short = false;

  for (std::uint32_t first = 0; first < common::kBlockCount;) {
    const auto blocks = static_cast<std::uint32_t>(
        std::min<std::size_t>(kChunkBlocks, common::kBlockCount - first));
    const std::size_t want = blocks * kMapBlockSize;
    context.progress(first + blocks);
    std::size_t got_base = base.read(common::MutableBytes(base_buffer).first(want));
    std::size_t got_patched = patched.read(common::MutableBytes(patched_buffer).first(want));
    base_read += got_base;
    patched_read += got_patched;
    if (got_base < want && !base_short) {
      base_short = true;
      context.log(short_map_line("Base", base.path(), base_read));
    }
    if (got_patched < want && !patched_short) {
      patched_short = true;
      context.log(short_map_line("Patched", patched.path(), patched_read));
    }
    compare_map_blocks(common::Bytes(base_buffer).first(got_base),
                       common::Bytes(patched_buffer).first(got_patched), first, out, totals);
    first += blocks;
  }

  return {totals.byte_sum,
          {" MapPatchBlocks : " + std::to_string(totals.patch_blocks),
           " MapPatchSize : " +
               std::to_string(static_cast<std::uint32_t>(totals.patch_blocks * kMapBlockSize))}};
}

}  // namespace tavrinel::patch
