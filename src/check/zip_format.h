// The zip file format's fixed parts, as the archive writer and reader both use them: the record
// signatures and sizes, the methods and the 16-bit little-endian fields.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrinel::check {

inline constexpr std::uint32_t kLocalSignature = 0x04034b50;
inline constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
inline constexpr std::uint32_t kCentralSignature = 0x02014b50;
inline constexpr std::uint32_t kEndSignature = 0x06054b50;
inline constexpr std::size_t kLocalSize = 30;
inline constexpr std::size_t kDescriptorSize = 16;
inline constexpr std::size_t kCentralSize = 46;
inline constexpr std::size_t kEndSize = 22;

// The general purpose flag of an entry whose CRC and sizes follow its data.
inline constexpr std::uint16_t kFlagDescriptor = 0x0008;

inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflated = 8;

inline std::uint16_t read_le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

}  // namespace tavrinel::check
