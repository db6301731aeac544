// The map generator: compares the base and patched map block by block (196 bytes a block,
// 393,216 blocks) and writes each differing patched block, after its block number, to the
// map patch file.
//   MapTotals t; compare_map_blocks(base_bytes, patched_bytes, /*first_block=*/0, sink, t);
#pragma once

#include <cstdint>

#include "common/byte_sink.h"
#include "common/bytes.h"
#include "patch/patch_kind.h"
#include "patch/patch_records.h"

namespace tavrinel::patch {

class GeneratorContext;
struct GeneratorResult;

struct MapTotals {
  std::uint32_t patch_blocks = 0;  // records written
  std::uint32_t byte_sum = 0;      // every byte read from the patched map
};

// Compares a stretch of blocks that starts at block number first_block. base and patched hold
// the bytes read for those blocks; either may end early where its file ended. Every patched byte
// is summed. A whole patched block is written when it differs from the base block or when the
// base block is not whole; a patched block that is not whole is never written.
void compare_map_blocks(common::Bytes base, common::Bytes patched, std::uint32_t first_block,
                        common::ByteSink& out, MapTotals& totals);

// make_map_patch, the map generator's work inside its frame, is declared with the kinds' table
// (patch_kind.h).

}  // namespace tavrinel::patch
