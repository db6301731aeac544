// The comparison of every patched verdata entry with the base entries that share its numbers,
// through an index of the whole base file: batched probes that overlap their memory accesses,
// and the search by content where too many base entries share their numbers.
//   compare_by_search(base_table, patched_table, report, issues,
//                     [&](const VerdataEntry& e, common::Bytes data, bool same) { ... });
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/bytes.h"
#include "patch/client_files.h"
#include "patch/patch_records.h"
#include "patch/verdata_index.h"
#include "patch/verdata_patch.h"

namespace tavrinel::patch {

// What the comparison found of a patched entry.
enum Mark { kDifferent, kSame, kOutside };

// Finds for each patched entry in turn whether a base entry equals it, and tells found (the
// entry, its mark). The entries go in batches through steps, each of which asks the memory for
// what the next one reads (slot, base entry, base data), so that the random accesses into the
// index and the base file overlap instead of waiting one after the other. report hears of each
// batch's first position.
template <class Report, class Found>
void match_by_numbers(const NumbersIndex& numbers, const VerdataTable& base_table,
                      const VerdataTable& patched_table, const Report& report, const Found& found) {
  constexpr std::uint32_t kBatch = 32;
  struct Pending {
    VerdataEntry entry;
    common::Bytes data;
    std::uint64_t hash = 0;
    std::size_t slot = 0;
    common::Bytes base_data;  // the data of the first base entry with the same numbers
    bool inside = false;
  };
  std::array<Pending, kBatch> batch;
  const std::uint32_t held = patched_table.held();
  for (std::uint32_t first = 0; first < held; first += kBatch) {
    report(first);
    const std::uint32_t n = std::min(kBatch, held - first);
    for (std::uint32_t i = 0; i < n; ++i) {
      Pending& p = batch[i];
      p.entry = patched_table.entry(first + i);
      p.inside = patched_table.inside(p.entry);
      p.base_data = {};
      if (!p.inside) continue;
      p.data = patched_table.data(p.entry);
      p.hash = key_hash(p.entry);
      p.slot = numbers.home(p.hash);
      __builtin_prefetch(numbers.slot_address(p.slot));
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      Pending& p = batch[i];
      if (!p.inside) continue;
      p.slot = numbers.candidate(p.slot, p.hash);
      if (const std::uint32_t b = numbers.entry_in(p.slot)) {
        __builtin_prefetch(base_table.raw(b - 1));
      }
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      Pending& p = batch[i];
      if (!p.inside || numbers.entry_in(p.slot) == 0) continue;
      const VerdataEntry b = base_table.entry(numbers.entry_in(p.slot) - 1);
      if (!same_numbers(b, p.entry)) continue;
      // Every entry in the index lies inside the base file.
      p.base_data = base_table.data(b);
      const std::size_t reach = std::min<std::size_t>(p.base_data.size(), 256);
      for (std::size_t at = 0; at < reach; at += 64) __builtin_prefetch(p.base_data.data() + at);
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      const Pending& p = batch[i];
      if (!p.inside) {
        found(p.entry, kOutside);
        continue;
      }
      const bool same =
          numbers.entry_in(p.slot) != 0 &&
          ((p.base_data.data() != nullptr && common::bytes_equal(p.base_data, p.data)) ||
           numbers.holds_from(numbers.next(p.slot), p.hash, p.entry, p.data));
      found(p.entry, same ? kSame : kDifferent);
    }
  }
}

// Compares every patched entry with the base entries that share its numbers, found through an
// index of the whole base file, or by content where too many of them share their numbers.
// account(entry, data, same) hears of each patched entry inside its file, in patched order.
template <class Account>
void compare_by_search(const VerdataTable& base_table, const VerdataTable& patched_table,
                       StepReport& report, VerdataIssues& issues, const Account& account) {
  const NumbersIndex numbers(base_table, issues.base.outside, report);
  const auto report_patched = [&](std::uint32_t first) {
    if (first % kEntriesPerStep == 0) report(base_table.held() + std::uint64_t{first});
  };
  if (numbers.crowded()) {
    const ContentIndex content(base_table);
    for (std::uint32_t k = 0; k < patched_table.held(); ++k) {
      report_patched(k);
      const VerdataEntry e = patched_table.entry(k);
      if (!patched_table.inside(e)) {
        ++issues.patched.outside;
        continue;
      }
      account(e, patched_table.data(e), content.contains(e, patched_table.data(e)));
    }
  } else {
    match_by_numbers(numbers, base_table, patched_table, report_patched,
                     [&](const VerdataEntry& e, Mark mark) {
                       if (mark == kOutside) {
                         ++issues.patched.outside;
                       } else {
                         account(e, patched_table.data(e), mark == kSame);
                       }
                     });
  }
}

}  // namespace tavrinel::patch
