#include "patch/indexed_patch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_sum.h"
#include "common/index_entry.h"
#include "patch/generator_frame.h"

namespace tavrinel::patch {
namespace {

using common::IndexEntry;
using common::kIndexEntrySize;

// Blocks handled between two reports of progress.
constexpr std::uint32_t kChunkBlocks = 8192;

// The entry at position i of an index span; one that the span does not hold whole has no data.
IndexEntry entry_at(common::Bytes index, std::size_t i) {
  const std::size_t at = i * kIndexEntrySize;
  if (index.size() < kIndexEntrySize || at > index.size() - kIndexEntrySize) return IndexEntry{};
  return common::decode_index_entry(index.data() + at);
}

// Whether the entry's range lies inside data of the given size.
bool readable(const IndexEntry& e, std::uint64_t size) {
  if (e.lookup < 0 || e.length < 0) return false;
  return static_cast<std::uint64_t>(e.lookup) + static_cast<std::uint64_t>(e.length) <= size;
}

// What a block comes to once its entries, and where needed its data, have been looked at.
enum class Fate : std::uint8_t {
  Nothing,
  Removal,
  ChangeSameSized,
  ChangeDifferentSized,
  Compare,  // equal lengths, both readable: the data decide
};

bool is_change(Fate fate) {
  return fate == Fate::ChangeSameSized || fate == Fate::ChangeDifferentSized;
}

// Puts the positions 0 to count - 1 into order by key(position), ties in position order;
// positions already in order are left as they are without a sort.
template <class Key>
void order_by(std::vector<std::uint32_t>& order, std::size_t count, Key key) {
  order.resize(count);
  std::iota(order.begin(), order.end(), 0u);
  const auto less = [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); };
  if (!std::is_sorted(order.begin(), order.end(), less)) {
    std::stable_sort(order.begin(), order.end(), less);
  }
}

// One pass of the comparison. The entries are sorted into fates first. The blocks to compare
// are then taken in base-file order, a window of the base data file at a time, and checked
// against their patched data viewed in patched-file order. Whenever every block below some
// number has its fate, those blocks are written, their patched data gathered in file order
// into a buffer that holds at most a window. The data files are thus read about once, in
// large pieces, whatever order their blocks sit in, within a fixed amount of memory.
class IndexedPass {
 public:
  IndexedPass(common::Bytes base_index, common::Bytes patched_index, std::uint32_t first_block,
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
        view_(std::max<std::size_t>(limits.view, 1)),
        fates_(block_count),
        undecided_(block_count / kChunkBlocks + 1) {}

  void run() {
    std::vector<std::uint32_t> items = sort_into_fates();
    compare_in_base_order(items);
    write_blocks(block_count_);
  }

 private:
  IndexEntry base_entry(std::uint32_t i) const { return entry_at(base_index_, i); }
  IndexEntry patched_entry(std::uint32_t i) const { return entry_at(patched_index_, i); }

  // The blocks to compare, in block order.
  std::vector<std::uint32_t> sort_into_fates() {
    std::vector<std::uint32_t> items;
    const std::uint64_t base_size = base_data_.size();
    const std::uint64_t patched_size = patched_data_.size();
    for (std::uint32_t i = 0; i < block_count_; ++i) {
      const IndexEntry base = base_entry(i);
      const IndexEntry patched = patched_entry(i);
      const bool same_length = base.length == patched.length;
      Fate& fate = fates_[i];
      fate = Fate::Nothing;
      if (!patched.has_data()) {
        if (!same_length) fate = Fate::Removal;
      } else if (same_length && patched.length == 0) {
        // two empty blocks are equal
      } else if (patched.length != 0 && !readable(patched, patched_size)) {
        ++issues_.unreadable_patched;
      } else if (!same_length) {
        fate = Fate::ChangeDifferentSized;
      } else if (!base.has_data() || !readable(base, base_size)) {
        ++issues_.unreadable_base;
        fate = Fate::ChangeSameSized;
      } else {
        fate = Fate::Compare;
        items.push_back(i);
        ++undecided_[i / kChunkBlocks];
      }
    }
    return items;
  }

  // The fate of a compared block from what its reads found.
  void settle(std::uint32_t block, bool base_short, bool patched_short, bool differs) {
    Fate& fate = fates_[block];
    if (patched_short) {
      ++issues_.unreadable_patched;
      fate = Fate::Nothing;
    } else if (base_short) {
      ++issues_.unreadable_base;
      fate = Fate::ChangeSameSized;
    } else {
      fate = differs ? Fate::ChangeSameSized : Fate::Nothing;
    }
    --undecided_[block / kChunkBlocks];
  }

  // The blocks below the first chunk that still holds a block to compare.
  std::uint32_t decided_blocks() const {
    for (std::size_t c = 0; c < undecided_.size(); ++c) {
      if (undecided_[c] != 0) return static_cast<std::uint32_t>(c * kChunkBlocks);
    }
    return block_count_;
  }

  // A block longer than the window, compared a view of each side at a time.
  void compare_long_block(std::uint32_t block) {
    const IndexEntry base = base_entry(block);
    const IndexEntry patched = patched_entry(block);
    const auto length = static_cast<std::size_t>(patched.length);
    bool base_short = false, patched_short = false, differs = false;
    for (std::size_t at = 0; at < length && !differs;) {
      const std::size_t n = std::min(view_, length - at);
      const common::Bytes p =
          patched_data_.view(static_cast<std::uint64_t>(patched.lookup) + at, n);
      const common::Bytes b = base_data_.view(static_cast<std::uint64_t>(base.lookup) + at, n);
      patched_short = p.size() != n;
      base_short = b.size() != n;
      if (patched_short || base_short) break;
      differs = !common::bytes_equal(b, p);
      at += n;
    }
    settle(block, base_short, patched_short, differs);
  }

  void compare_in_base_order(std::vector<std::uint32_t>& items) {
    {
      std::vector<std::uint32_t> order;
      order_by(order, items.size(), [&](std::uint32_t k) { return base_entry(items[k]).lookup; });
      for (std::uint32_t& k : order) k = items[k];
      items.swap(order);
    }
    std::vector<std::uint8_t> found;  // per block of a window: kBaseShort, kPatchedShort, kDiffers
    constexpr std::uint8_t kBaseShort = 1, kPatchedShort = 2, kDiffers = 4;
    std::vector<std::uint32_t> by_patched;
    for (std::size_t first = 0; first < items.size();) {
      const IndexEntry head = base_entry(items[first]);
      if (static_cast<std::size_t>(head.length) > window_) {
        compare_long_block(items[first]);
        ++first;
        write_blocks(decided_blocks());
        continue;
      }
      // The blocks whose base data lie within one window of the base data file.
      const auto start = static_cast<std::uint64_t>(head.lookup);
      std::size_t end = first;
      std::uint64_t reach = start;
      for (; end < items.size(); ++end) {
        const IndexEntry e = base_entry(items[end]);
        const std::uint64_t e_end =
            static_cast<std::uint64_t>(e.lookup) + static_cast<std::uint64_t>(e.length);
        if (e_end > start + window_) break;
        reach = std::max(reach, e_end);
      }
      const std::size_t count = end - first;
      const std::uint32_t* blocks = items.data() + first;
      const common::Bytes window = base_data_.view(start, static_cast<std::size_t>(reach - start));
      found.assign(count, 0);

      order_by(by_patched, count, [&](std::uint32_t k) { return patched_entry(blocks[k]).lookup; });
      for_each_in_file_order(
          patched_data_, count,
          [&](std::size_t k) {
            const IndexEntry e = patched_entry(blocks[by_patched[k]]);
            return ByteRange{static_cast<std::uint64_t>(e.lookup),
                             static_cast<std::size_t>(e.length)};
          },
          view_,
          [&](std::size_t k, std::size_t at, common::Bytes piece) {
            const std::uint32_t i = by_patched[k];
            if (piece.empty()) {
              found[i] |= kPatchedShort;
              return;
            }
            if ((found[i] & (kDiffers | kBaseShort)) != 0) return;
            const auto from = static_cast<std::size_t>(
                static_cast<std::uint64_t>(base_entry(blocks[i]).lookup) - start + at);
            if (from + piece.size() > window.size()) {
              found[i] |= kBaseShort;
            } else if (std::memcmp(window.data() + from, piece.data(), piece.size()) != 0) {
              found[i] |= kDiffers;
            }
          });
      base_data_.release();
      for (std::size_t k = 0; k < count; ++k) {
        settle(blocks[k], (found[k] & kBaseShort) != 0, (found[k] & kPatchedShort) != 0,
               (found[k] & kDiffers) != 0);
      }
      first = end;
      write_blocks(decided_blocks());
    }
  }

  // A changed block whose patched data the buffer holds at slot.
  struct Gathered {
    std::uint32_t block;
    std::uint32_t slot;
  };

  // Writes the records and data of the blocks from written_ up to end, every one of which has
  // its fate; the buffer holds the patched data of as many changed blocks as a window takes.
  void write_blocks(std::uint32_t end) {
    while (written_ < end) {
      gathered_.clear();
      std::size_t used = 0;
      std::uint32_t stop = written_;
      bool long_block = false;
      for (; stop < end; ++stop) {
        if (!is_change(fates_[stop])) continue;
        const auto length = static_cast<std::size_t>(patched_entry(stop).length);
        if (length == 0) continue;
        if (length > window_) {
          // Goes out alone, after the blocks before it.
          if (stop == written_) {
            long_block = true;
            ++stop;
          }
          break;
        }
        if (used + length > window_) break;
        gathered_.push_back({stop, static_cast<std::uint32_t>(used)});
        used += length;
      }

      if (long_block) {
        write_long_block(written_);
      } else {
        gather(used);
      }

      std::size_t next = 0;
      for (std::uint32_t i = written_; i < stop; ++i) {
        const Fate fate = fates_[i];
        if (fate == Fate::Removal) index_out_.write(common::removal_record(first_block_ + i));
        if (is_change(fate)) write_change(i, fate, long_block, next);
        report(i + 1);
      }
      written_ = stop;
    }
    if (end == block_count_ && reported_ < block_count_) {
      reported_ = block_count_;
      if (progress_) progress_(block_count_);
    }
  }

  void write_change(std::uint32_t i, Fate fate, bool long_block, std::size_t& next) {
    const IndexEntry patched = patched_entry(i);
    common::Bytes data;
    if (!long_block && next < gathered_.size() && gathered_[next].block == i) {
      const std::size_t k = next++;
      const Gathered g = gathered_[k];
      if (short_read_[k] != 0) {
        ++issues_.unreadable_patched;
        return;
      }
      data = common::Bytes(buffer_).subspan(g.slot, static_cast<std::size_t>(patched.length));
    }
    if (fate == Fate::ChangeSameSized) {
      ++totals_.same_sized;
    } else {
      ++totals_.different_sized;
    }
    ++totals_.patch_blocks;
    totals_.patch_size += static_cast<std::uint32_t>(patched.length);
    index_out_.write(common::change_record(patched, first_block_ + i));
    if (!data.empty()) {
      data_out_.write(data);
      totals_.byte_sum = common::add_byte_sum(totals_.byte_sum, data);
    }
  }

  // Copies the gathered blocks' patched data into the buffer, reading in patched-file order.
  void gather(std::size_t bytes) {
    if (buffer_.size() < bytes) buffer_.resize(bytes);
    short_read_.assign(gathered_.size(), 0);
    auto range = [&](std::uint32_t k) {
      const IndexEntry e = patched_entry(gathered_[k].block);
      return ByteRange{static_cast<std::uint64_t>(e.lookup), static_cast<std::size_t>(e.length)};
    };
    order_by(order_, gathered_.size(), [&](std::uint32_t k) { return range(k).offset; });
    for_each_in_file_order(
        patched_data_, order_.size(), [&](std::size_t k) { return range(order_[k]); }, view_,
        [&](std::size_t k, std::size_t at, common::Bytes piece) {
          const Gathered& g = gathered_[order_[k]];
          if (piece.empty()) {
            short_read_[order_[k]] = 1;
          } else {
            std::memcpy(buffer_.data() + g.slot + at, piece.data(), piece.size());
          }
        });
    patched_data_.release();
  }

  // A changed block longer than the window: its data go to data_out a view at a time, so a data
  // file that ends early shows only after some of it is out; the run then ends with a read error
  // rather than a data patch file out of step with its index patch file.
  void write_long_block(std::uint32_t block) {
    const IndexEntry patched = patched_entry(block);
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
    patched_data_.release();
  }

  void report(std::uint32_t done) {
    if (done % kChunkBlocks != 0) return;
    reported_ = done;
    if (progress_) progress_(done);
  }

  common::Bytes base_index_;
  common::Bytes patched_index_;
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
  std::vector<Fate> fates_;
  std::vector<std::uint32_t> undecided_;  // blocks still to compare, per chunk of blocks
  std::vector<Gathered> gathered_;        // the changed blocks of one round of writing
  std::vector<std::uint8_t> short_read_;  // per gathered block: its data could not be read
  std::vector<std::uint32_t> order_;
  std::vector<std::uint8_t> buffer_;
  std::uint32_t written_ = 0;   // blocks below this are written
  std::uint32_t reported_ = 0;  // the last count that progress heard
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

void compare_index_entries(common::Bytes base_index, common::Bytes patched_index,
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

  // Both index files mapped, up to their 393,216th entry.
  constexpr std::uint64_t kFullIndex = std::uint64_t{common::kBlockCount} * kIndexEntrySize;
  const FileMapping base_entries(base_index, 0, kFullIndex);
  const FileMapping patched_entries(patched_index, 0, kFullIndex);

  FileBlockReader base_reader(base_data);
  FileBlockReader patched_reader(patched_data);
  IndexedPatchTotals totals;
  IndexedPatchIssues issues;
  compare_index_entries(base_entries.bytes(), patched_entries.bytes(), 0, common::kBlockCount,
                        base_reader, patched_reader, context.output(0), context.output(1), totals,
                        issues, [&](std::uint32_t done) { context.progress(done); });

  if (base_entries.bytes().size() < kFullIndex) {
    context.log(short_index_line("Base", base_index.path(), base_entries.bytes().size()));
  }
  if (issues.unreadable_base != 0) {
    context.log("Base data " + base_data.path() + ": " + std::to_string(issues.unreadable_base) +
                " blocks of unchanged length cannot be read from it and count as changed");
  }
  if (patched_entries.bytes().size() < kFullIndex) {
    context.log(short_index_line("Patched", patched_index.path(), patched_entries.bytes().size()));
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
