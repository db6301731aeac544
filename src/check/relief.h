// The patched map drawn as a shaded relief of its cell heights, with the changed blocks of a
// ChangeMap laid over it, into an RGB buffer: scale pixels per block side (1: one pixel per
// block, 768 x 512; 8: one pixel per cell, 6144 x 4096).
//   HeightGrid heights = read_heights(map_file, 8);
//   RgbImage picture = render_relief(heights, changes);
#pragma once

#include <cstdint>
#include <vector>

#include "check/change_map.h"
#include "common/bytes.h"
#include "common/file.h"

namespace tavrinel::check {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The overlay colours, and the colour of blocks that the map file does not hold.
inline constexpr Rgb kMapChangeColour{255, 40, 40};
inline constexpr Rgb kStaticsChangeColour{0, 200, 255};
inline constexpr Rgb kBothChangeColour{255, 230, 0};
inline constexpr Rgb kNoBlockColour{0, 0, 0};

// Heights below this are drawn as water.
inline constexpr int kWaterLevel = -5;

struct RgbImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // 3 bytes a pixel, row by row, top row first
  Rgb at(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* p = pixels.data() + (std::size_t{y} * width + x) * 3;
    return {p[0], p[1], p[2]};
  }
};

// Whether scale is one that render_relief takes: 1, 2, 4 or 8.
bool valid_scale(unsigned scale);

// The map's heights at scale pixels per block side: each pixel holds the sum of the heights of
// the cells it covers, or kNoHeight where the map does not hold the block whole.
struct HeightGrid {
  static constexpr std::int16_t kNoHeight = INT16_MIN;
  unsigned scale = 1;
  std::uint32_t width = 0, height = 0;
  std::vector<std::int16_t> sums;

  explicit HeightGrid(unsigned pixels_per_block = 1);
  // Takes one 196-byte map block: a 4-byte header, then 64 cells of a 16-bit tile number and a
  // signed 8-bit height, 8 x 8 cells row by row.
  void add_block(std::uint32_t block, common::Bytes bytes);
};

// Reads the first 393,216 blocks of a map file in chunks.
HeightGrid read_heights(common::InputFile& map, unsigned scale);

// The shaded relief, lit from the north-west, coloured by height, with each changed block
// painted in its overlay colour (at scale 1) or tinted with it (at larger scales, where the
// cells stay visible beneath).
RgbImage render_relief(const HeightGrid& heights, const ChangeMap& changes);

// The colour of a changed block's pixel over relief at the given scale.
Rgb overlay_colour(Rgb relief, std::uint8_t flags, unsigned scale);

}  // namespace tavrinel::check
