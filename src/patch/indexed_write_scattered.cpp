#include "patch/indexed_write_scattered.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/file.h"

namespace tavrinel::patch::indexed {

using common::IndexEntry;

void ScatteredWriter::write(std::uint32_t first) {
  first_ = first;
  next_ = first;
  written_ = first;
  while (written_ < in_.block_count) {
    const std::optional<std::size_t> used = take_round();
    if (used) gather(*used);
    write_round(!used);
  }
}

IndexEntry ScatteredWriter::entry(std::uint32_t block) {
  const std::uint32_t start = block - (block - first_) % kChunkBlocks;
  if (start != chunk_) {
    chunk_ = start;
    patched_chunk_ =
        in_.patched_index.view(std::uint64_t{start} * common::kIndexEntrySize,
                               std::size_t{in_.chunk_end(start) - start} * common::kIndexEntrySize);
  }
  return index_entry_at(patched_chunk_, block - start);
}

std::optional<std::size_t> ScatteredWriter::take_round() {
  gathered_.clear();
  std::size_t used = 0;
  for (; next_ < in_.block_count; ++next_) {
    const Fate fate = fates_[next_ - first_];
    if (!is_change(fate)) continue;
    const IndexEntry patched = entry(next_);
    const auto length = static_cast<std::size_t>(patched.length);
    if (length > in_.window) {
      // Goes out alone, after the blocks before it.
      if (gathered_.empty()) {
        gathered_.push_back({next_, patched, 0, false});
        ++next_;
        return std::nullopt;
      }
      break;
    }
    if (used + length > in_.window) break;
    gathered_.push_back({next_, patched, used, false});
    used += length;
  }
  return used;
}

void ScatteredWriter::write_round(bool long_block) {
  std::size_t g = 0;
  for (; written_ < next_; ++written_) {
    const Fate fate = fates_[written_ - first_];
    if (!is_change(fate)) {
      out_.emit(written_, fate, IndexEntry{}, {});
    } else {
      const Gathered& item = gathered_[g++];
      if (long_block) {
        write_long_block(item.patched);
        out_.emit(written_, fate, item.patched, {});
      } else if (item.short_read) {
        out_.emit(written_, Fate::UnreadablePatched, item.patched, {});
      } else {
        out_.emit(written_, fate, item.patched,
                  common::Bytes(buffer_).subspan(item.slot,
                                                 static_cast<std::size_t>(item.patched.length)));
      }
    }
    progress_.report(written_ + 1);
  }
}

void ScatteredWriter::gather(std::size_t bytes) {
  if (buffer_.size() < bytes) buffer_.resize(bytes);
  std::vector<std::uint32_t> order;
  for (std::uint32_t k = 0; k < gathered_.size(); ++k) {
    if (gathered_[k].patched.length > 0) order.push_back(k);
  }
  const auto less = [&](std::uint32_t a, std::uint32_t b) {
    return gathered_[a].patched.lookup < gathered_[b].patched.lookup;
  };
  if (!std::is_sorted(order.begin(), order.end(), less)) {
    std::stable_sort(order.begin(), order.end(), less);
  }
  for_each_in_file_order(
      in_.patched_data, order.size(),
      [&](std::size_t k) {
        const IndexEntry& e = gathered_[order[k]].patched;
        return ByteRange{static_cast<std::uint64_t>(e.lookup), static_cast<std::size_t>(e.length)};
      },
      in_.view,
      [&](std::size_t k, std::size_t at, common::Bytes piece) {
        Gathered& item = gathered_[order[k]];
        if (piece.empty()) {
          item.short_read = true;
        } else {
          std::memcpy(buffer_.data() + item.slot + at, piece.data(), piece.size());
        }
      });
}

void ScatteredWriter::write_long_block(const IndexEntry& patched) {
  for_each_in_file_order(
      in_.patched_data, 1,
      [&](std::size_t) {
        return ByteRange{static_cast<std::uint64_t>(patched.lookup),
                         static_cast<std::size_t>(patched.length)};
      },
      in_.view,
      [&](std::size_t, std::size_t, common::Bytes piece) {
        if (piece.empty()) {
          throw common::FileError("Unable to read from " + in_.patched_data.name());
        }
        out_.write_data(piece);
      });
}

}  // namespace tavrinel::patch::indexed
