// The indexes the verdata comparison finds base entries with: by their three numbers (file id,
// block id, length) from the entry table alone, or by content; the hashes and open-addressing
// slots behind them, and the listener that hears of a comparison's steps.
//   const NumbersIndex numbers(base_table, issues.base.outside, report);
//   if (numbers.crowded()) { const ContentIndex content(base_table); ... }
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "common/bytes.h"
#include "common/zeroed_table.h"
#include "patch/client_files.h"
#include "patch/patch_records.h"
#include "patch/verdata_patch.h"

namespace tavrinel::patch {

// Entries handled between two reports of a load's steps.
constexpr std::uint32_t kEntriesPerStep = 1 << 16;

inline std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

// A hash of the three numbers that must agree and of the data bytes, so that base entries that
// share file id, block id and length but hold other data rarely meet in the table.
inline std::uint64_t entry_hash(const VerdataEntry& e, common::Bytes data) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  const auto step = [](std::uint64_t h, const std::uint8_t* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return std::rotl((h ^ word) * kMul, 27);
  };
  std::uint64_t h = kMul ^ e.length;
  std::size_t i = 0;
  // Four lanes that do not wait for each other take 32 bytes a round.
  if (data.size() >= 32) {
    std::array<std::uint64_t, 4> lane = {h, h ^ 0x243F6A8885A308D3ull, h ^ 0x13198A2E03707344ull,
                                         h ^ 0xA4093822299F31D0ull};
    for (; i + 32 <= data.size(); i += 32) {
      for (std::size_t k = 0; k < 4; ++k) lane[k] = step(lane[k], data.data() + i + 8 * k);
    }
    h = mix(lane[0] ^ std::rotl(lane[1], 16) ^ std::rotl(lane[2], 32) ^ std::rotl(lane[3], 48));
  }
  for (; i + 8 <= data.size(); i += 8) h = step(h, data.data() + i);
  std::uint64_t tail = 0;
  for (std::size_t shift = 0; i < data.size(); ++i, shift += 8)
    tail |= std::uint64_t{data[i]} << shift;
  h = std::rotl((h ^ tail) * kMul, 27);
  return mix(h ^ mix((std::uint64_t{e.file_id} << 32 | e.block_id) + 0x632BE59BD9B4E019ull));
}

// The hash of the three numbers that must agree.
inline std::uint64_t key_hash(const VerdataEntry& e) {
  return mix((std::uint64_t{e.file_id} << 32 | e.block_id) ^
             mix(std::uint64_t{e.length} + 0x632BE59BD9B4E019ull));
}

inline bool same_numbers(const VerdataEntry& a, const VerdataEntry& b) {
  return a.file_id == b.file_id && a.block_id == b.block_id && a.length == b.length;
}

// The slots of an open-addressing table: an entry's position plus one (0 marks an empty slot)
// and the low 32 bits of a hash, whose high bits choose the home slot.
struct Slot {
  std::uint32_t entry = 0;
  std::uint32_t tag = 0;
};

inline std::uint32_t tag_of(std::uint64_t h) { return static_cast<std::uint32_t>(h); }

// Slots for held entries: a third of them stays empty, so that the chains stay short.
inline std::size_t slots_for(std::uint32_t held) {
  return std::max<std::size_t>(16, std::size_t{held} * 3 / 2);
}

// The home slot of a hash among size slots: the hash's range scaled to the table, so that its
// high bits decide.
inline std::size_t home_of(std::uint64_t h, std::size_t size) {
  __extension__ using Wide = unsigned __int128;
  return static_cast<std::size_t>((static_cast<Wide>(h) * size) >> 64);
}

// A listener for a comparison's steps that hears each step only when it is beyond the last one
// it heard, so that work started over after a change of plan never reports going back.
class StepReport {
 public:
  StepReport(const LoadSteps& step, std::uint64_t total) : step_(step), total_(total) {}

  void operator()(std::uint64_t done) {
    if (!step_ || (heard_ && done <= last_)) return;
    heard_ = true;
    last_ = done;
    step_(done, total_);
  }
  std::uint64_t total() const { return total_; }

 private:
  const LoadSteps& step_;
  std::uint64_t total_;
  std::uint64_t last_ = 0;
  bool heard_ = false;
};

// The base entries inside their file by their three numbers (file id, block id, length), set
// up from the entry table alone: building it reads no data. A patched entry then compares its
// data with the few base entries that share its numbers. Where more than kCrowded base entries
// share a tag the index gives up (crowded()), and the comparison goes by content instead, so
// that no search walks a long run of them.
class NumbersIndex {
 public:
  static constexpr std::uint32_t kCrowded = 8;

  // Counts the base entries outside their file; report hears of the entries done.
  NumbersIndex(const VerdataTable& table, std::uint32_t& outside, StepReport& report);

  bool crowded() const { return crowded_; }
  std::size_t home(std::uint64_t h) const { return home_of(h, slots_.size()); }
  const void* slot_address(std::size_t s) const { return &slots_[s]; }
  std::size_t next(std::size_t s) const { return s + 1 == slots_.size() ? 0 : s + 1; }

  // From slot s of h's chain on: the first slot that is empty or carries h's tag.
  std::size_t candidate(std::size_t s, std::uint64_t h) const {
    while (slots_[s].entry != 0 && slots_[s].tag != tag_of(h)) s = next(s);
    return s;
  }
  // The base entry in slot s plus one, 0 for an empty slot.
  std::uint32_t entry_in(std::size_t s) const { return slots_[s].entry; }

  // Whether a base entry equals e with data, searched from slot s of the chain of e's hash h.
  bool holds_from(std::size_t s, std::uint64_t h, const VerdataEntry& e, common::Bytes data) const {
    for (s = candidate(s, h); slots_[s].entry != 0; s = candidate(next(s), h)) {
      const VerdataEntry b = table_.entry(slots_[s].entry - 1);
      if (same_numbers(b, e) && common::bytes_equal(table_.data(b), data)) return true;
    }
    return false;
  }

 private:
  bool insert(std::uint64_t h, std::uint32_t k);

  const VerdataTable& table_;
  common::ZeroedTable<Slot> slots_;
  bool crowded_ = false;
};

// Entries of one table inside their file, by content: their numbers and their data. Entries equal
// to one already in the table are left out, so that runs of duplicates keep the chains short; the
// slot of an entry's content then stands for all of them.
class ContentIndex {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Every entry of the table inside its file.
  explicit ContentIndex(const VerdataTable& table);
  // The entries at the positions given, each inside its file; slots gets the slot of each.
  ContentIndex(const VerdataTable& table, std::span<const std::uint32_t> positions,
               std::vector<std::size_t>& slots);

  // The slot of the content equal to e with data, kNone where the table holds no such entry.
  std::size_t slot_of(const VerdataEntry& e, common::Bytes data) const {
    const std::size_t s = find(entry_hash(e, data), e, data);
    return slots_[s].entry != 0 ? s : kNone;
  }
  bool contains(const VerdataEntry& e, common::Bytes data) const {
    return slot_of(e, data) != kNone;
  }
  std::size_t size() const { return slots_.size(); }

 private:
  // Puts entry k, e, in the table unless its content is there already; its slot.
  std::size_t add(std::uint32_t k, const VerdataEntry& e);

  // The slot of an entry equal to e with data, or the empty slot that ends h's chain.
  std::size_t find(std::uint64_t h, const VerdataEntry& e, common::Bytes data) const {
    std::size_t s = home_of(h, slots_.size());
    for (; slots_[s].entry != 0; s = s + 1 == slots_.size() ? 0 : s + 1) {
      if (slots_[s].tag != tag_of(h)) continue;
      const VerdataEntry b = table_.entry(slots_[s].entry - 1);
      if (same_numbers(b, e) && common::bytes_equal(table_.data(b), data)) return s;
    }
    return s;
  }

  const VerdataTable& table_;
  common::ZeroedTable<Slot> slots_;
};

}  // namespace tavrinel::patch
