#include "patch/indexed_read_in_place.h"

#include <algorithm>

namespace tavrinel::patch::indexed {
namespace {

// Bytes that a chunk's data may spread over beyond twice their size and still be read in one
// piece a side: room for small chunks and for the data of blocks that need no reading.
constexpr std::uint64_t kSlack = std::uint64_t{64} << 10;

}  // namespace

using common::IndexEntry;

void ChunkInPlace::DataSpan::add(std::uint64_t at, std::uint64_t length) {
  low = std::min(low, at);
  high = std::max(high, at + length);
  bytes += length;
}

std::optional<common::Bytes> ChunkInPlace::SpanView::of(const IndexEntry& e) const {
  const auto from = static_cast<std::size_t>(static_cast<std::uint64_t>(e.lookup) - low);
  const auto length = static_cast<std::size_t>(e.length);
  if (from > bytes.size() || bytes.size() - from < length) return std::nullopt;
  return bytes.subspan(from, length);
}

bool ChunkInPlace::compare(std::uint32_t first) {
  entries_ = read_chunk(in_, first);
  DataSpan base_span;
  DataSpan patched_span;
  sort_blocks(in_.chunk_end(first) - first, patched_span);
  // The data of the blocks to compare are those of the runs.
  for (const Run& r : runs_) {
    base_span.add(r.base, r.length);
    patched_span.add(r.patched, r.length);
  }
  if (!close_together(base_span) || !close_together(patched_span)) return false;

  first_ = first;
  base_ = view_of(in_.base_data, base_span);
  patched_ = view_of(in_.patched_data, patched_span);
  settle_all();
  return true;
}

void ChunkInPlace::sort_blocks(std::uint32_t count, DataSpan& others_patched) {
  runs_.clear();
  others_.clear();
  // Held in registers through the walk.
  const common::Bytes base_entries = entries_.base;
  const common::Bytes patched_entries = entries_.patched;
  const std::uint64_t base_size = in_.base_size;
  const std::uint64_t patched_size = in_.patched_size;
  Run run;
  bool run_open = false;
  auto close_run = [&] {
    if (run_open) runs_.push_back(run);
    run_open = false;
  };
  for (std::uint32_t k = 0; k < count; ++k) {
    const IndexEntry base = index_entry_at(base_entries, k);
    const IndexEntry patched = index_entry_at(patched_entries, k);
    const unsigned same_length = bit(base.length == patched.length);
    const unsigned nothing = bit(!patched.has_data()) & same_length;
    const unsigned compare = same_length & bit(patched.length > 0) &
                             readable_bit(patched, patched_size) & readable_bit(base, base_size);
    if ((nothing | compare) == 0) {
      const Fate fate = fate_of(base, patched, base_size, patched_size);
      if (fate == Fate::Nothing) continue;
      close_run();
      others_.push_back({k, fate});
      if (is_change(fate) && patched.length > 0) {
        others_patched.add(static_cast<std::uint64_t>(patched.lookup),
                           static_cast<std::uint64_t>(patched.length));
      }
      continue;
    }
    // All bits set for a block to compare, none for a block without data.
    const std::uint64_t mask = std::uint64_t{0} - std::uint64_t{compare};
    const std::uint64_t b_at = static_cast<std::uint32_t>(base.lookup);
    const std::uint64_t p_at = static_cast<std::uint32_t>(patched.lookup);
    const std::uint64_t length = static_cast<std::uint32_t>(patched.length);
    const unsigned follows =
        bit(run_open) & bit(b_at == run.base + run.length) & bit(p_at == run.patched + run.length);
    if ((compare & (follows ^ 1U)) != 0) {
      close_run();
      run = Run{k, k, b_at, p_at, 0};
      run_open = true;
    }
    run.length += length & mask;
    run.to += (k + 1 - run.to) & static_cast<std::uint32_t>(mask);
  }
  close_run();
}

bool ChunkInPlace::close_together(const DataSpan& span) const {
  if (span.low > span.high) return true;
  const std::uint64_t spread = span.high - span.low;
  return spread <= in_.window && spread <= 2 * span.bytes + kSlack;
}

ChunkInPlace::SpanView ChunkInPlace::view_of(BlockReader& data, const DataSpan& span) {
  if (span.low > span.high) return SpanView{common::Bytes{}, span.low};
  return SpanView{data.view(span.low, static_cast<std::size_t>(span.high - span.low)), span.low};
}

void ChunkInPlace::settle_all() {
  // Held in registers, and the two steps below inlined, through the blocks of the chunk.
  const SpanView base_view = base_;
  const SpanView patched_view = patched_;
  const ChunkEntries entries = entries_;
  const auto compare_and_emit = [&](std::uint32_t k, Fate fate) {
    const IndexEntry patched = index_entry_at(entries.patched, k);
    std::optional<common::Bytes> data;
    if (fate == Fate::Compare || (is_change(fate) && patched.length > 0)) {
      data = patched_view.of(patched);
      if (!data) fate = Fate::UnreadablePatched;
    }
    if (fate == Fate::Compare) {
      const auto base = base_view.of(index_entry_at(entries.base, k));
      if (!base) {
        fate = Fate::ChangeUnreadableBase;
      } else {
        fate = common::bytes_equal(*base, *data) ? Fate::Nothing : Fate::ChangeSameSized;
      }
    }
    out_.emit(first_ + k, fate, patched, data.value_or(common::Bytes{}));
  };
  // A run needs no record when its data are the same on both sides.
  const auto settle = [&](const Run& r) {
    const std::uint64_t base_at = r.base - base_view.low;
    const std::uint64_t patched_at = r.patched - patched_view.low;
    const bool held = base_at + r.length <= base_view.bytes.size() &&
                      patched_at + r.length <= patched_view.bytes.size();
    const auto length = static_cast<std::size_t>(r.length);
    if (held && common::bytes_equal(
                    base_view.bytes.subspan(static_cast<std::size_t>(base_at), length),
                    patched_view.bytes.subspan(static_cast<std::size_t>(patched_at), length))) {
      return;
    }
    for (std::uint32_t k = r.from; k < r.to; ++k) {
      const Fate fate = fate_of(index_entry_at(entries.base, k), index_entry_at(entries.patched, k),
                                in_.base_size, in_.patched_size);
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
}

}  // namespace tavrinel::patch::indexed
