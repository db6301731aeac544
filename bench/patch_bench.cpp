// The comparisons on in-memory buffers, so that a regression shows without disk noise.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/byte_sum.h"
#include "patch/map_patch.h"

namespace {

using namespace tavrinel;

struct NullSink : common::ByteSink {
  std::size_t bytes = 0;
  void write(common::Bytes data) override { bytes += data.size(); }
};

std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
  std::mt19937_64 random(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(random());
  return v;
}

// A whole map's blocks in one call, with one block in a thousand changed.
void BM_CompareMapBlocks(benchmark::State& state) {
  const std::size_t blocks = 0x60000;
  auto base = random_bytes(blocks * patch::kMapBlockSize, 1);
  auto patched = base;
  for (std::size_t b = 0; b < blocks; b += 1000) patched[b * patch::kMapBlockSize + 7] ^= 1;
  for (auto _ : state) {
    NullSink sink;
    patch::MapTotals totals;
    patch::compare_map_blocks(base, patched, 0, sink, totals);
    benchmark::DoNotOptimize(totals);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * base.size() * 2));
}
BENCHMARK(BM_CompareMapBlocks)->Unit(benchmark::kMillisecond);

void BM_ByteSum(benchmark::State& state) {
  auto data = random_bytes(1 << 24, 2);
  for (auto _ : state) benchmark::DoNotOptimize(common::add_byte_sum(0, data));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ByteSum)->Unit(benchmark::kMillisecond);

}  // namespace
