/*
 * Turns a Terrain's heights into the bytes of a map block and alters finished blocks. draw_block
 * stores each cell's height with the tile picked from it; edit_block reads those bytes back, so it
 * needs a drawn block. Cells follow a 4-byte header, 3 bytes each: the tile, low byte first, then
 * the signed height.
 */
#include "sample/terrain.h"

#include <cstddef>

#include "common/index_entry.h"

namespace tavrinel::sample {
namespace {

// The tile of a cell by its height: water, sand, grass, forest floor, rock, snow.
std::uint16_t tile_for(int height) {
  if (height <= Terrain::kWaterLine) return 0x00A8;
  if (height < -4) return 0x0016;
  if (height < 8) return 0x0003;
  if (height < 30) return 0x00C4;
  if (height < 70) return 0x00DC;
  return 0x011A;
}

constexpr std::size_t kCellsPerSide = 8;

}  // namespace

void draw_block(const Terrain& terrain, Random& random, std::uint32_t n, std::uint8_t* block) {
  random.fill(block, 4);
  // Blocks run down one column before the next begins: with 512 rows, block 513 starts at cell (8,
  // 8).
  const std::uint32_t x0 = n / common::kMapGridRows * kCellsPerSide;
  const std::uint32_t y0 = n % common::kMapGridRows * kCellsPerSide;
  for (std::size_t c = 0; c < kCellsPerSide * kCellsPerSide; ++c) {
    const int h = terrain.height(x0 + static_cast<std::uint32_t>(c % kCellsPerSide),
                                 y0 + static_cast<std::uint32_t>(c / kCellsPerSide));
    std::uint8_t* cell = block + 4 + 3 * c;
    const std::uint16_t tile = tile_for(h);
    cell[0] = static_cast<std::uint8_t>(tile);
    cell[1] = static_cast<std::uint8_t>(tile >> 8);
    cell[2] = static_cast<std::uint8_t>(static_cast<std::int8_t>(h));
  }
}

void edit_block(Random& random, std::uint8_t* block) {
  const std::uint32_t cells = 1 + random.below(8);
  for (std::uint32_t i = 0; i < cells; ++i) {
    std::uint8_t* cell =
        block + 4 + static_cast<size_t>(3 * random.below(kCellsPerSide * kCellsPerSide));
    const int delta = static_cast<int>(3 + random.below(10)) * (random.below(2) == 0 ? 1 : -1);
    // The cast restores the sign, as a stored 0xF6 means -10 and not 246; the clamp keeps the sum
    // within a signed byte.
    const int height = std::clamp(static_cast<std::int8_t>(cell[2]) + delta, -127, 127);
    cell[2] = static_cast<std::uint8_t>(static_cast<std::int8_t>(height));
    cell[0] ^= static_cast<std::uint8_t>(1 + random.below(255));  // never the same tile
  }
}

}  // namespace tavrinel::sample
