/*
 * Chooses distinct numbers in two ways: evenly over a range, or gathered in discs on the map grid.
 * The clustered choice throws random points at each disc and falls back on the even one for what
 * the discs could not take.
 */
#include "sample/sample_random.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/index_entry.h"

namespace tavrinel::sample {

std::vector<std::uint32_t> pick(Random& random, std::uint32_t n, std::uint32_t count) {
  std::vector<std::uint32_t> all(n);
  std::iota(all.begin(), all.end(), 0u);
  count = std::min(count, n);
  // A shuffle stopped after count places: each place swaps with itself or a later one, so no
  // number comes twice, and n - i stays at least 1.
  for (std::uint32_t i = 0; i < count; ++i) std::swap(all[i], all[i + random.below(n - i)]);
  all.resize(count);
  return all;
}

std::vector<std::uint32_t> pick_clustered(Random& random, std::uint32_t n, std::uint32_t count) {
  constexpr std::uint32_t kRows = common::kMapGridRows;
  count = std::min(count, n);
  const std::uint32_t columns = std::max(1u, (n + kRows - 1) / kRows);
  const std::uint32_t regions = 3 + random.below(4);
  // Regions of about twice the area their blocks need, so that they show as speckled patches.
  const double radius = std::max(2.0, std::sqrt(2.0 * count / regions / 3.14159));
  std::vector<bool> taken(n);
  std::vector<std::uint32_t> chosen;
  chosen.reserve(count);
  for (std::uint32_t region = 0; region < regions && chosen.size() < count; ++region) {
    const double cx = random.below(columns);
    const double cy = random.below(kRows);
    // A running total, with the remainder given to the first region: 10 blocks in 4 regions stop
    // at 4, 6, 8 and 10.
    const std::size_t want = std::min<std::size_t>(
        count, chosen.size() + count / regions + (region == 0 ? count % regions : 0));
    // The limit on tries ends a region whose free blocks have run out.
    for (std::uint32_t tries = 0; chosen.size() < want && tries < 50 * count; ++tries) {
      const double dx = (static_cast<double>(random.below(2001)) / 1000.0 - 1.0) * radius;
      const double dy = (static_cast<double>(random.below(2001)) / 1000.0 - 1.0) * radius;
      if (dx * dx + dy * dy > radius * radius) continue;
      const auto col = static_cast<std::int64_t>(std::lround(cx + dx));
      const auto row = static_cast<std::int64_t>(std::lround(cy + dy));
      if (col < 0 || row < 0 || col >= columns || row >= kRows) continue;
      const auto b = static_cast<std::uint32_t>(col * kRows + row);
      // The last column may be only partly filled, so a point inside the grid can still lie past
      // n.
      if (b >= n || taken[b]) continue;
      taken[b] = true;
      chosen.push_back(b);
    }
  }
  // Regions that could not hold their share (at the grid's edge) leave the rest to chance.
  for (std::uint32_t b : pick(random, n, n)) {
    if (chosen.size() >= count) break;
    if (!taken[b]) {
      taken[b] = true;
      chosen.push_back(b);
    }
  }
  return chosen;
}

}  // namespace tavrinel::sample
