// Where the patch set changes the world: a flag per block number for the blocks that the map
// patch rewrites and those that the statics patch changes or removes, laid out on the map's
// grid of 768 columns by 512 rows (block n at column n / 512, row n % 512).
//   ChangeMap changes = read_change_map("Sample_map0.pch", "Sample_staidx0.pch");
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/index_entry.h"

namespace tavrinel::check {

inline constexpr std::uint32_t kGridColumns = common::kMapGridColumns;
inline constexpr std::uint32_t kGridRows = common::kMapGridRows;

inline constexpr std::uint8_t kMapChanged = 1;
inline constexpr std::uint8_t kStaticsChanged = 2;

struct ChangeMap {
  std::vector<std::uint8_t> flags = std::vector<std::uint8_t>(common::kBlockCount);  // by block
};

struct ChangeCounts {
  std::uint32_t map_only = 0;
  std::uint32_t statics_only = 0;
  std::uint32_t both = 0;
};

// Marks the blocks of the map patch file's records and of the statics index patch file's change
// and removal records, read through their record readers; records from a malformed one on
// (a partial record, a block number out of order or past 393,215) mark nothing. An empty path
// marks nothing. Throws common::FileError.
ChangeMap read_change_map(const std::string& map_patch, const std::string& statics_index_patch);

ChangeCounts count_changes(const ChangeMap& changes);

// The block's place on the grid.
inline std::uint32_t grid_column(std::uint32_t block) { return block / kGridRows; }
inline std::uint32_t grid_row(std::uint32_t block) { return block % kGridRows; }

}  // namespace tavrinel::check
