// The comparisons on in-memory buffers, so that a regression shows without disk noise.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "common/byte_sum.h"
#include "common/index_entry.h"
#include "patch/client_files.h"
#include "patch/indexed_patch.h"
#include "patch/map_patch.h"
#include "patch/verdata_patch.h"

namespace {

using namespace tavrinel;

struct NullSink : common::ByteSink {
  std::size_t bytes = 0;
  void write(common::Bytes data) override { bytes += data.size(); }
};

// Bytes kept in a vector, for building inputs through the client files' writers.
struct BufferSink : common::ByteSink {
  std::vector<std::uint8_t>& out;
  explicit BufferSink(std::vector<std::uint8_t>& into) : out(into) {}
  void write(common::Bytes data) override { out.insert(out.end(), data.begin(), data.end()); }
};

// Takes the low byte of one draw per output byte; the same size and seed give the same bytes.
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
  // Flips a bit in byte 7 of blocks 0, 1000, 2000 and so on up to 393,000, which makes 394 changed
  // blocks out of 393,216.
  for (std::size_t b = 0; b < blocks; b += 1000) patched[b * patch::kMapBlockSize + 7] ^= 1;
  for (auto _ : state) {
    // Sink and totals are new in each round, so counts do not build up over the iterations.
    NullSink sink;
    patch::MapTotals totals;
    patch::compare_map_blocks(base, patched, 0, sink, totals);
    // Marks the result as used, so the compiler cannot drop the work that produced it.
    benchmark::DoNotOptimize(totals);
  }
  // Both sides are read, hence twice the size of one.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * base.size() * 2));
}
BENCHMARK(BM_CompareMapBlocks)->Unit(benchmark::kMillisecond);

void BM_ByteSum(benchmark::State& state) {
  auto data = random_bytes(1 << 24, 2);
  for (auto _ : state) benchmark::DoNotOptimize(common::add_byte_sum(0, data));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ByteSum)->Unit(benchmark::kMillisecond);

// Full-size statics-like index images over one data image, one block in a hundred changed.
void BM_CompareIndexEntries(benchmark::State& state) {
  const std::uint32_t blocks = common::kBlockCount;
  std::vector<std::uint8_t> base_index(blocks * common::kIndexEntrySize);
  std::vector<std::uint8_t> data;
  std::mt19937 random(3);
  for (std::uint32_t n = 0; n < blocks; ++n) {
    // About three blocks in ten keep this entry and have no data.
    common::IndexEntry e{-1, -1, 0};
    if (random() % 10 < 7) {
      e.lookup = static_cast<std::int32_t>(data.size());
      // Lengths are multiples of 7 from 7 to 168. The lookup is taken before the data grows, so
      // the blocks lie end to end.
      e.length = static_cast<std::int32_t>(7 * (1 + random() % 24));
      data.resize(data.size() + static_cast<std::size_t>(e.length), static_cast<std::uint8_t>(n));
    }
    common::encode_index_entry(e, base_index.data() + n * common::kIndexEntrySize);
  }
  auto patched_data = data;
  // The longest block is 168 bytes, so flips 8000 bytes apart never hit the same block twice.
  // Blocks average about 61 bytes with the empty ones counted, so roughly one in 130 changes.
  for (std::size_t i = 0; i < patched_data.size(); i += 8000) patched_data[i] ^= 1;
  for (auto _ : state) {
    NullSink index_out, data_out;
    patch::IndexedPatchTotals totals;
    patch::IndexedPatchIssues issues;
    // Both sides read the same index image, so every lookup and length matches and the data has to
    // be compared to find a difference.
    patch::MemoryBlockReader base_entries(base_index), patched_entries(base_index);
    patch::MemoryBlockReader base_reader(data), patched_reader(patched_data);
    patch::compare_index_entries(base_entries, patched_entries, 0, blocks, base_reader,
                                 patched_reader, index_out, data_out, totals, issues);
    benchmark::DoNotOptimize(totals);
  }
  // Counts the data of both sides but not the index bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size() * 2));
}
BENCHMARK(BM_CompareIndexEntries)->Unit(benchmark::kMillisecond);

// Verdata images of state.range(0) entries a side, the patched one shuffled, 5 % changed.
void BM_CompareVerdata(benchmark::State& state) {
  const auto entries = static_cast<std::uint32_t>(state.range(0));
  std::mt19937 random(4);
  // Indexed by entry number, not by position, so an entry keeps its length when the order is
  // shuffled.
  std::vector<std::uint32_t> lengths(entries);
  for (auto& l : lengths) l = random() % 64;
  auto image = [&](const std::vector<std::uint32_t>& order, bool changed) {
    std::vector<std::uint8_t> file;
    BufferSink sink{file};
    patch::VerdataWriter writer(sink, entries);
    // The entries are written first and the data after them, in two passes over the same order.
    for (const std::uint32_t e : order) {
      if (!writer.add_entry({e % 32, e, 0, lengths[e], 0})) std::abort();
    }
    std::vector<std::uint8_t> data;
    for (const std::uint32_t e : order) {
      data.resize(lengths[e]);
      for (std::uint32_t i = 0; i < lengths[e]; ++i) {
        // In the changed image, each byte of every twentieth entry is one higher: byte 3 of entry
        // 40 is 43 in the base and 44 in the patched image. Entries of length 0 stay equal.
        data[i] = static_cast<std::uint8_t>(e + i + (changed && e % 20 == 0 ? 1 : 0));
      }
      writer.add_data(data);
    }
    return file;
  };
  std::vector<std::uint32_t> order(entries);
  for (std::uint32_t k = 0; k < entries; ++k) order[k] = k;
  auto base = image(order, false);
  // The base image is already built in number order, so the shuffle affects only the patched one
  // and matching by position would fail.
  std::shuffle(order.begin(), order.end(), random);
  auto patched = image(order, true);
  for (auto _ : state) {
    NullSink out;
    patch::VerdataIssues issues;
    benchmark::DoNotOptimize(patch::compare_verdata(base, patched, out, issues));
  }
  // An item is one entry of one side, so the rates for the two sizes can be compared directly.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries));
}
BENCHMARK(BM_CompareVerdata)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
