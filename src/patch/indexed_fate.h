// What one block of an index + data file pair comes to, told from its two index entries: the
// fates that every reading of the indexed comparison shares, and the tests of an entry's range
// that decide them. Used only by the comparison's own files.
//   const Fate fate = fate_of(base, patched, base_data.size(), patched_data.size());
//   if (fate == Fate::Compare) { /* the data decide */ }
#pragma once

#include <cstdint>

#include "common/index_entry.h"

namespace tavrinel::patch::indexed {

// Blocks handled between two reports of progress, and read from each index file at a time.
inline constexpr std::uint32_t kChunkBlocks = 2048;

// Whether the entry's range lies inside data of the given size.
inline bool readable(const common::IndexEntry& e, std::uint64_t size) {
  if (e.lookup < 0 || e.length < 0) return false;
  return static_cast<std::uint64_t>(e.lookup) + static_cast<std::uint64_t>(e.length) <= size;
}

// 1 for true, 0 for false: such bits, joined by & and |, decide without a jump.
constexpr unsigned bit(bool b) { return static_cast<unsigned>(b); }

// readable() as a bit: for blocks whose data are read in a mix that jumps mispredict.
inline unsigned readable_bit(const common::IndexEntry& e, std::uint64_t size) {
  const auto lookup = static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.lookup));
  const auto length = static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.length));
  return bit(e.lookup >= 0) & bit(e.length >= 0) & bit(lookup + length <= size);
}

inline std::uint64_t end_of(const common::IndexEntry& e) {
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

inline Fate fate_of(const common::IndexEntry& base, const common::IndexEntry& patched,
                    std::uint64_t base_size, std::uint64_t patched_size) {
  const bool same_length = base.length == patched.length;
  if (!patched.has_data()) return same_length ? Fate::Nothing : Fate::Removal;
  if (same_length && patched.length == 0) return Fate::Nothing;  // two empty blocks are equal
  if (patched.length != 0 && !readable(patched, patched_size)) return Fate::UnreadablePatched;
  if (!same_length) return Fate::ChangeDifferentSized;
  if (!base.has_data() || !readable(base, base_size)) return Fate::ChangeUnreadableBase;
  return Fate::Compare;
}

inline bool is_change(Fate fate) {
  return fate == Fate::ChangeSameSized || fate == Fate::ChangeDifferentSized ||
         fate == Fate::ChangeUnreadableBase;
}

}  // namespace tavrinel::patch::indexed
