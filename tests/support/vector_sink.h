// A byte sink that keeps what is written, for tests of the comparisons.
#pragma once

#include <cstdint>
#include <vector>

#include "common/byte_sink.h"

namespace tavrinel::test {

struct VectorSink : common::ByteSink {
  std::vector<std::uint8_t> bytes;
  void write(common::Bytes data) override { bytes.insert(bytes.end(), data.begin(), data.end()); }
};

}  // namespace tavrinel::test
