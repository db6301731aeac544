/*
 * Checks that add_byte_sum carries a 32-bit sum on from a start value, on fixed cases and against
 * a plain loop over many slices.
 */
#include "common/byte_sum.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrinel::common {
namespace {

TEST(ByteSum, AddsByteValuesAndWrapsModulo2To32) {
  struct Case {
    const char* name;
    std::uint32_t start;
    std::vector<std::uint8_t> bytes;
    // In the wrapping case 33 * 255 = 8415 is added to a start 16 below 2^32, which leaves 8399.
    std::uint32_t expected;
  } cases[] = {
      {"empty", 7, {}, 7},
      {"01 02 03 FF", 0, {0x01, 0x02, 0x03, 0xFF}, 261},
      {"wraps past 4294967295", 0xFFFFFFF0u, std::vector<std::uint8_t>(33, 0xFF),
       0xFFFFFFF0u + 33u * 255u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(add_byte_sum(c.start, c.bytes), c.expected);
  }
}

TEST(ByteSum, SameResultForEveryLengthAndAlignment) {
  std::vector<std::uint8_t> data(1000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 11);
  // Offsets 0 to 19 pass a full 16-byte step; the furthest slice ends at 519, inside the 1000
  // bytes.
  for (std::size_t from = 0; from < 20; ++from) {
    for (std::size_t len : {0u, 1u, 15u, 16u, 17u, 33u, 500u}) {
      std::uint32_t expected = 0;
      for (std::size_t i = from; i < from + len; ++i) expected += data[i];
      EXPECT_EQ(add_byte_sum(0, Bytes(data).subspan(from, len)), expected) << from << "+" << len;
    }
  }
}

}  // namespace
}  // namespace tavrinel::common
