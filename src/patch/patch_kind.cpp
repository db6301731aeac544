/*
 * Describes each patch kind as one constant object and turns a kind and a request into the names
 * of the files involved. A kind's member pointers say which fields of the RunRequest it reads;
 * kind_files follows them and fills a KindFiles, which then lists its names by role. Whether a
 * kind has four inputs or two decides the layout in kind_files, inputs() and outputs() alike.
 */
#include "patch/patch_kind.h"

#include "patch/indexed_patch.h"
#include "patch/map_patch.h"
#include "patch/run_files.h"
#include "patch/verdata_patch.h"
#include "settings/settings_keys.h"

namespace tavrinel::patch {

namespace key = settings::key;
using R = RunRequest;

const PatchKind& statics_kind() {
  // A function-local static is built once, on the first call, so pointers to it stay good while
  // the program runs. The values follow the field order of PatchKind, and kind_files reads the
  // inputs by position.
  static const PatchKind kind{
      KindId::Statics,
      "statics",
      "------------------ STATICS ------------------",
      &R::patch_statics,
      key::kPatchStatics,
      "PSStatic",
      {&R::base_staidx, &R::base_statics, &R::patched_staidx, &R::patched_statics},
      {"_staidx0.pch", "_statics0.pch"},
      SumOver::DataPatch,
      make_statics_patch,
  };
  return kind;
}

const PatchKind& map_kind() {
  // The sum is over the patched input because compare_map_blocks adds up every patched byte, those
  // of unchanged blocks included.
  static const PatchKind kind{
      KindId::Map,
      "map",
      "------------------   MAP   ------------------",
      &R::patch_map,
      key::kPatchMap,
      "PSMap",
      {&R::base_map, &R::patched_map},
      {"_map0.pch"},
      SumOver::PatchedInput,
      make_map_patch,
  };
  return kind;
}

const PatchKind& multi_kind() {
  static const PatchKind kind{
      KindId::Multi,
      "multi",
      "------------------ MULTIS ------------------",
      &R::patch_multi,
      key::kPatchMulti,
      "PSMulti",
      {&R::base_multi_idx, &R::base_multi, &R::patched_multi_idx, &R::patched_multi},
      {"_multiidx.pch", "_multi.pch"},
      SumOver::DataPatch,
      make_multi_patch,
  };
  return kind;
}

const PatchKind& verdata_kind() {
  static const PatchKind kind{
      KindId::Verdata,
      "verdata",
      "------------------ VERDATA ------------------",
      &R::patch_verdata,
      key::kPatchVerdata,
      "PSVerdata",
      {&R::base_verdata, &R::patched_verdata},
      {"_verdata.pch"},
      SumOver::PatchedInput,
      make_verdata_patch,
  };
  return kind;
}

std::array<const PatchKind*, 4> patch_kinds() {
  return {&statics_kind(), &map_kind(), &multi_kind(), &verdata_kind()};
}

std::vector<std::string> KindFiles::inputs() const {
  if (kind->indexed()) return {base_index, base_data, patched_index, patched_data};
  return {base_data, patched_data};
}

std::vector<std::string> KindFiles::outputs() const {
  if (kind->indexed()) return {patch, data_patch};
  return {patch};
}

// The reference points into this KindFiles and must not outlive it.
const std::string& KindFiles::summed_file() const {
  return kind->sum_over == SumOver::DataPatch ? data_patch : patched_data;
}

// The result keeps a pointer to kind, which must therefore outlive it. For statics_kind() and the
// shard name "Shard", patch becomes "Shard_staidx0.pch" and data_patch "Shard_statics0.pch".
KindFiles kind_files(const PatchKind& kind, const RunRequest& request) {
  KindFiles files;
  files.kind = &kind;
  files.switched_on = request.*kind.switch_on;
  const auto& in = kind.inputs;
  const auto& out = kind.output_suffixes;
  if (kind.indexed()) {
    files.base_index = request.*in[0];
    files.base_data = request.*in[1];
    files.patched_index = request.*in[2];
    files.patched_data = request.*in[3];
    files.data_patch = request.shard_name + std::string(out[1]);
  } else {
    files.base_data = request.*in[0];
    files.patched_data = request.*in[1];
  }
  // Shared by both branches: the first suffix is the index patch file of an indexed kind and the
  // only patch file of the others.
  files.patch = request.shard_name + std::string(out[0]);
  return files;
}

std::array<KindFiles, 4> kind_files(const RunRequest& request) {
  const auto kinds = patch_kinds();
  return {kind_files(*kinds[0], request), kind_files(*kinds[1], request),
          kind_files(*kinds[2], request), kind_files(*kinds[3], request)};
}

std::vector<common::FileId> run_file_ids(const RunRequest& request) {
  return RunFiles(request).existing_ids();
}

}  // namespace tavrinel::patch
