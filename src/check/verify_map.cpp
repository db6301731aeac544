/*
 * Checks a map patch by walking the base and patched maps chunk by chunk and taking patch records
 * beside them. Each whole patched block must equal its record's bytes or, without a record, the
 * same base block. One record is held ahead and taken when the walk reaches its block, so records
 * match only in ascending block order.
 */
#include <optional>

#include "check/verify_kinds.h"
#include "common/byte_sum.h"
#include "common/file.h"
#include "patch/client_files.h"
#include "patch/patch_records.h"

namespace tavrinel::check {

using common::Bytes;
using patch::KindFiles;
using patch::kMapBlockSize;

void verify_map(const KindFiles& kind, KindReport& report) {
  common::InputFile base(kind.base_data);
  common::InputFile patched(kind.patched_data);
  common::InputFile patch(kind.patch);
  patch::MapRecordReader records(patch);
  std::optional<patch::MapRecord> record = records.next();

  patch::MapChunkReader base_chunks(base);
  patch::MapChunkReader patched_chunks(patched);
  std::uint32_t sum = 0;
  while (base_chunks.next() && patched_chunks.next()) {
    const std::uint32_t first = base_chunks.first_block();
    const std::uint32_t blocks = base_chunks.blocks();
    const Bytes base_chunk = base_chunks.chunk();
    const Bytes patched_chunk = patched_chunks.chunk();
    const std::size_t got_base = base_chunk.size();
    const std::size_t got_patched = patched_chunk.size();
    // The sum takes the chunk entire, so bytes of a trailing partial block count here though that
    // block is never compared.
    sum = common::add_byte_sum(sum, patched_chunk);
    for (std::uint32_t i = 0; i < blocks; ++i) {
      const std::uint32_t block = first + i;
      const std::size_t end = std::size_t{i + 1} * kMapBlockSize;
      std::optional<patch::MapRecord> taken;
      if (record && record->block == block) {
        taken = record;
        record = records.next();
        ++report.changed;
      }
      // With 2.5 blocks held, i = 2 gives an end of 3 blocks and is skipped, since the subspan
      // below would run past the chunk.
      if (end > got_patched) {
        // The run writes no record for a block that the patched map does not hold whole.
        if (taken) {
          report.fault(patch.path(), "holds a record for block " + num(block) + ", which " +
                                         patched.path() + " does not hold whole");
        } else if (end <= got_base) {
          report.leave_out("block " + num(block) + ": " + patched.path() +
                           " does not hold it whole");
        }
        continue;
      }
      ++report.compared;
      const Bytes wanted = patched_chunk.subspan(end - kMapBlockSize, kMapBlockSize);
      // A block past the end of the base with no record has no source at all, so it counts as
      // differing.
      const bool same =
          taken ? common::bytes_equal(taken->bytes, wanted)
          : end <= got_base
              ? common::bytes_equal(base_chunk.subspan(end - kMapBlockSize, kMapBlockSize), wanted)
              : false;
      if (!same) {
        ++report.differing;
        report.fault(taken ? patch.path() : patched.path(),
                     "block " + num(block) + ": " + base.path() + " with " + patch.path() +
                         " applied differs from " + patched.path());
      }
    }
  }
  if (!records.fault().empty()) {
    report.fault(patch.path(), records.fault() + "; the records from there on are not taken");
  }
  report.sum = sum;
}

}  // namespace tavrinel::check
