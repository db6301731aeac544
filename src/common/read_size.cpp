#include "common/read_size.h"

#include <algorithm>

namespace tavrinel::common {

std::size_t read_size_for(std::size_t buffers, std::size_t cache_bytes) {
  constexpr std::size_t kLeast = std::size_t{32} << 10;
  constexpr std::size_t kMost = std::size_t{1} << 20;
  if (cache_bytes == 0) cache_bytes = kAssumedLevel2Cache;
  const std::size_t each = cache_bytes / 2 / std::max<std::size_t>(buffers, 1);
  return std::clamp(each, kLeast, kMost);
}

std::size_t read_size_for(std::size_t buffers) {
  static const std::size_t cache = level2_cache_bytes();
  return read_size_for(buffers, cache);
}

}  // namespace tavrinel::common
