#include "patch/indexed_patch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_sum.h"
#include "common/index_entry.h"
#include "patch/client_files.h"
#include "patch/generator_frame.h"
#include "patch/patch_records.h"

namespace tavrinel::patch {
namespace {

using common::IndexEntry;
using common::kIndexEntrySize;

// Blocks handled between two reports of progress, and read from each index file at a time.
constexpr std::uint32_t kChunkBlocks = 2048;

// Bytes that a chunk's data may spread over beyond twice their size and still be read in one
// piece a side: room for small chunks and for the data of blocks that need no reading.
constexpr std::uint64_t kSlack = std::uint64_t{64} << 10;

// Whether the entry's range lies inside data of the given size.
bool readable(const IndexEntry& e, std::uint64_t size) {
  if (e.lookup < 0 || e.length < 0) return false;
  return static_cast<std::uint64_t>(e.lookup) + static_cast<std::uint64_t>(e.length) <= size;
}

// 1 for true, 0 for false: such bits, joined by & and |, decide without a jump.
constexpr unsigned bit(bool b) { return static_cast<unsigned>(b); }

// readable() as a bit: for blocks whose data are read in a mix that jumps mispredict.
unsigned readable_bit(const IndexEntry& e, std::uint64_t size) {
  const auto lookup = static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.lookup));
  const auto length = static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.length));
  return bit(e.lookup >= 0) & bit(e.length >= 0) & bit(lookup + length <= size);
}

std::uint64_t end_of(const IndexEntry& e) {
  return static_cast<std::uint64_t>(e.lookup) + static_cast<std::uint64_t>(e.length);
}

// What a block comes to, from its two entries and, for Compare, its data.
enum class Fate : std::uint8_t {
  Nothing,
  Removal,
  ChangeSameSized,
  ChangeDifferentSized,
  Compare,              // equal lengths, both readable: the data decide
  UnreadablePatched,    // left out of the patch
  ChangeUnreadableBase  // equal lengths, the base data cannot be read: counts as changed
};

Fate fate_of(const IndexEntry& base, const IndexEntry& patched, std::uint64_t base_size,
             std::uint64_t patched_size) {
  const bool same_length = base.length == patched.length;
  if (!patched.has_data()) return same_length ? Fate::Nothing : Fate::Removal;
  if (same_length && patched.length == 0) return Fate::Nothing;  // two empty blocks are equal
  if (patched.length != 0 && !readable(patched, patched_size)) return Fate::UnreadablePatched;
  if (!same_length) return Fate::ChangeDifferentSized;
  if (!base.has_data() || !readable(base, base_size)) return Fate::ChangeUnreadableBase;
  return Fate::Compare;
}

bool is_change(Fate fate) {
  return fate == Fate::ChangeSameSized || fate == Fate::ChangeDifferentSized ||
         fate == Fate::ChangeUnreadableBase;
}

// A block whose base and patched data must be compared.
struct CompareItem {
  std::uint32_t base_lookup;
  std::uint32_t patched_lookup;
  std::uint32_t length;
  std::uint32_t block;  // relative to the first block
};

// A changed block of one round of writing, and where the buffer holds its patched data.
struct Gathered {
  std::uint32_t block;
  IndexEntry patched;
  std::size_t slot;
  bool short_read;
};

// One pass of the comparison. It walks the index files a chunk of blocks at a time. While a
// chunk's data lie close together in each data file, as when both keep their blocks in block
// order or its reverse, one read a side serves the chunk, which is compared and written at once.
// From the first chunk whose data are scattered on, the blocks to compare are sorted by their
// base lookup and taken a view of the base data file at a time, each checked against its patched
// data read in patched-file order; the changed blocks' patched data are then gathered in file
// order, as many as a window holds at a time, and written in block order. Each data file is
// thus read about once, in large pieces, whatever order its blocks sit in, in fixed memory.
class IndexedPass {
 public:
  IndexedPass(BlockReader& base_index, BlockReader& patched_index, std::uint32_t first_block,
              std::uint32_t block_count, BlockReader& base_data, BlockReader& patched_data,
              common::ByteSink& index_out, common::ByteSink& data_out, IndexedPatchTotals& totals,
              IndexedPatchIssues& issues, const std::function<void(std::uint32_t)>& progress,
              const IndexedPatchLimits& limits)
      : base_index_(base_index),
        patched_index_(patched_index),
        first_block_(first_block),
        block_count_(block_count),
        base_data_(base_data),
        patched_data_(patched_data),
        index_out_(index_out),
        data_out_(data_out),
        totals_(totals),
        issues_(issues),
        progress_(progress),
        window_(std::max<std::size_t>(limits.window, 1)),
        view_(std::max<std::size_t>(std::min(limits.view, limits.window), 1)),
        base_size_(base_data.size()),
        patched_size_(patched_data.size()) {}

  void run() {
    std::uint32_t first = 0;
    while (first < block_count_ && compare_chunk_in_place(first)) {
      first = std::min(first + kChunkBlocks, block_count_);
      report(first);
    }
    if (first < block_count_) compare_scattered(first);
    if (reported_ < block_count_ && progress_) progress_(block_count_);
  }

 private:
  std::uint32_t chunk_end(std::uint32_t first) const {
    return std::min(first + kChunkBlocks, block_count_);
  }

  // The index entries of the chunk that starts at block first, from each index file.
  void read_chunk(std::uint32_t first) {
    const std::uint64_t at = std::uint64_t{first} * kIndexEntrySize;
    const std::size_t bytes = std::size_t{chunk_end(first) - first} * kIndexEntrySize;
    base_chunk_ = base_index_.view(at, bytes);
    patched_chunk_ = patched_index_.view(at, bytes);
  }

  // Compares and writes the chunk at first when its data lie close together in each data file;
  // returns false, having changed nothing, when they do not.
  //
  // One walk over the entries sorts the blocks: most have no data on either side or data of one
  // length on both, in a mix that a jump on each would keep mispredicting, so those two are
  // told apart by arithmetic alone. Blocks to compare whose data follow each other in both files,
  // as the blocks of files written in block order do, form a run that is compared as one range;
  // only a run that differs, or that a view does not hold whole, is gone through block by block.
  // Any other block (a change, a removal, unreadable data) ends the run and is kept aside, and
  // the runs and those blocks are then settled in block order.
  bool compare_chunk_in_place(std::uint32_t first) {
    read_chunk(first);
    const std::uint32_t count = chunk_end(first) - first;
    std::uint64_t base_low = UINT64_MAX;
    std::uint64_t base_high = 0;
    std::uint64_t base_bytes = 0;
    std::uint64_t patched_low = UINT64_MAX;
    std::uint64_t patched_high = 0;
    std::uint64_t patched_bytes = 0;
    runs_.clear();
    others_.clear();
    Run run;
    bool run_open = false;
    auto close_run = [&] {
      if (run_open) runs_.push_back(run);
      run_open = false;
    };
    for (std::uint32_t k = 0; k < count; ++k) {
      const IndexEntry base = index_entry_at(base_chunk_, k);
      const IndexEntry patched = index_entry_at(patched_chunk_, k);
      const unsigned same_length = bit(base.length == patched.length);
      const unsigned nothing = bit(!patched.has_data()) & same_length;
      const unsigned compare = same_length & bit(patched.length > 0) &
                               readable_bit(patched, patched_size_) &
                               readable_bit(base, base_size_);
      if ((nothing | compare) == 0) {
        const Fate fate = fate_of(base, patched, base_size_, patched_size_);
        if (fate == Fate::Nothing) continue;
        close_run();
        others_.push_back({k, fate});
        if (is_change(fate) && patched.length > 0) {
          patched_low = std::min(patched_low, static_cast<std::uint64_t>(patched.lookup));
          patched_high = std::max(patched_high, end_of(patched));
          patched_bytes += static_cast<std::uint64_t>(patched.length);
        }
        continue;
      }
      // All bits set for a block to compare, none for a block without data.
      const std::uint64_t mask = std::uint64_t{0} - std::uint64_t{compare};
      const std::uint64_t b_at = static_cast<std::uint32_t>(base.lookup);
      const std::uint64_t p_at = static_cast<std::uint32_t>(patched.lookup);
      const std::uint64_t length = static_cast<std::uint32_t>(patched.length);
      const unsigned follows = bit(run_open) & bit(b_at == run.base + run.length) &
                               bit(p_at == run.patched + run.length);
      if ((compare & (follows ^ 1U)) != 0) {
        close_run();
        run = Run{k, k, b_at, p_at, 0};
        run_open = true;
      }
      run.length += length & mask;
      run.to += (k + 1 - run.to) & static_cast<std::uint32_t>(mask);
    }
    close_run();
    // The data of the blocks to compare are those of the runs.
    for (const Run& r : runs_) {
      base_low = std::min(base_low, r.base);
      base_high = std::max(base_high, r.base + r.length);
      base_bytes += r.length;
      patched_low = std::min(patched_low, r.patched);
      patched_high = std::max(patched_high, r.patched + r.length);
      patched_bytes += r.length;
    }

    auto close_together = [&](std::uint64_t low, std::uint64_t high, std::uint64_t bytes) {
      if (low > high) return true;
      const std::uint64_t span = high - low;
      return span <= window_ && span <= 2 * bytes + kSlack;
    };
    if (!close_together(base_low, base_high, base_bytes) ||
        !close_together(patched_low, patched_high, patched_bytes)) {
      return false;
    }

    const common::Bytes base_view =
        base_low > base_high
            ? common::Bytes{}
            : base_data_.view(base_low, static_cast<std::size_t>(base_high - base_low));
    const common::Bytes patched_view =
        patched_low > patched_high
            ? common::Bytes{}
            : patched_data_.view(patched_low, static_cast<std::size_t>(patched_high - patched_low));
    auto bytes_in = [](common::Bytes view, std::uint64_t low, const IndexEntry& e) {
      const auto from = static_cast<std::size_t>(static_cast<std::uint64_t>(e.lookup) - low);
      const auto length = static_cast<std::size_t>(e.length);
      if (from > view.size() || view.size() - from < length) return std::optional<common::Bytes>();
      return std::optional<common::Bytes>(view.subspan(from, length));
    };
    auto compare_and_emit = [&](std::uint32_t k, Fate fate) {
      const IndexEntry patched = index_entry_at(patched_chunk_, k);
      std::optional<common::Bytes> data;
      if (fate == Fate::Compare || (is_change(fate) && patched.length > 0)) {
        data = bytes_in(patched_view, patched_low, patched);
        if (!data) fate = Fate::UnreadablePatched;
      }
      if (fate == Fate::Compare) {
        const auto base = bytes_in(base_view, base_low, index_entry_at(base_chunk_, k));
        if (!base) {
          fate = Fate::ChangeUnreadableBase;
        } else {
          fate = common::bytes_equal(*base, *data) ? Fate::Nothing : Fate::ChangeSameSized;
        }
      }
      emit(first + k, fate, patched, data.value_or(common::Bytes{}));
    };
    auto settle = [&](const Run& r) {
      const std::uint64_t base_at = r.base - base_low;
      const std::uint64_t patched_at = r.patched - patched_low;
      const bool held =
          base_at + r.length <= base_view.size() && patched_at + r.length <= patched_view.size();
      const auto length = static_cast<std::size_t>(r.length);
      if (held &&
          common::bytes_equal(base_view.subspan(static_cast<std::size_t>(base_at), length),
                              patched_view.subspan(static_cast<std::size_t>(patched_at), length))) {
        return;
      }
      for (std::uint32_t k = r.from; k < r.to; ++k) {
        const Fate fate = fate_of(index_entry_at(base_chunk_, k), index_entry_at(patched_chunk_, k),
                                  base_size_, patched_size_);
        compare_and_emit(k, fate);
      }
    };
    std::size_t next_run = 0;
    for (const Other& other : others_) {
      for (; next_run < runs_.size() && runs_[next_run].from < other.block; ++next_run) {
        settle(runs_[next_run]);
      }
      compare_and_emit(other.block, other.fate);
    }
    for (; next_run < runs_.size(); ++next_run) settle(runs_[next_run]);
    return true;
  }

  // Writes one block's record and data, and counts it.
  void emit(std::uint32_t block, Fate fate, const IndexEntry& patched, common::Bytes data) {
    switch (fate) {
      case Fate::Removal:
        write_removal_record(index_out_, first_block_ + block);
        return;
      case Fate::UnreadablePatched:
        ++issues_.unreadable_patched;
        return;
      case Fate::ChangeUnreadableBase:
        ++issues_.unreadable_base;
        [[fallthrough]];
      case Fate::ChangeSameSized:
        ++totals_.same_sized;
        break;
      case Fate::ChangeDifferentSized:
        ++totals_.different_sized;
        break;
      default:
        return;
    }
    ++totals_.patch_blocks;
    totals_.patch_size += static_cast<std::uint32_t>(patched.length);
    write_change_record(index_out_, patched, first_block_ + block);
    if (!data.empty()) {
      data_out_.write(data);
      totals_.byte_sum = common::add_byte_sum(totals_.byte_sum, data);
    }
  }

  // The blocks from first on, whose data lie scattered.
  void compare_scattered(std::uint32_t first) {
    fates_.resize(block_count_ - first);
    std::vector<CompareItem> items;
    items.reserve(block_count_ - first);  // pages are touched only as items come in
    for (std::uint32_t chunk = first; chunk < block_count_; chunk = chunk_end(chunk)) {
      read_chunk(chunk);
      for (std::uint32_t k = 0; k < chunk_end(chunk) - chunk; ++k) {
        const IndexEntry base = index_entry_at(base_chunk_, k);
        const IndexEntry patched = index_entry_at(patched_chunk_, k);
        const Fate fate = fate_of(base, patched, base_size_, patched_size_);
        fates_[chunk + k - first] = fate;
        if (fate == Fate::Compare) {
          items.push_back({static_cast<std::uint32_t>(base.lookup),
                           static_cast<std::uint32_t>(patched.lookup),
                           static_cast<std::uint32_t>(patched.length), chunk + k - first});
        }
      }
    }
    compare_in_base_order(items);
    std::vector<CompareItem>().swap(items);
    base_data_.release();
    write_scattered(first);
  }

  // The fate of a compared block from what its reads found.
  void settle(const CompareItem& item, bool base_short, bool patched_short, bool differs) {
    Fate& fate = fates_[item.block];
    if (patched_short) {
      fate = Fate::UnreadablePatched;
    } else if (base_short) {
      fate = Fate::ChangeUnreadableBase;
    } else {
      fate = differs ? Fate::ChangeSameSized : Fate::Nothing;
    }
  }

  // A block longer than the window, compared a view of each side at a time.
  void compare_long_block(const CompareItem& item) {
    bool base_short = false;
    bool patched_short = false;
    bool differs = false;
    for (std::size_t at = 0; at < item.length && !differs;) {
      const std::size_t n = std::min<std::size_t>(view_, item.length - at);
      const common::Bytes p = patched_data_.view(std::uint64_t{item.patched_lookup} + at, n);
      const common::Bytes b = base_data_.view(std::uint64_t{item.base_lookup} + at, n);
      patched_short = p.size() != n;
      base_short = b.size() != n;
      if (patched_short || base_short) break;
      differs = !common::bytes_equal(b, p);
      at += n;
    }
    settle(item, base_short, patched_short, differs);
  }

  // Compares the items a region of the base data file at a time. The items are dealt into
  // buckets, one per view-sized stretch of the base data file, in place. A bucket whose patched
  // data lie close together too, as when both files keep their blocks in the same order,
  // whatever it is, is compared from one view a side; otherwise consecutive buckets are taken
  // together up to a window of base data, and their patched data read in patched-file order.
  // Items longer than the window less a stretch are compared a view at a time, so that the base
  // data of one bucket, which start within a stretch, never reach past a window.
  void compare_in_base_order(std::vector<CompareItem>& items) {
    const std::uint64_t stretch = std::max<std::size_t>(std::min(view_, window_ / 2), 1);
    const auto long_item = [&](const CompareItem& item) { return item.length > window_ - stretch; };
    const auto long_from = std::partition(
        items.begin(), items.end(), [&](const CompareItem& item) { return !long_item(item); });
    for (auto it = long_from; it != items.end(); ++it) compare_long_block(*it);
    items.erase(long_from, items.end());

    const auto bucket_of = [&](const CompareItem& item) {
      return static_cast<std::size_t>(item.base_lookup / stretch);
    };
    const auto buckets = static_cast<std::size_t>(base_size_ / stretch + 1);
    std::vector<std::uint32_t> bucket_start(buckets + 1, 0);
    for (const CompareItem& item : items) ++bucket_start[bucket_of(item) + 1];
    for (std::size_t b = 0; b < buckets; ++b) bucket_start[b + 1] += bucket_start[b];
    {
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
    }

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
      std::size_t e = b;
      for (; e < buckets; ++e) {
        std::uint64_t bucket_low = low;
        std::uint64_t bucket_high = high;
        for (auto it = items.begin() + bucket_start[e]; it != items.begin() + bucket_start[e + 1];
             ++it) {
          bucket_low = std::min(bucket_low, std::uint64_t{it->base_lookup});
          bucket_high = std::max(bucket_high, std::uint64_t{it->base_lookup} + it->length);
        }
        if (e > b && bucket_high - bucket_low > window_) break;
        low = bucket_low;
        high = bucket_high;
      }
      end = items.begin() + bucket_start[e];
      compare_by_patched_order(std::span(first, end), low, high);
      b = e;
    }
  }

  // Compares the items from one view of each data file when each side's data lie within a few
  // views; returns false, having changed nothing, when they do not.
  bool compare_close_together(std::span<const CompareItem> items) {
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
    if (patched_high - patched_low > std::min<std::uint64_t>(4 * std::uint64_t{view_}, window_)) {
      return false;
    }
    const common::Bytes base =
        base_data_.view(base_low, static_cast<std::size_t>(base_high - base_low));
    const common::Bytes patched =
        patched_data_.view(patched_low, static_cast<std::size_t>(patched_high - patched_low));
    for (const CompareItem& item : items) {
      const std::uint64_t base_from = item.base_lookup - base_low;
      const std::uint64_t patched_from = item.patched_lookup - patched_low;
      const bool patched_short = patched_from + item.length > patched.size();
      const bool base_short = base_from + item.length > base.size();
      settle(item, base_short, patched_short,
             !patched_short && !base_short &&
                 std::memcmp(base.data() + base_from, patched.data() + patched_from, item.length) !=
                     0);
    }
    return true;
  }

  // Compares the items, whose base data lie within [low, high), from one view of the base data
  // file and their patched data read in patched-file order.
  void compare_by_patched_order(std::span<CompareItem> items, std::uint64_t low,
                                std::uint64_t high) {
    const auto by_patched = [](const CompareItem& a, const CompareItem& b) {
      return a.patched_lookup < b.patched_lookup;
    };
    if (!std::is_sorted(items.begin(), items.end(), by_patched)) {
      std::sort(items.begin(), items.end(), by_patched);
    }
    const common::Bytes base = base_data_.view(low, static_cast<std::size_t>(high - low));
    constexpr std::uint8_t kBaseShort = 1;
    constexpr std::uint8_t kPatchedShort = 2;
    constexpr std::uint8_t kDiffers = 4;
    found_.assign(items.size(), 0);
    for_each_in_file_order(
        patched_data_, items.size(),
        [&](std::size_t k) {
          return ByteRange{items[k].patched_lookup, items[k].length};
        },
        view_,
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

  // Writes the blocks from first on, every one of which has its fate, walking the patched index
  // again; the buffer holds the patched data of as many changed blocks as a window takes.
  void write_scattered(std::uint32_t first) {
    std::vector<Gathered> gathered;
    std::vector<std::uint8_t> buffer;
    std::uint32_t next = first;  // the first block not yet looked at for a round
    std::uint32_t written = first;
    std::uint32_t chunk = UINT32_MAX;
    auto entry = [&](std::uint32_t block) {
      const std::uint32_t start = block - (block - first) % kChunkBlocks;
      if (start != chunk) {
        chunk = start;
        patched_chunk_ =
            patched_index_.view(std::uint64_t{start} * kIndexEntrySize,
                                std::size_t{chunk_end(start) - start} * kIndexEntrySize);
      }
      return index_entry_at(patched_chunk_, block - start);
    };
    while (written < block_count_) {
      // One round: the changed blocks from written on whose data fit the window together.
      gathered.clear();
      std::size_t used = 0;
      bool long_block = false;
      for (; next < block_count_; ++next) {
        const Fate fate = fates_[next - first];
        if (!is_change(fate)) continue;
        const IndexEntry patched = entry(next);
        const auto length = static_cast<std::size_t>(patched.length);
        if (length > window_) {
          // Goes out alone, after the blocks before it.
          if (gathered.empty()) {
            long_block = true;
            gathered.push_back({next, patched, 0, false});
            ++next;
          }
          break;
        }
        if (used + length > window_) break;
        gathered.push_back({next, patched, used, false});
        used += length;
      }
      if (!long_block) gather(gathered, buffer, used);

      std::size_t g = 0;
      for (; written < next; ++written) {
        const Fate fate = fates_[written - first];
        if (!is_change(fate)) {
          emit(written, fate, IndexEntry{}, {});
        } else {
          const Gathered& item = gathered[g++];
          if (long_block) {
            write_long_block(item.patched);
            emit(written, fate, item.patched, {});
          } else if (item.short_read) {
            emit(written, Fate::UnreadablePatched, item.patched, {});
          } else {
            emit(written, fate, item.patched,
                 common::Bytes(buffer).subspan(item.slot,
                                               static_cast<std::size_t>(item.patched.length)));
          }
        }
        report(written + 1);
      }
    }
  }

  // Copies the gathered blocks' patched data into the buffer, reading in patched-file order.
  void gather(std::vector<Gathered>& gathered, std::vector<std::uint8_t>& buffer,
              std::size_t bytes) {
    if (buffer.size() < bytes) buffer.resize(bytes);
    std::vector<std::uint32_t> order;
    for (std::uint32_t k = 0; k < gathered.size(); ++k) {
      if (gathered[k].patched.length > 0) order.push_back(k);
    }
    const auto less = [&](std::uint32_t a, std::uint32_t b) {
      return gathered[a].patched.lookup < gathered[b].patched.lookup;
    };
    if (!std::is_sorted(order.begin(), order.end(), less)) {
      std::stable_sort(order.begin(), order.end(), less);
    }
    for_each_in_file_order(
        patched_data_, order.size(),
        [&](std::size_t k) {
          const IndexEntry& e = gathered[order[k]].patched;
          return ByteRange{static_cast<std::uint64_t>(e.lookup),
                           static_cast<std::size_t>(e.length)};
        },
        view_,
        [&](std::size_t k, std::size_t at, common::Bytes piece) {
          Gathered& item = gathered[order[k]];
          if (piece.empty()) {
            item.short_read = true;
          } else {
            std::memcpy(buffer.data() + item.slot + at, piece.data(), piece.size());
          }
        });
  }

  // A changed block longer than the window: its data go to data_out a view at a time, so a data
  // file that ends early shows only after some of it is out; the run then ends with a read error
  // rather than a data patch file out of step with its index patch file.
  void write_long_block(const IndexEntry& patched) {
    for_each_in_file_order(
        patched_data_, 1,
        [&](std::size_t) {
          return ByteRange{static_cast<std::uint64_t>(patched.lookup),
                           static_cast<std::size_t>(patched.length)};
        },
        view_,
        [&](std::size_t, std::size_t, common::Bytes piece) {
          if (piece.empty()) throw common::FileError("Unable to read from " + patched_data_.name());
          data_out_.write(piece);
          totals_.byte_sum = common::add_byte_sum(totals_.byte_sum, piece);
        });
  }

  void report(std::uint32_t done) {
    if (done % kChunkBlocks != 0 && done != block_count_) return;
    reported_ = done;
    if (progress_) progress_(done);
  }

  BlockReader& base_index_;
  BlockReader& patched_index_;
  std::uint32_t first_block_;
  std::uint32_t block_count_;
  BlockReader& base_data_;
  BlockReader& patched_data_;
  common::ByteSink& index_out_;
  common::ByteSink& data_out_;
  IndexedPatchTotals& totals_;
  IndexedPatchIssues& issues_;
  const std::function<void(std::uint32_t)>& progress_;
  std::size_t window_;
  std::size_t view_;
  std::uint64_t base_size_;
  std::uint64_t patched_size_;
  common::Bytes base_chunk_;  // the current chunk's entries, as each index file holds them
  common::Bytes patched_chunk_;
  // The current chunk's runs of blocks to compare whose data follow each other on both sides,
  // and its blocks that are neither compared nor without data on both sides.
  struct Run {
    std::uint32_t from = 0;  // blocks [from, to) of the chunk; some may have no data
    std::uint32_t to = 0;
    std::uint64_t base = 0;  // where the run's data start in each data file
    std::uint64_t patched = 0;
    std::uint64_t length = 0;
  };
  struct Other {
    std::uint32_t block;
    Fate fate;
  };
  std::vector<Run> runs_;
  std::vector<Other> others_;
  std::vector<Fate> fates_;          // of the scattered blocks, from the first of them
  std::vector<std::uint8_t> found_;  // per item being compared: what its reads found
  std::uint32_t reported_ = 0;       // the last count that progress heard
};

struct CountLabels {
  std::string_view same_sized;
  std::string_view different_sized;
  std::string_view patch_blocks;
  std::string_view patch_size;
};

GeneratorResult indexed_patch_result(const IndexedPatchTotals& totals, const CountLabels& labels) {
  return {totals.byte_sum,
          {std::string(labels.same_sized) + std::to_string(totals.same_sized),
           std::string(labels.different_sized) + std::to_string(totals.different_sized),
           std::string(labels.patch_blocks) + std::to_string(totals.patch_blocks),
           std::string(labels.patch_size) + std::to_string(totals.patch_size)}};
}

std::string short_index_line(std::string_view role, const std::string& path,
                             std::uint64_t bytes_read) {
  const std::uint64_t whole = bytes_read / kIndexEntrySize;
  return std::string(role) + " index " + path + " is short: it lacks entry " +
         std::to_string(whole) + " and every entry after it; those " +
         std::to_string(common::kBlockCount - whole) + " blocks count as blocks without data";
}

}  // namespace

void compare_index_entries(BlockReader& base_index, BlockReader& patched_index,
                           std::uint32_t first_block, std::uint32_t block_count,
                           BlockReader& base_data, BlockReader& patched_data,
                           common::ByteSink& index_out, common::ByteSink& data_out,
                           IndexedPatchTotals& totals, IndexedPatchIssues& issues,
                           const std::function<void(std::uint32_t)>& progress,
                           const IndexedPatchLimits& limits) {
  IndexedPass(base_index, patched_index, first_block, block_count, base_data, patched_data,
              index_out, data_out, totals, issues, progress, limits)
      .run();
}

IndexedPatchTotals make_indexed_patch(GeneratorContext& context) {
  auto& base_index = context.input(0);
  auto& base_data = context.input(1);
  auto& patched_index = context.input(2);
  auto& patched_data = context.input(3);

  FileBlockReader base_entries(base_index);
  FileBlockReader patched_entries(patched_index);
  FileBlockReader base_reader(base_data);
  FileBlockReader patched_reader(patched_data);
  IndexedPatchTotals totals;
  IndexedPatchIssues issues;
  compare_index_entries(base_entries, patched_entries, 0, common::kBlockCount, base_reader,
                        patched_reader, context.output(0), context.output(1), totals, issues,
                        [&](std::uint32_t done) { context.progress(done); });

  constexpr std::uint64_t kFullIndex = std::uint64_t{common::kBlockCount} * kIndexEntrySize;
  const std::uint64_t base_read = std::min(base_entries.size(), kFullIndex);
  const std::uint64_t patched_read = std::min(patched_entries.size(), kFullIndex);
  if (base_read < kFullIndex) {
    context.log(short_index_line("Base", base_index.path(), base_read));
  }
  if (issues.unreadable_base != 0) {
    context.log("Base data " + base_data.path() + ": " + std::to_string(issues.unreadable_base) +
                " blocks of unchanged length cannot be read from it and count as changed");
  }
  if (patched_read < kFullIndex) {
    context.log(short_index_line("Patched", patched_index.path(), patched_read));
  }
  if (issues.unreadable_patched != 0) {
    context.log("Patched data " + patched_data.path() + ": " +
                std::to_string(issues.unreadable_patched) +
                " blocks with data outside the file are left out of the patch");
  }
  return totals;
}

GeneratorResult make_statics_patch(GeneratorContext& context) {
  const IndexedPatchTotals totals = make_indexed_patch(context);
  return indexed_patch_result(totals, {" StaticSameSizedBlocks : ", " StaticDifferentSizedBlocks ",
                                       " StaticPatchBlocks : ", " StaticPatchSize : "});
}

GeneratorResult make_multi_patch(GeneratorContext& context) {
  const IndexedPatchTotals totals = make_indexed_patch(context);
  return indexed_patch_result(totals, {" MultiSameSizedBlocks : ", " MultiDifferentSizedBlocks ",
                                       " MultiPatchBlocks : ", " MultiPatchSize : "});
}

}  // namespace tavrinel::patch
