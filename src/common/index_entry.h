// IndexEntry, the 12-byte entry of the client's index files.
//   IndexEntry e = decode_index_entry(bytes);   // lookup -1 means "no data"
#pragma once

#include <cstdint>

#include "common/le32.h"

namespace tavrinel::common {

// Block numbers handled by the statics, map and multi generators: 0 to 393,215.
inline constexpr std::uint32_t kBlockCount = 0x60000;
// The map's blocks lie on a grid of 768 columns by 512 rows, column by column: block n at
// column n / 512, row n % 512.
inline constexpr std::uint32_t kMapGridColumns = 768;
inline constexpr std::uint32_t kMapGridRows = 512;
static_assert(kMapGridColumns * kMapGridRows == kBlockCount);

inline constexpr std::size_t kIndexEntrySize = 12;

struct IndexEntry {
  std::int32_t lookup = -1;
  std::int32_t length = -1;
  std::int32_t extra = 0;

  bool has_data() const { return lookup != -1; }
};

inline IndexEntry decode_index_entry(const std::uint8_t* p) {
  return {static_cast<std::int32_t>(read_le32(p)), static_cast<std::int32_t>(read_le32(p + 4)),
          static_cast<std::int32_t>(read_le32(p + 8))};
}

inline void encode_index_entry(const IndexEntry& e, std::uint8_t* p) {
  write_le32(p, static_cast<std::uint32_t>(e.lookup));
  write_le32(p + 4, static_cast<std::uint32_t>(e.length));
  write_le32(p + 8, static_cast<std::uint32_t>(e.extra));
}

}  // namespace tavrinel::common
