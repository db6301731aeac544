// Byte sums: unsigned 32-bit totals of byte values that wrap modulo 2^32.
//   std::uint32_t sum = add_byte_sum(0, block);
#pragma once

#include <cstdint>

#include "common/bytes.h"

namespace tavrinel::common {

// Returns sum plus the value (0 to 255) of every byte of data, modulo 2^32.
std::uint32_t add_byte_sum(std::uint32_t sum, Bytes data);

}  // namespace tavrinel::common
