// The verdata generator: every patched verdata entry without an identical base entry (file id,
// block id, length and data) is written with its data to the verdata patch file.
//   VerdataIssues issues;
//   VerdataTotals t = compare_verdata(base_image, patched_image, sink, issues);
#pragma once

#include <cstdint>
#include <functional>

#include "common/byte_sink.h"
#include "common/bytes.h"
#include "patch/client_files.h"
#include "patch/patch_kind.h"
#include "patch/patch_records.h"

namespace tavrinel::patch {

class GeneratorContext;
struct GeneratorResult;

// Every total wraps modulo 2^32.
struct VerdataTotals {
  std::uint32_t base_count = 0;     // the base file's header count
  std::uint32_t patched_count = 0;  // the patched file's header count
  std::uint32_t different = 0;      // records written
  std::uint32_t same = 0;           // patched entries that found an identical base entry
  std::uint32_t data_offset = 0;    // data bytes written so far
  std::uint32_t byte_sum = 0;       // every byte of the patched file
};

// What one verdata file held that the comparison could not take as it stands.
struct VerdataFileIssues {
  bool no_header = false;          // shorter than the 4-byte entry count: it holds no entries
  std::uint32_t entries_held = 0;  // entries wholly inside the file, at most the header count
  std::uint32_t outside = 0;       // entries held whose data range reaches past the file's end
};

struct VerdataIssues {
  VerdataFileIssues base;     // base entries outside never match
  VerdataFileIssues patched;  // patched entries outside are not written
};

// Compares two whole verdata images and writes a record, the patched entry with its lookup
// replaced by the running data offset followed by its data, for every patched entry that no
// base entry equals. Only the entries wholly inside each image take part, and no byte outside
// either image is read.
// step, when given, hears of the work done in steps of many entries: (done, total).
using LoadSteps = std::function<void(std::uint64_t done, std::uint64_t total)>;
VerdataTotals compare_verdata(common::Bytes base, common::Bytes patched, common::ByteSink& out,
                              VerdataIssues& issues, const LoadSteps& step = {});

// make_verdata_patch, the verdata generator's work inside its frame, is declared with the kinds'
// table (patch_kind.h).

}  // namespace tavrinel::patch
