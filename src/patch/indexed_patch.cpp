#include "patch/indexed_patch.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_sum.h"
#include "common/index_entry.h"
#include "patch/client_files.h"
#include "patch/generator_frame.h"
#include "patch/indexed_pass.h"

namespace tavrinel::patch {
namespace {

using common::kIndexEntrySize;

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

void compare_index_entries(BlockReader& base_index, BlockReader& patched_index,
                           std::uint32_t first_block, std::uint32_t block_count,
                           BlockReader& base_data, BlockReader& patched_data,
                           common::ByteSink& index_out, common::ByteSink& data_out,
                           IndexedPatchTotals& totals, IndexedPatchIssues& issues,
                           const std::function<void(std::uint32_t)>& progress,
                           const IndexedPatchLimits& limits) {
  const indexed::PassInputs in{base_index,
                               patched_index,
                               base_data,
                               patched_data,
                               block_count,
                               std::max<std::size_t>(limits.window, 1),
                               std::max<std::size_t>(std::min(limits.view, limits.window), 1)};
  indexed::PassOutput out(first_block, index_out, data_out, totals, issues);
  indexed::PassProgress pass_progress(block_count, progress);
  indexed::IndexedPass(in, out, pass_progress).run();
}

IndexedPatchTotals make_indexed_patch(GeneratorContext& context) {
  auto& base_index = context.input(0);
  auto& base_data = context.input(1);
  auto& patched_index = context.input(2);
  auto& patched_data = context.input(3);

  FileBlockReader base_entries(base_index);
  FileBlockReader patched_entries(patched_index);
  FileBlockReader base_reader(base_data);
  FileBlockReader patched_reader(patched_data);
  IndexedPatchTotals totals;
  IndexedPatchIssues issues;
  compare_index_entries(base_entries, patched_entries, 0, common::kBlockCount, base_reader,
                        patched_reader, context.output(0), context.output(1), totals, issues,
                        [&](std::uint32_t done) { context.progress(done); });

  constexpr std::uint64_t kFullIndex = std::uint64_t{common::kBlockCount} * kIndexEntrySize;
  const std::uint64_t base_read = std::min(base_entries.size(), kFullIndex);
  const std::uint64_t patched_read = std::min(patched_entries.size(), kFullIndex);
  if (base_read < kFullIndex) {
    context.log(short_index_line("Base", base_index.path(), base_read));
  }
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
  return indexed_patch_result(totals, {" StaticSameSizedBlocks : ", " StaticDifferentSizedBlocks ",
                                       " StaticPatchBlocks : ", " StaticPatchSize : "});
}

GeneratorResult make_multi_patch(GeneratorContext& context) {
  const IndexedPatchTotals totals = make_indexed_patch(context);
  return indexed_patch_result(totals, {" MultiSameSizedBlocks : ", " MultiDifferentSizedBlocks ",
                                       " MultiPatchBlocks : ", " MultiPatchSize : "});
}

}  // namespace tavrinel::patch
