#include "common/read_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace tavrinel::common {
namespace {

TEST(ReadSize, HalfTheCacheSharedByTheBuffersWithinItsBounds) {
  struct Case {
    std::size_t buffers;
    std::size_t cache;
    std::size_t expected;
  };
  constexpr std::size_t KiB = 1024;
  const Case cases[] = {
      {2, 1024 * KiB, 256 * KiB},    // two inputs in a mebibyte: a quarter each
      {2, 512 * KiB, 128 * KiB},     //
      {1, 512 * KiB, 256 * KiB},     //
      {2, 0, 128 * KiB},             // unknown: the assumed 512 KiB
      {2, 64 * KiB, 32 * KiB},       // a tiny cache: never below 32 KiB
      {2, 32768 * KiB, 1024 * KiB},  // a huge one: never above a mebibyte
      {0, 512 * KiB, 256 * KiB},     // no buffers count as one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.buffers) + " buffers, cache " + std::to_string(c.cache));
    EXPECT_EQ(read_size_for(c.buffers, c.cache), c.expected);
  }
  const std::size_t here = read_size_for(2);
  EXPECT_GE(here, 32 * KiB);
  EXPECT_LE(here, 1024 * KiB);
}

TEST(ReadBuffer, StartsOnAPageWhateverItsSize) {
  for (const std::size_t bytes : {std::size_t{1}, std::size_t{25088}, std::size_t{802816}}) {
    SCOPED_TRACE(bytes);
    ReadBuffer buffer(bytes);
    ASSERT_EQ(buffer.size(), bytes);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.bytes().data()) % 4096, 0u);
    buffer.bytes()[bytes - 1] = 7;
    EXPECT_EQ(std::as_const(buffer).bytes()[bytes - 1], 7);
  }
}

}  // namespace
}  // namespace tavrinel::common
