/*
 * Builds the base entries in memory and writes them, then changes, extends and shuffles a copy and
 * writes that as the patched file. Both lists go through write_verdata_file, which puts the whole
 * table before the data, stages the file in the caller's commit and counts it in the summary.
 */
#include <cstdint>
#include <vector>

#include "common/file.h"
#include "patch/verdata_patch.h"
#include "sample/sample_writers.h"

namespace tavrinel::sample {
namespace {

using Buffer = std::vector<std::uint8_t>;
using patch::RunRequest;

struct SampleEntry {
  std::uint32_t file_id = 0;
  std::uint32_t block_id = 0;
  std::uint32_t extra = 0;
  Buffer data;
};

// The entries in their order, each one's data after the table in the same order.
void write_verdata_file(const std::string& path, const std::vector<SampleEntry>& entries,
                        SampleSummary& summary, common::FileCommit& commit) {
  common::OutputFile out(path, 1 << 20);
  patch::VerdataWriter writer(out, static_cast<std::uint32_t>(entries.size()));
  std::uint64_t bytes = patch::kVerdataHeaderSize + patch::kVerdataEntrySize * entries.size();
  for (const SampleEntry& e : entries) {
    if (!writer.add_entry(
            {e.file_id, e.block_id, 0, static_cast<std::uint32_t>(e.data.size()), e.extra})) {
      throw common::FileError("Unable to write to " + path);
    }
  }
  for (const SampleEntry& e : entries) {
    writer.add_data(e.data);
    bytes += e.data.size();
  }
  commit.stage(out);
  summary.bytes_written += bytes;
  ++summary.files;
}

}  // namespace

void write_verdata(Random& random, SampleSummary& summary, const std::string& dir,
                   std::uint32_t entries, std::uint32_t changes, common::FileCommit& commit) {
  std::vector<SampleEntry> base(entries);
  for (std::uint32_t k = 0; k < entries; ++k) {
    base[k].file_id = random.below(32);
    base[k].block_id = k;
    base[k].extra = random.below(4);
    base[k].data.resize(random.below(64) == 0 ? 0 : 1 + random.below(400));
    random.fill(base[k].data.data(), base[k].data.size());
  }
  write_verdata_file(dir + "/base/" + client_name(&RunRequest::base_verdata), base, summary,
                     commit);

  std::vector<SampleEntry> patched = base;
  std::uint32_t kind = 0;
  for (std::uint32_t k : pick(random, entries, changes)) {
    SampleEntry& e = patched[k];
    // The kinds take turns, so 10 changes give 3, 3, 2 and 2 of them, except that an entry without
    // data passes from the first kind to the second.
    switch (kind++ % 4) {
      case 0:  // changed data
        if (!e.data.empty()) {
          e.data[random.below(static_cast<std::uint32_t>(e.data.size()))] ^= 0x33;
          break;
        }
        [[fallthrough]];
      case 1:  // another length
        e.data.push_back(0x42);
        break;
      case 2:  // a new entry beside the old one
        // push_back may move the storage and leave e dangling, so the copy is reached through
        // back().
        patched.push_back(e);
        // Base block ids run from 0 to entries - 1, so the sum lies outside them: with 100
        // entries, 7 becomes 107.
        patched.back().block_id += entries;
        break;
      default:  // extra only: still the same entry
        // The base extra is 0 to 3, so this flip always alters it: 2 becomes 18.
        e.extra ^= 0x10;
        break;
    }
  }
  // Another order, which the comparison by content does not mind.
  for (std::size_t i = patched.size(); i > 1; --i) {
    std::swap(patched[i - 1], patched[random.below(static_cast<std::uint32_t>(i))]);
  }
  write_verdata_file(dir + "/patched/" + client_name(&RunRequest::patched_verdata), patched,
                     summary, commit);
}

}  // namespace tavrinel::sample
