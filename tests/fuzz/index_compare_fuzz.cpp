// Fuzz target: the index comparison of the statics and multi generators on any index and data
// bytes. No byte outside the given ranges may be read (AddressSanitizer watches), and the
// data patch holds exactly the bytes that its totals count.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/byte_sink.h"
#include "fuzz_input.h"
#include "patch/indexed_patch.h"
#include "support/vector_sink.h"

using namespace tavrinel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parts = fuzz::split_parts(data, size, 4);
  // Copies of exactly their size, so that a read past a range is a read past a heap block.
  std::vector<std::vector<std::uint8_t>> copies;
  for (auto p : parts) copies.emplace_back(p.begin(), p.end());
  patch::MemoryBlockReader base_index(copies[0]);
  patch::MemoryBlockReader patched_index(copies[1]);
  patch::MemoryBlockReader base_data(copies[2]);
  patch::MemoryBlockReader patched_data(copies[3]);
  const std::size_t entries = std::max(copies[0].size(), copies[1].size()) / 12 + 1;
  test::VectorSink index_out, data_out;
  patch::IndexedPatchTotals totals;
  patch::IndexedPatchIssues issues;
  patch::compare_index_entries(base_index, patched_index, 0, static_cast<std::uint32_t>(entries),
                               base_data, patched_data, index_out, data_out, totals, issues);
  if (data_out.bytes.size() != totals.patch_size) std::abort();
  if (index_out.bytes.size() % 16 != 0) std::abort();
  return 0;
}
