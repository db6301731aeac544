#include "common/byte_sum.h"

namespace tavrinel::common {

std::uint32_t add_byte_sum(std::uint32_t sum, Bytes data) {
  // Sixteen independent lanes let the compiler vectorise the loop; the wrap of the total is
  // the same whatever the order of the additions.
  constexpr std::size_t kLanes = 16;
  std::uint32_t lanes[kLanes] = {};
  std::size_t i = 0;
  const std::uint8_t* p = data.data();
  const std::size_t whole = data.size() - data.size() % kLanes;
  for (; i < whole; i += kLanes) {
    for (std::size_t l = 0; l < kLanes; ++l) lanes[l] += p[i + l];
  }
  for (; i < data.size(); ++i) sum += p[i];
  for (std::uint32_t lane : lanes) sum += lane;
  return sum;
}

}  // namespace tavrinel::common
