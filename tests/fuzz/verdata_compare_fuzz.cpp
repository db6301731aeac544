// Fuzz target: the verdata comparison on any two images. No byte outside either image may be
// read (AddressSanitizer watches), and every patched entry is counted once.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/byte_sink.h"
#include "fuzz_input.h"
#include "patch/verdata_patch.h"
#include "support/vector_sink.h"

using namespace tavrinel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parts = fuzz::split_parts(data, size, 2);
  const std::vector<std::uint8_t> base(parts[0].begin(), parts[0].end());
  const std::vector<std::uint8_t> patched(parts[1].begin(), parts[1].end());
  test::VectorSink out;
  patch::VerdataIssues issues;
  const patch::VerdataTotals totals = patch::compare_verdata(base, patched, out, issues);
  if (std::uint64_t{totals.same} + totals.different + issues.patched.outside !=
      issues.patched.entries_held) {
    std::abort();
  }
  return 0;
}
