#include "patch/verdata_index.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrinel::patch {

NumbersIndex::NumbersIndex(const VerdataTable& table, std::uint32_t& outside, StepReport& report)
    : table_(table), slots_(slots_for(table.held())) {
  // In batches: the home slots of a batch are asked for before the first of them is used.
  constexpr std::uint32_t kBatch = 16;
  std::array<VerdataEntry, kBatch> entries;
  std::array<std::uint64_t, kBatch> hashes{};
  for (std::uint32_t first = 0; first < table.held(); first += kBatch) {
    if (first % kEntriesPerStep == 0) report(first);
    const std::uint32_t n = std::min(kBatch, table.held() - first);
    for (std::uint32_t i = 0; i < n; ++i) {
      entries[i] = table.entry(first + i);
      hashes[i] = key_hash(entries[i]);
      __builtin_prefetch(&slots_[home_of(hashes[i], slots_.size())]);
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      if (!table.inside(entries[i])) {
        ++outside;
      } else if (!crowded_) {
        crowded_ = !insert(hashes[i], first + i);
      }
    }
  }
}

bool NumbersIndex::insert(std::uint64_t h, std::uint32_t k) {
  std::uint32_t same_tag = 0;
  std::size_t s = home(h);
  for (; slots_[s].entry != 0; s = next(s)) {
    if (slots_[s].tag == tag_of(h) && ++same_tag > kCrowded) return false;
  }
  slots_[s] = Slot{k + 1, tag_of(h)};
  return true;
}

ContentIndex::ContentIndex(const VerdataTable& table)
    : table_(table), slots_(slots_for(table.held())) {
  for (std::uint32_t k = 0; k < table.held(); ++k) {
    const VerdataEntry e = table.entry(k);
    if (table.inside(e)) add(k, e);
  }
}

ContentIndex::ContentIndex(const VerdataTable& table, std::span<const std::uint32_t> positions,
                           std::vector<std::size_t>& slots)
    : table_(table), slots_(slots_for(static_cast<std::uint32_t>(positions.size()))) {
  slots.clear();
  slots.reserve(positions.size());
  for (const std::uint32_t k : positions) slots.push_back(add(k, table.entry(k)));
}

std::size_t ContentIndex::add(std::uint32_t k, const VerdataEntry& e) {
  const std::uint64_t h = entry_hash(e, table_.data(e));
  const std::size_t s = find(h, e, table_.data(e));
  if (slots_[s].entry == 0) slots_[s] = Slot{k + 1, tag_of(h)};
  return s;
}

}  // namespace tavrinel::patch
