/*
 * Draws a map as a shaded picture in two steps. read_heights passes whole map blocks to
 * HeightGrid::add_block, which stores one height sum per pixel; render_relief then turns the sums
 * into mean heights, derives slope, light and colour from neighbouring pixels, and lays the change
 * colours on top. Pixels are stored row by row while blocks are numbered column by column, so both
 * steps convert between the two orders. Grid entries start as kNoHeight, and blocks that are never
 * added keep it and get their own colour.
 */
#include "check/relief.h"

#include <algorithm>
#include <cmath>

#include "patch/client_files.h"
#include "patch/map_patch.h"

namespace tavrinel::check {
namespace {

constexpr std::uint32_t kCellsPerSide = 8;

struct Stop {
  float height;
  float r, g, b;
};

// Land colours from the shore up to the peaks.
constexpr Stop kLand[] = {
    {-5, 194, 178, 128}, {2, 104, 150, 72},  {25, 70, 120, 55},
    {50, 140, 120, 80},  {80, 120, 105, 95}, {110, 235, 235, 240},
};

// Blends linearly between the two stops around h; heights beyond either end take the end stop's
// colour. For 37.5, halfway between the stops at 25 and 50, t is 0.5 and the result is (105, 120,
// 67.5).
void land_colour(float h, float rgb[3]) {
  const Stop* hi = std::find_if(std::begin(kLand), std::end(kLand),
                                [h](const Stop& s) { return s.height >= h; });
  // Handling both ends here keeps hi - 1 inside the table below and never reads through the end
  // pointer.
  if (hi == std::begin(kLand) || hi == std::end(kLand)) {
    const Stop& s = hi == std::end(kLand) ? kLand[std::size(kLand) - 1] : kLand[0];
    rgb[0] = s.r, rgb[1] = s.g, rgb[2] = s.b;
    return;
  }
  const Stop* lo = hi - 1;
  const float t = (h - lo->height) / (hi->height - lo->height);
  rgb[0] = lo->r + t * (hi->r - lo->r);
  rgb[1] = lo->g + t * (hi->g - lo->g);
  rgb[2] = lo->b + t * (hi->b - lo->b);
}

// Lighting can lift a channel above 255 (235 * 1.6 = 376), so the value is clamped before it is
// narrowed.
std::uint8_t to_byte(float v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
}

}  // namespace

// These are the divisors of the 8 cells on a block side, so each pixel covers a whole number of
// cells. A scale of 3 would give 8 / 3 = 2 cells per pixel and miss the last two rows and columns.
bool valid_scale(unsigned scale) { return scale == 1 || scale == 2 || scale == 4 || scale == 8; }

// sums is sized from width and height, which works because they are declared before it.
HeightGrid::HeightGrid(unsigned pixels_per_block)
    : scale(pixels_per_block),
      width(kGridColumns * pixels_per_block),
      height(kGridRows * pixels_per_block),
      sums(std::size_t{width} * height, kNoHeight) {}

void HeightGrid::add_block(std::uint32_t block, common::Bytes bytes) {
  const std::uint32_t x0 = grid_column(block) * scale;
  const std::uint32_t y0 = grid_row(block) * scale;
  const std::uint32_t cells = kCellsPerSide / scale;  // cells per pixel side
  for (std::uint32_t py = 0; py < scale; ++py) {
    for (std::uint32_t px = 0; px < scale; ++px) {
      // At scale 1 a pixel sums 64 cells, from -8192 to 8128, so the total fits 16 bits and cannot
      // be mistaken for kNoHeight.
      int sum = 0;
      for (std::uint32_t cy = py * cells; cy < (py + 1) * cells; ++cy) {
        for (std::uint32_t cx = px * cells; cx < (px + 1) * cells; ++cx) {
          // The height is the third byte of a cell: cx 1, cy 2 is cell 17, at offset 4 + 51 + 2 =
          // 57. The cast restores the sign, so 0xFB counts as -5.
          sum += static_cast<std::int8_t>(bytes[4 + (cy * kCellsPerSide + cx) * 3 + 2]);
        }
      }
      sums[std::size_t{y0 + py} * width + x0 + px] = static_cast<std::int16_t>(sum);
    }
  }
}

HeightGrid read_heights(common::InputFile& map, unsigned scale) {
  using patch::kMapBlockSize;
  HeightGrid grid(scale);
  patch::MapChunkReader chunks(map);
  while (chunks.next()) {
    const common::Bytes chunk = chunks.chunk();
    // A block cut off by the end of the chunk is not added and stays kNoHeight.
    for (std::size_t i = 0; (i + 1) * kMapBlockSize <= chunk.size(); ++i) {
      grid.add_block(chunks.first_block() + static_cast<std::uint32_t>(i),
                     chunk.subspan(i * kMapBlockSize, kMapBlockSize));
    }
    // Fewer bytes than the announced blocks need means that the map has ended.
    if (chunk.size() < std::size_t{chunks.blocks()} * kMapBlockSize) break;
  }
  return grid;
}

// Any flags other than map or both fall through to the statics colour, so callers must ask only
// for blocks with a flag set.
Rgb overlay_colour(Rgb relief, std::uint8_t flags, unsigned scale) {
  const Rgb overlay = flags == (kMapChanged | kStaticsChanged) ? kBothChangeColour
                      : flags == kMapChanged                   ? kMapChangeColour
                                                               : kStaticsChangeColour;
  if (scale == 1) return overlay;
  // Two parts overlay, one part relief: the hue of the change, the shape of the land.
  auto mix = [](std::uint8_t o, std::uint8_t r) {
    // The sum is formed in int and cannot overflow a byte; 255 over 100 gives 610 / 3 = 203.
    return static_cast<std::uint8_t>((2 * o + r) / 3);
  };
  return {mix(overlay.r, relief.r), mix(overlay.g, relief.g), mix(overlay.b, relief.b)};
}

RgbImage render_relief(const HeightGrid& heights, const ChangeMap& changes) {
  RgbImage image{heights.width, heights.height,
                 std::vector<std::uint8_t>(std::size_t{heights.width} * heights.height * 3)};
  const float cells = static_cast<float>(kCellsPerSide) / static_cast<float>(heights.scale);
  // Sums become mean heights through the number of cells in a pixel: 16 at scale 2, where a pixel
  // is 4 cells wide.
  const float per_pixel = cells * cells;
  // The distance between two pixel centres, in cells; height units are drawn as steep as cells
  // are wide, so that hills show at every scale.
  const float run = 2.0f * cells;
  // The light vector has length 1 (0.25 + 0.25 + 0.5), so the shading need not divide by its
  // length.
  const float lx = -0.5f;
  const float ly = -0.5f;
  const float lz = 0.7071f;  // light from the north-west, 45 degrees up
  const std::uint32_t w = heights.width;
  const std::uint32_t h = heights.height;

  // A neighbour without a height takes the centre's height as fallback, so missing blocks raise no
  // false cliffs.
  auto height_at = [&](std::uint32_t x, std::uint32_t y, float fallback) {
    const std::int16_t s = heights.sums[std::size_t{y} * w + x];
    return s == HeightGrid::kNoHeight ? fallback : static_cast<float>(s) / per_pixel;
  };

  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = image.pixels.data() + (std::size_t{y} * w + x) * 3;
      const std::int16_t s = heights.sums[std::size_t{y} * w + x];
      // At scale 2, pixel (5, 3) lies in column 2, row 1: block 2 * 512 + 1 = 1025.
      const std::uint32_t block = (x / heights.scale) * kGridRows + y / heights.scale;
      const std::uint8_t flags = changes.flags[block];
      if (s == HeightGrid::kNoHeight) {
        const Rgb c =
            flags != 0 ? overlay_colour(kNoBlockColour, flags, heights.scale) : kNoBlockColour;
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
        continue;
      }
      const float e = static_cast<float>(s) / per_pixel;
      // Central difference over both neighbours. At the picture's border the pixel stands in for
      // the missing one, and the x > 0 test keeps the unsigned index from wrapping.
      const float dx =
          (height_at(std::min(x + 1, w - 1), y, e) - height_at(x > 0 ? x - 1 : 0, y, e)) / run;
      const float dy =
          (height_at(x, std::min(y + 1, h - 1), e) - height_at(x, y > 0 ? y - 1 : 0, e)) / run;
      // Lambert shading of the surface normal (-dx, -dy, 1), relative to flat ground.
      const float shade = (-dx * lx - dy * ly + lz) / (std::sqrt(dx * dx + dy * dy + 1.0f) * lz);
      float rgb[3];
      if (e < static_cast<float>(kWaterLevel)) {
        // Water darkens with depth until 60 units below the water level: a height of -35 gives
        // 0.5, one of -65 or less gives 1.
        const float depth = std::min(1.0f, (static_cast<float>(kWaterLevel) - e) / 60.0f);
        rgb[0] = 40 - 25 * depth, rgb[1] = 95 - 50 * depth, rgb[2] = 170 - 60 * depth;
      } else {
        land_colour(e, rgb);
      }
      // Water is drawn flat; on land the limits keep steep slopes from going black or burning out.
      const float lit = e < static_cast<float>(kWaterLevel) ? 1.0f : std::clamp(shade, 0.25f, 1.6f);
      Rgb c{to_byte(rgb[0] * lit), to_byte(rgb[1] * lit), to_byte(rgb[2] * lit)};
      if (flags != 0) c = overlay_colour(c, flags, heights.scale);
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
  }
  return image;
}

}  // namespace tavrinel::check
