#include "patch/verdata_walk.h"

#include <cstdint>

#include "common/bytes.h"

namespace tavrinel::patch {
namespace {

// Base entries a sweep looks ahead of its place for the numbers of a patched entry: new and
// dropped entries shift the two tables against each other by a few places.
constexpr std::uint32_t kLookAhead = 4;

}  // namespace

bool sweep_in_order(const VerdataTable& base, const VerdataTable& patched, StepReport& report,
                    Sweep& sweep) {
  // The steps are those of the search: the base entries first, then the patched ones. The walk
  // has no work of its own on the base entries, so their steps are told at once.
  for (std::uint64_t first = 0; first < base.held(); first += kEntriesPerStep) report(first);
  const std::size_t most_open = patched.held() / 8 + 64;
  std::uint32_t place = 0;  // the base entry after the last one that matched numbers
  for (std::uint32_t k = 0; k < patched.held(); ++k) {
    if (k % kEntriesPerStep == 0) report(base.held() + std::uint64_t{k});
    const VerdataEntry e = patched.entry(k);
    if (!patched.inside(e)) {
      ++sweep.outside;
      continue;
    }
    bool settled = false;
    const std::uint32_t end = base.held() - place < kLookAhead ? base.held() : place + kLookAhead;
    for (std::uint32_t j = place; j < end; ++j) {
      const VerdataEntry b = base.entry(j);
      if (!same_numbers(b, e)) continue;
      settled = base.inside(b) && common::bytes_equal(base.data(b), patched.data(e));
      place = j + 1;
      break;
    }
    if (settled) {
      ++sweep.same;
    } else {
      sweep.open.push_back(k);
      if (sweep.open.size() > most_open) return false;
    }
  }
  return true;
}

}  // namespace tavrinel::patch
