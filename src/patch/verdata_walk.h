// The forward walk over a base and a patched verdata table that keep one order, and the settling
// of the entries it leaves open in one pass over the base table.
//   Sweep sweep;
//   if (sweep_in_order(base, patched, report, sweep))
//     settle_open(base, patched, sweep.open, base_outside, [&](const VerdataEntry& e, bool same)
//     {});
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "patch/client_files.h"
#include "patch/patch_records.h"
#include "patch/verdata_index.h"

namespace tavrinel::patch {

// What a sweep in file order found: the patched entries it found equal to a base entry, those
// outside their file, and the positions of those it left open, in patched order.
struct Sweep {
  std::uint32_t same = 0;
  std::uint32_t outside = 0;
  std::vector<std::uint32_t> open;
};

// A base and a patched file made from each other keep their entries in the same order, with
// changes, additions and removals between them. The sweep walks both tables in that order and
// compares each patched entry with the first of the next few base entries that shares its
// numbers, so that every access runs forward through both files. An entry found equal is
// settled; any other is left open for a search through the whole base file. Gives up, with
// false, once more than an eighth of the patched entries is open: the files do not keep one
// order, and the search by numbers serves them better.
bool sweep_in_order(const VerdataTable& base, const VerdataTable& patched, StepReport& report,
                    Sweep& sweep);

// Settles the entries a sweep left open: a patched entry is the same when some base entry equals
// it. One forward walk through the base table offers each base entry to an index of the open
// entries by content, hashing the data only of base entries whose numbers some open entry has.
// Counts the base entries outside their file on the way. found(position, same) hears of each
// open entry in patched order.
template <class Found>
void settle_open(const VerdataTable& base, const VerdataTable& patched,
                 std::span<const std::uint32_t> open, std::uint32_t& base_outside,
                 const Found& found) {
  if (open.empty()) {
    for (std::uint32_t j = 0; j < base.held(); ++j) base_outside += !base.inside(base.entry(j));
    return;
  }
  std::vector<std::size_t> open_slots;
  const ContentIndex content(patched, open, open_slots);
  // The numbers of the open entries, as a filter: a hash of each in an open-addressing set.
  std::size_t filter_size = 16;
  while (filter_size < open.size() * 2) filter_size *= 2;
  std::vector<std::uint64_t> filter(filter_size, 0);
  const auto filter_slot = [&](std::uint64_t h) {
    std::size_t s = h & (filter_size - 1);
    while (filter[s] != 0 && filter[s] != h) s = (s + 1) & (filter_size - 1);
    return s;
  };
  const auto filter_key = [](const VerdataEntry& e) { return key_hash(e) | 1; };
  for (const std::uint32_t k : open) {
    const std::uint64_t h = filter_key(patched.entry(k));
    filter[filter_slot(h)] = h;
  }
  std::vector<bool> equalled(content.size(), false);
  for (std::uint32_t j = 0; j < base.held(); ++j) {
    const VerdataEntry b = base.entry(j);
    if (!base.inside(b)) {
      ++base_outside;
      continue;
    }
    const std::uint64_t h = filter_key(b);
    if (filter[filter_slot(h)] != h) continue;
    const std::size_t s = content.slot_of(b, base.data(b));
    if (s != ContentIndex::kNone) equalled[s] = true;
  }
  for (std::size_t i = 0; i < open.size(); ++i)
    found(patched.entry(open[i]), equalled[open_slots[i]]);
}

}  // namespace tavrinel::patch
