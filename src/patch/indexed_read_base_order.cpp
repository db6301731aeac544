#include "patch/indexed_read_base_order.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tavrinel::patch::indexed {

void BaseOrderCompare::settle(const CompareItem& item, bool base_short, bool patched_short,
                              bool differs) {
  Fate& fate = fates_[item.block];
  if (patched_short) {
    fate = Fate::UnreadablePatched;
  } else if (base_short) {
    fate = Fate::ChangeUnreadableBase;
  } else {
    fate = differs ? Fate::ChangeSameSized : Fate::Nothing;
  }
}

void BaseOrderCompare::compare_long_block(const CompareItem& item) {
  bool base_short = false;
  bool patched_short = false;
  bool differs = false;
  for (std::size_t at = 0; at < item.length && !differs;) {
    const std::size_t n = std::min<std::size_t>(in_.view, item.length - at);
    const common::Bytes p = in_.patched_data.view(std::uint64_t{item.patched_lookup} + at, n);
    const common::Bytes b = in_.base_data.view(std::uint64_t{item.base_lookup} + at, n);
    patched_short = p.size() != n;
    base_short = b.size() != n;
    if (patched_short || base_short) break;
    differs = !common::bytes_equal(b, p);
    at += n;
  }
  settle(item, base_short, patched_short, differs);
}

void BaseOrderCompare::compare(std::vector<CompareItem>& items) {
  const std::uint64_t stretch = std::max<std::size_t>(std::min(in_.view, in_.window / 2), 1);
  const auto long_item = [&](const CompareItem& item) {
    return item.length > in_.window - stretch;
  };
  const auto long_from = std::partition(items.begin(), items.end(),
                                        [&](const CompareItem& item) { return !long_item(item); });
  for (auto it = long_from; it != items.end(); ++it) compare_long_block(*it);
  items.erase(long_from, items.end());

  const std::vector<std::uint32_t> bucket_start = deal_into_buckets(items, stretch);
  const std::size_t buckets = bucket_start.size() - 1;
  for (std::size_t b = 0; b < buckets;) {
    const auto first = items.begin() + bucket_start[b];
    auto end = items.begin() + bucket_start[b + 1];
    if (first == end) {
      ++b;
      continue;
    }
    if (compare_close_together(std::span(first, end))) {
      ++b;
      continue;
    }
    // Consecutive buckets up to a window of base data.
    std::uint64_t low = UINT64_MAX;
    std::uint64_t high = 0;
    const std::size_t e = window_end(items, bucket_start, b, low, high);
    end = items.begin() + bucket_start[e];
    compare_by_patched_order(std::span(first, end), low, high);
    b = e;
  }
}

std::vector<std::uint32_t> BaseOrderCompare::deal_into_buckets(std::vector<CompareItem>& items,
                                                               std::uint64_t stretch) const {
  const auto bucket_of = [&](const CompareItem& item) {
    return static_cast<std::size_t>(item.base_lookup / stretch);
  };
  const auto buckets = static_cast<std::size_t>(in_.base_size / stretch + 1);
  std::vector<std::uint32_t> bucket_start(buckets + 1, 0);
  for (const CompareItem& item : items) ++bucket_start[bucket_of(item) + 1];
  for (std::size_t b = 0; b < buckets; ++b) bucket_start[b + 1] += bucket_start[b];
  std::vector<std::uint32_t> next(bucket_start.begin(), bucket_start.end() - 1);
  for (std::size_t b = 0; b < buckets; ++b) {
    while (next[b] < bucket_start[b + 1]) {
      CompareItem item = items[next[b]];
      for (std::size_t d = bucket_of(item); d != b; d = bucket_of(item)) {
        std::swap(item, items[next[d]++]);
      }
      items[next[b]++] = item;
    }
  }
  return bucket_start;
}

std::size_t BaseOrderCompare::window_end(const std::vector<CompareItem>& items,
                                         const std::vector<std::uint32_t>& bucket_start,
                                         std::size_t b, std::uint64_t& low,
                                         std::uint64_t& high) const {
  const std::size_t buckets = bucket_start.size() - 1;
  std::size_t e = b;
  for (; e < buckets; ++e) {
    std::uint64_t bucket_low = low;
    std::uint64_t bucket_high = high;
    for (auto it = items.begin() + bucket_start[e]; it != items.begin() + bucket_start[e + 1];
         ++it) {
      bucket_low = std::min(bucket_low, std::uint64_t{it->base_lookup});
      bucket_high = std::max(bucket_high, std::uint64_t{it->base_lookup} + it->length);
    }
    if (e > b && bucket_high - bucket_low > in_.window) break;
    low = bucket_low;
    high = bucket_high;
  }
  return e;
}

bool BaseOrderCompare::compare_close_together(std::span<const CompareItem> items) {
  std::uint64_t base_low = UINT64_MAX;
  std::uint64_t base_high = 0;
  std::uint64_t patched_low = UINT64_MAX;
  std::uint64_t patched_high = 0;
  for (const CompareItem& item : items) {
    base_low = std::min(base_low, std::uint64_t{item.base_lookup});
    base_high = std::max(base_high, std::uint64_t{item.base_lookup} + item.length);
    patched_low = std::min(patched_low, std::uint64_t{item.patched_lookup});
    patched_high = std::max(patched_high, std::uint64_t{item.patched_lookup} + item.length);
  }
  if (patched_high - patched_low >
      std::min<std::uint64_t>(4 * std::uint64_t{in_.view}, in_.window)) {
    return false;
  }
  const common::Bytes base =
      in_.base_data.view(base_low, static_cast<std::size_t>(base_high - base_low));
  const common::Bytes patched =
      in_.patched_data.view(patched_low, static_cast<std::size_t>(patched_high - patched_low));
  for (const CompareItem& item : items) {
    const std::uint64_t base_from = item.base_lookup - base_low;
    const std::uint64_t patched_from = item.patched_lookup - patched_low;
    const bool patched_short = patched_from + item.length > patched.size();
    const bool base_short = base_from + item.length > base.size();
    settle(
        item, base_short, patched_short,
        !patched_short && !base_short &&
            std::memcmp(base.data() + base_from, patched.data() + patched_from, item.length) != 0);
  }
  return true;
}

void BaseOrderCompare::compare_by_patched_order(std::span<CompareItem> items, std::uint64_t low,
                                                std::uint64_t high) {
  const auto by_patched = [](const CompareItem& a, const CompareItem& b) {
    return a.patched_lookup < b.patched_lookup;
  };
  if (!std::is_sorted(items.begin(), items.end(), by_patched)) {
    std::sort(items.begin(), items.end(), by_patched);
  }
  const common::Bytes base = in_.base_data.view(low, static_cast<std::size_t>(high - low));
  constexpr std::uint8_t kBaseShort = 1;
  constexpr std::uint8_t kPatchedShort = 2;
  constexpr std::uint8_t kDiffers = 4;
  found_.assign(items.size(), 0);
  for_each_in_file_order(
      in_.patched_data, items.size(),
      [&](std::size_t k) {
        return ByteRange{items[k].patched_lookup, items[k].length};
      },
      in_.view,
      [&](std::size_t k, std::size_t at, common::Bytes piece) {
        if (piece.empty()) {
          found_[k] |= kPatchedShort;
          return;
        }
        if ((found_[k] & (kDiffers | kBaseShort)) != 0) return;
        const auto from = static_cast<std::size_t>(items[k].base_lookup - low + at);
        if (from + piece.size() > base.size()) {
          found_[k] |= kBaseShort;
        } else if (std::memcmp(base.data() + from, piece.data(), piece.size()) != 0) {
          found_[k] |= kDiffers;
        }
      });
  for (std::size_t k = 0; k < items.size(); ++k) {
    settle(items[k], (found_[k] & kBaseShort) != 0, (found_[k] & kPatchedShort) != 0,
           (found_[k] & kDiffers) != 0);
  }
}

}  // namespace tavrinel::patch::indexed
