/*
 * Checks that a table starts as zeros at sizes from none to just over 5 MiB, keeps writes at both
 * ends and throws for an impossible size.
 */
#include "common/zeroed_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace tavrinel::common {
namespace {

struct Pair {
  std::uint32_t a;
  std::uint32_t b;
};

// Sizes from the heap and from the system, below and above a large page.
TEST(ZeroedTable, StartsAsZerosAndHoldsWhatIsWrittenAtBothEnds) {
  for (const std::size_t count :
       {std::size_t{0}, std::size_t{1}, std::size_t{1000},
        (std::size_t{1} << 20) / sizeof(Pair) + 1, (std::size_t{5} << 20) / sizeof(Pair) + 3}) {
    SCOPED_TRACE(std::to_string(count) + " pairs");
    ZeroedTable<Pair> table(count);
    ASSERT_EQ(table.size(), count);
    EXPECT_TRUE(std::all_of(table.begin(), table.end(),
                            [](const Pair& p) { return p.a == 0 && p.b == 0; }));
    if (count == 0) continue;
    table[0] = Pair{1, 2};
    table[count - 1] = Pair{3, 4};
    // With one pair both ends are the same element, so the second write leaves b at 4.
    EXPECT_EQ(table[0].b, count == 1 ? 4u : 2u);
    EXPECT_EQ(table[count - 1].a, 3u);
  }
}

TEST(ZeroedTable, AskingForMoreThanMemoryCanAddressThrows) {
  // At 8 bytes a Pair this asks for about twice what size_t can count.
  EXPECT_THROW(ZeroedTable<Pair>(static_cast<std::size_t>(-1) / 4), std::bad_alloc);
}

}  // namespace
}  // namespace tavrinel::common
