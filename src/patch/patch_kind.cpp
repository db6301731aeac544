/*
 * Joins the fixed table of kinds with one request's paths and shard name. kind_files fills a
 * KindFiles by following the member pointers in a kind's row, and the list methods then hand those
 * names back in the row's order, choosing by shape. Switched-off kinds are filled in as well, so
 * callers have to look at switched_on.
 */
#include "patch/patch_kind.h"

#include "patch/run_files.h"

namespace tavrinel::patch {

const PatchKind& statics_kind() { return patch_kind(KindId::Statics); }
const PatchKind& map_kind() { return patch_kind(KindId::Map); }
const PatchKind& multi_kind() { return patch_kind(KindId::Multi); }
const PatchKind& verdata_kind() { return patch_kind(KindId::Verdata); }

std::array<const PatchKind*, kKindCount> patch_kinds() {
  std::array<const PatchKind*, kKindCount> kinds{};
  // Points into the constexpr table, so the pointers stay valid for the whole run of the program.
  for (std::size_t i = 0; i < kKindCount; ++i) kinds[i] = &kind_table::kKinds[i];
  return kinds;
}

std::vector<std::string> KindFiles::inputs() const {
  if (kind->indexed()) return {base_index, base_data, patched_index, patched_data};
  return {base_data, patched_data};
}

std::vector<std::string> KindFiles::base_inputs() const {
  if (kind->indexed()) return {base_index, base_data};
  return {base_data};
}

std::vector<std::string> KindFiles::patched_inputs() const {
  if (kind->indexed()) return {patched_index, patched_data};
  return {patched_data};
}

std::vector<std::string> KindFiles::outputs() const {
  if (kind->indexed()) return {patch, data_patch};
  return {patch};
}

// The reference is to a member, so it lasts no longer than this KindFiles.
const std::string& KindFiles::summed_file() const {
  return kind->sum_over == SumOver::DataPatch ? data_patch : patched_data;
}

KindFiles kind_files(const PatchKind& kind, const RunRequest& request) {
  KindFiles files;
  files.kind = &kind;
  files.switched_on = request.*kind.switch_on;
  const auto& in = kind.inputs;
  const auto& out = kind.output_suffixes;
  // The positions used here must match the order of the table's inputs and suffixes; OneFile
  // leaves the index names and data_patch empty.
  switch (kind.shape) {
    case KindShape::IndexAndData:
      files.base_index = request.*in[0].role;
      files.base_data = request.*in[1].role;
      files.patched_index = request.*in[2].role;
      files.patched_data = request.*in[3].role;
      files.data_patch = request.shard_name + std::string(out[1]);
      break;
    case KindShape::OneFile:
      files.base_data = request.*in[0].role;
      files.patched_data = request.*in[1].role;
      break;
  }
  // For the map kind, shard name "Shard" gives "Shard_map0.pch".
  files.patch = request.shard_name + std::string(out[0]);
  return files;
}

std::array<KindFiles, kKindCount> kind_files(const RunRequest& request) {
  std::array<KindFiles, kKindCount> files;
  for (std::size_t i = 0; i < kKindCount; ++i)
    files[i] = kind_files(kind_table::kKinds[i], request);
  return files;
}

std::vector<common::FileId> run_file_ids(const RunRequest& request) {
  return RunFiles(request).existing_ids();
}

}  // namespace tavrinel::patch
