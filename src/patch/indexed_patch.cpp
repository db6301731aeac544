#include "patch/indexed_patch.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_sum.h"
#include "common/index_entry.h"
#include "patch/generator_frame.h"

namespace tavrinel::patch {
namespace {

using common::IndexEntry;
using common::kIndexEntrySize;

// Entries read per pass of the loop from each index file (96 KiB a file).
constexpr std::size_t kChunkEntries = 8192;

// The entry at position i of an index span; one that the span does not hold whole has no data.
IndexEntry entry_at(common::Bytes index, std::size_t i) {
  const std::size_t at = i * kIndexEntrySize;
  if (index.size() < kIndexEntrySize || at > index.size() - kIndexEntrySize) return IndexEntry{};
  return common::decode_index_entry(index.data() + at);
}

// Fetches the entry's data when its range lies inside the data; an empty span otherwise.
// A result shorter than the entry's length means the data could not be read.
common::Bytes fetch_block(const IndexEntry& e, BlockReader& data) {
  if (e.lookup < 0 || e.length < 0) return {};
  const auto end = static_cast<std::uint64_t>(e.lookup) + static_cast<std::uint64_t>(e.length);
  if (end > data.size()) return {};
  return data.fetch(static_cast<std::uint64_t>(e.lookup), static_cast<std::size_t>(e.length));
}

struct CountLabels {
  std::string_view same_sized;
  std::string_view different_sized;
  std::string_view patch_blocks;
  std::string_view patch_size;
};

GeneratorResult indexed_patch_result(const IndexedPatchTotals& totals, const CountLabels& labels) {
  return {totals.byte_sum,
          {std::string(labels.same_sized) + std::to_string(totals.same_sized),
           std::string(labels.different_sized) + std::to_string(totals.different_sized),
           std::string(labels.patch_blocks) + std::to_string(totals.patch_blocks),
           std::string(labels.patch_size) + std::to_string(totals.patch_size)}};
}

std::string short_index_line(std::string_view role, const std::string& path,
                             std::uint64_t bytes_read) {
  const std::uint64_t whole = bytes_read / kIndexEntrySize;
  return std::string(role) + " index " + path + " is short: it lacks entry " +
         std::to_string(whole) + " and every entry after it; those " +
         std::to_string(common::kBlockCount - whole) + " blocks count as blocks without data";
}

}  // namespace

void compare_index_entries(common::Bytes base_index, common::Bytes patched_index,
                           std::uint32_t first_block, std::uint32_t block_count,
                           BlockReader& base_data, BlockReader& patched_data,
                           common::ByteSink& index_out, common::ByteSink& data_out,
                           IndexedPatchTotals& totals, IndexedPatchIssues& issues) {
  for (std::uint32_t i = 0; i < block_count; ++i) {
    const std::uint32_t block = first_block + i;
    const IndexEntry base = entry_at(base_index, i);
    const IndexEntry patched = entry_at(patched_index, i);
    const bool same_length = base.length == patched.length;

    if (!patched.has_data()) {
      if (!same_length) index_out.write(common::removal_record(block));
      continue;
    }
    if (same_length && patched.length == 0) continue;  // two empty blocks are equal

    common::Bytes patched_bytes;
    if (patched.length != 0) {
      patched_bytes = fetch_block(patched, patched_data);
      if (patched.length < 0 || patched_bytes.size() != static_cast<std::size_t>(patched.length)) {
        ++issues.unreadable_patched;
        continue;
      }
    }

    if (same_length) {
      const common::Bytes base_bytes = base.has_data() ? fetch_block(base, base_data) : common::Bytes{};
      if (base_bytes.size() != patched_bytes.size()) {
        ++issues.unreadable_base;
      } else if (common::bytes_equal(base_bytes, patched_bytes)) {
        continue;
      }
      ++totals.same_sized;
    } else {
      ++totals.different_sized;
    }
    ++totals.patch_blocks;
    totals.patch_size += static_cast<std::uint32_t>(patched.length);
    index_out.write(common::change_record(patched, block));
    if (!patched_bytes.empty()) data_out.write(patched_bytes);
    totals.byte_sum = common::add_byte_sum(totals.byte_sum, patched_bytes);
  }
}

IndexedPatchTotals make_indexed_patch(GeneratorContext& context) {
  auto& base_index = context.input(0);
  auto& base_data = context.input(1);
  auto& patched_index = context.input(2);
  auto& patched_data = context.input(3);

  FileBlockReader base_reader(base_data);
  FileBlockReader patched_reader(patched_data);
  std::vector<std::uint8_t> base_chunk(kChunkEntries * kIndexEntrySize);
  std::vector<std::uint8_t> patched_chunk(kChunkEntries * kIndexEntrySize);
  IndexedPatchTotals totals;
  IndexedPatchIssues issues;
  std::uint64_t base_read = 0;
  std::uint64_t patched_read = 0;

  for (std::uint32_t first = 0; first < common::kBlockCount;) {
    const auto blocks = static_cast<std::uint32_t>(
        std::min<std::size_t>(kChunkEntries, common::kBlockCount - first));
    const std::size_t want = blocks * kIndexEntrySize;
    context.progress(first + blocks);
    const std::size_t got_base = base_index.read(common::MutableBytes(base_chunk).first(want));
    const std::size_t got_patched =
        patched_index.read(common::MutableBytes(patched_chunk).first(want));
    base_read += got_base;
    patched_read += got_patched;
    compare_index_entries(common::Bytes(base_chunk).first(got_base),
                          common::Bytes(patched_chunk).first(got_patched), first, blocks,
                          base_reader, patched_reader, context.output(0), context.output(1),
                          totals, issues);
    first += blocks;
  }

  constexpr std::uint64_t kFullIndex = std::uint64_t{common::kBlockCount} * kIndexEntrySize;
  if (base_read < kFullIndex) context.log(short_index_line("Base", base_index.path(), base_read));
  if (issues.unreadable_base != 0) {
    context.log("Base data " + base_data.path() + ": " + std::to_string(issues.unreadable_base) +
                " blocks of unchanged length cannot be read from it and count as changed");
  }
  if (patched_read < kFullIndex) {
    context.log(short_index_line("Patched", patched_index.path(), patched_read));
  }
  if (issues.unreadable_patched != 0) {
    context.log("Patched data " + patched_data.path() + ": " +
                std::to_string(issues.unreadable_patched) +
                " blocks with data outside the file are left out of the patch");
  }
  return totals;
}

GeneratorResult make_statics_patch(GeneratorContext& context) {
  const IndexedPatchTotals totals = make_indexed_patch(context);
  return indexed_patch_result(totals,
                       {" StaticSameSizedBlocks : ", " StaticDifferentSizedBlocks ",
                        " StaticPatchBlocks : ", " StaticPatchSize : "});
}

GeneratorResult make_multi_patch(GeneratorContext& context) {
  const IndexedPatchTotals totals = make_indexed_patch(context);
  return indexed_patch_result(totals,
                       {" MultiSameSizedBlocks : ", " MultiDifferentSizedBlocks ",
                        " MultiPatchBlocks : ", " MultiPatchSize : "});
}

}  // namespace tavrinel::patch
