// The map of a sample world: heights from smooth noise (sea at a flat water line, plains,
// hills), tiles by height, and a world builder's edits of a block. Private to sample.
#pragma once

#include <algorithm>
#include <cstdint>

#include "sample/sample_random.h"

namespace tavrinel::sample {

// Smooth value noise over the map's cells: a few octaves of a seeded lattice, eased between its
// points, in about -1 to 1.
class Terrain {
 public:
  explicit Terrain(std::uint64_t seed) : seed_(seed) {}

  // The height of the cell at (x, y) of the 6144 x 4096 cell grid: deep water levelled off at
  // the water line, low plains, hills and a few mountains.
  int height(std::uint32_t x, std::uint32_t y) const {
    double n = 0;
    double amplitude = 1;
    for (std::uint32_t wavelength = 512; wavelength >= 16; wavelength /= 2, amplitude *= 0.5) {
      n += amplitude * octave(x, y, wavelength);
    }
    double h = n * 70.0 + 4.0;
    if (h < kWaterLine) return static_cast<int>(kWaterLine);  // the flat sea
    if (h < 20)
      h = h * 0.35;  // plains
    else
      h = 7 + (h - 20) * 1.6;  // hills rise steeper
    return static_cast<int>(std::clamp(h, -127.0, 127.0));
  }

  static constexpr double kWaterLine = -10;

 private:
  double lattice(std::uint32_t i, std::uint32_t j, std::uint32_t wavelength) const {
    std::uint64_t h =
        seed_ ^ (std::uint64_t{i} * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t{j} << 32) ^ wavelength;
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    h ^= h >> 31;
    return static_cast<double>(h >> 11) / static_cast<double>(1ull << 53) * 2.0 - 1.0;
  }
  double octave(std::uint32_t x, std::uint32_t y, std::uint32_t wavelength) const {
    const std::uint32_t i = x / wavelength;
    const std::uint32_t j = y / wavelength;
    auto ease = [](double t) { return t * t * (3 - 2 * t); };
    const double tx = ease(static_cast<double>(x % wavelength) / wavelength);
    const double ty = ease(static_cast<double>(y % wavelength) / wavelength);
    const double top = lattice(i, j, wavelength) * (1 - tx) + lattice(i + 1, j, wavelength) * tx;
    const double bottom =
        lattice(i, j + 1, wavelength) * (1 - tx) + lattice(i + 1, j + 1, wavelength) * tx;
    return top * (1 - ty) + bottom * ty;
  }

  std::uint64_t seed_;
};

// Block n of the map: a random 4-byte header, then its 64 cells, row by row.
void draw_block(const Terrain& terrain, Random& random, std::uint32_t n, std::uint8_t* block);

// A world builder's edit of a block: a few cells raised or dug out and given another tile.
void edit_block(Random& random, std::uint8_t* block);

}  // namespace tavrinel::sample
