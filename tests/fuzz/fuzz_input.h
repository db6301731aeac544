// The layout of a fuzz input that stands for several byte ranges: each range but the last is
// preceded by its length (32 bits, little-endian), cut to what is left; the last takes the rest.
// The seed maker packs sample files the same way.
//   auto parts = split_parts(data, size, 4);   // base index, patched index, base data, patched
//   data
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tavrinel::fuzz {

inline std::vector<std::span<const std::uint8_t>> split_parts(const std::uint8_t* data,
                                                              std::size_t size, std::size_t n) {
  std::vector<std::span<const std::uint8_t>> parts;
  std::span<const std::uint8_t> rest(data, size);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    std::size_t length = 0;
    if (rest.size() >= 4) {
      length = std::size_t{rest[0]} | std::size_t{rest[1]} << 8 | std::size_t{rest[2]} << 16 |
               std::size_t{rest[3]} << 24;
      rest = rest.subspan(4);
    } else {
      rest = {};
    }
    length = std::min(length, rest.size());
    parts.push_back(rest.first(length));
    rest = rest.subspan(length);
  }
  parts.push_back(rest);
  return parts;
}

inline std::string pack_parts(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i + 1 < parts.size()) {
      const auto n = static_cast<std::uint32_t>(parts[i].size());
      for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((n >> shift) & 0xFF));
    }
    out += parts[i];
  }
  return out;
}

}  // namespace tavrinel::fuzz
