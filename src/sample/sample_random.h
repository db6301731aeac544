// The seeded random numbers of a sample world, the same on every machine for a seed, and the
// choice of the blocks and entries that change. Private to sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tavrinel::sample {

// splitmix64: small, fast and the same on every machine for a seed.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
  void fill(std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t v = next();
      std::memcpy(p + i, &v, 8);
    }
    for (; i < n; ++i) p[i] = static_cast<std::uint8_t>(next());
  }

 private:
  std::uint64_t state_;
};

// `count` distinct numbers below n (all of them when count >= n), in random order.
std::vector<std::uint32_t> pick(Random& random, std::uint32_t n, std::uint32_t count);

// `count` distinct block numbers below n (all of them when count >= n), gathered in a few
// regions of the map's grid (block b at column b / 512, row b % 512), as a world builder's edits
// are: each region a disc around a random centre, dense enough to show as a patch.
std::vector<std::uint32_t> pick_clustered(Random& random, std::uint32_t n, std::uint32_t count);

}  // namespace tavrinel::sample
