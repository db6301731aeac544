// Byte ranges as the generators see them, and their comparison.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace tavrinel::common {

using Bytes = std::span<const std::uint8_t>;
using MutableBytes = std::span<std::uint8_t>;

// True when both ranges have the same length and hold the same bytes; two empty ranges are equal.
inline bool bytes_equal(Bytes a, Bytes b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace tavrinel::common
