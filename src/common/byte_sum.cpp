#include "common/byte_sum.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavrinel::common {

std::uint32_t add_byte_sum(std::uint32_t sum, Bytes data) {
  const std::uint8_t* p = data.data();
  const std::size_t n = data.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  // The sum of absolute differences against zero adds 8 bytes at a time into 64-bit lanes,
  // which cannot overflow on any buffer; four accumulators keep the adds independent.
  const __m128i zero = _mm_setzero_si128();
  __m128i acc[4] = {zero, zero, zero, zero};
  for (; i + 64 <= n; i += 64) {
    for (int k = 0; k < 4; ++k) {
      const __m128i v =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + std::size_t{16} * k));
      acc[k] = _mm_add_epi64(acc[k], _mm_sad_epu8(v, zero));
    }
  }
  const __m128i total = _mm_add_epi64(_mm_add_epi64(acc[0], acc[1]), _mm_add_epi64(acc[2], acc[3]));
  alignas(16) std::uint64_t lanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), total);
  sum += static_cast<std::uint32_t>(lanes[0] + lanes[1]);
#endif
  for (; i < n; ++i) sum += p[i];
  return sum;
}

}  // namespace tavrinel::common
