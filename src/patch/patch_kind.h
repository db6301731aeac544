// The four kinds of patch a run makes (statics, map, multi, verdata), each described once in one
// table: its banner, switch, inputs by role (each with its settings key, the client's name for
// its file and its label in the main window), its shape, patch files, descriptor keys, what its
// byte sum covers, its comparison, and the texts that the desktop and the command line show for
// it. The settings, the run's frame, the updater's reference, the check, the change map, the
// desktop's fields, options and captions, run --help and the sample world all take their
// knowledge of a kind from here. A new kind is an entry of kind_table::kKinds, its members of
// RunRequest and its comparison; the check's entry (check/kind_checks.cpp), the desktop's
// controls (desk/layout.cpp) and the sample writer are its other own code.
//   for (const PatchKind* kind : patch_kinds()) run_generator_frame(*kind, request, ...);
//   KindFiles map = kind_files(map_kind(), request);   // map.patch == "Shard_map0.pch"
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/file.h"
#include "patch/run_request.h"

namespace tavrinel::patch {

class GeneratorContext;
struct GeneratorResult;

// The comparisons, each the generator's work inside its frame (defined in indexed_patch.cpp,
// map_patch.cpp and verdata_patch.cpp).
GeneratorResult make_statics_patch(GeneratorContext& context);
GeneratorResult make_map_patch(GeneratorContext& context);
GeneratorResult make_multi_patch(GeneratorContext& context);
GeneratorResult make_verdata_patch(GeneratorContext& context);

// One input of a kind: the request's path for it.
using InputRole = std::string RunRequest::*;

enum class KindId { Statics, Map, Multi, Verdata };

// The files a copy of the client's world holds for a kind.
enum class KindShape {
  IndexAndData,  // an index file and a data file (statics, multi)
  OneFile,       // one file (map, verdata)
};

// The file whose bytes the descriptor's byte-sum key adds up.
enum class SumOver {
  DataPatch,     // the data patch file (statics, multi)
  PatchedInput,  // the patched input, every byte of it (map, verdata)
};

struct KindInput {
  InputRole role;
  std::string_view key;          // in section "Custom" of the settings: "OStaidx"
  std::string_view client_file;  // the client's name for the file: "staidx0.mul"
  std::string_view label;        // the main window's label beside its field; "" for none
};

// What the desktop and the command line show for a kind.
struct KindTexts {
  std::string_view page;            // the main window's notebook page: "Statics"
  std::string_view base_group;      // its group boxes' titles: "Base-Statics"
  std::string_view patched_group;   // "Patched-Statics"
  std::string_view switch_caption;  // the Options dialog's check box: "Statics"
  std::string_view help;            // run --help, after the input keys: "statics base/patched ..."
};

struct PatchKind {
  KindId id;
  KindShape shape;
  std::string_view name;    // "statics", "map", "multi", "verdata"
  std::string_view banner;  // the log's banner line
  bool RunRequest::*switch_on;
  std::string_view switch_key;  // in the settings and the descriptor
  std::string_view sum_key;     // the descriptor's byte-sum key
  // In the order tested and opened: an index kind's base index, base data, patched index,
  // patched data; the others' base file, patched file. The base copy's inputs come first, the
  // patched copy's in the same order after them.
  std::span<const KindInput> inputs;
  // Appended to the shard name, in creation order: an index kind's index patch file, then its
  // data patch file; the others' one patch file.
  std::span<const std::string_view> output_suffixes;
  SumOver sum_over;
  GeneratorResult (*work)(GeneratorContext&);  // the comparison
  KindTexts texts;

  bool indexed() const { return shape == KindShape::IndexAndData; }
  // The inputs of one copy, in the kind's order.
  std::span<const KindInput> base_inputs() const { return inputs.first(inputs.size() / 2); }
  std::span<const KindInput> patched_inputs() const { return inputs.last(inputs.size() / 2); }
};

namespace kind_table {

using R = RunRequest;

inline constexpr KindInput kStaticsInputs[] = {
    {&R::base_staidx, "OStaidx", "staidx0.mul", "staidx0"},
    {&R::base_statics, "OStatics", "statics0.mul", "statics0"},
    {&R::patched_staidx, "PStaidx", "staidx0.mul", "staidx0"},
    {&R::patched_statics, "PStatics", "statics0.mul", "statics0"},
};
inline constexpr std::string_view kStaticsOutputs[] = {"_staidx0.pch", "_statics0.pch"};

inline constexpr KindInput kMapInputs[] = {
    {&R::base_map, "OMap", "map0.mul", ""},
    {&R::patched_map, "PMap", "map0.mul", ""},
};
inline constexpr std::string_view kMapOutputs[] = {"_map0.pch"};

inline constexpr KindInput kMultiInputs[] = {
    {&R::base_multi_idx, "OMultiIdx", "multi.idx", "multi.idx"},
    {&R::base_multi, "OMulti", "multi.mul", "multi.mul"},
    {&R::patched_multi_idx, "PMultiIdx", "multi.idx", "multi.idx"},
    {&R::patched_multi, "PMulti", "multi.mul", "multi.mul"},
};
inline constexpr std::string_view kMultiOutputs[] = {"_multiidx.pch", "_multi.pch"};

inline constexpr KindInput kVerdataInputs[] = {
    {&R::base_verdata, "OVerdata", "verdata.mul", ""},
    {&R::patched_verdata, "PVerdata", "verdata.mul", ""},
};
inline constexpr std::string_view kVerdataOutputs[] = {"_verdata.pch"};

// In the order of a run.
inline constexpr PatchKind kKinds[] = {
    {
        .id = KindId::Statics,
        .shape = KindShape::IndexAndData,
        .name = "statics",
        .banner = "------------------ STATICS ------------------",
        .switch_on = &R::patch_statics,
        .switch_key = "PatchStatics",
        .sum_key = "PSStatic",
        .inputs = kStaticsInputs,
        .output_suffixes = kStaticsOutputs,
        .sum_over = SumOver::DataPatch,
        .work = make_statics_patch,
        .texts = {.page = "Statics",
                  .base_group = "Base-Statics",
                  .patched_group = "Patched-Statics",
                  .switch_caption = "Statics",
                  .help = "statics base/patched index and data"},
    },
    {
        .id = KindId::Map,
        .shape = KindShape::OneFile,
        .name = "map",
        .banner = "------------------   MAP   ------------------",
        .switch_on = &R::patch_map,
        .switch_key = "PatchMap",
        .sum_key = "PSMap",
        .inputs = kMapInputs,
        .output_suffixes = kMapOutputs,
        .sum_over = SumOver::PatchedInput,
        .work = make_map_patch,
        .texts = {.page = "Map",
                  .base_group = "Base-Map",
                  .patched_group = "Patched-Map",
                  .switch_caption = "Map",
                  .help = "map base/patched"},
    },
    {
        .id = KindId::Multi,
        .shape = KindShape::IndexAndData,
        .name = "multi",
        .banner = "------------------ MULTIS ------------------",
        .switch_on = &R::patch_multi,
        .switch_key = "PatchMulti",
        .sum_key = "PSMulti",
        .inputs = kMultiInputs,
        .output_suffixes = kMultiOutputs,
        .sum_over = SumOver::DataPatch,
        .work = make_multi_patch,
        .texts = {.page = "Multi",
                  .base_group = "Base Multi",
                  .patched_group = "Patched Multi",
                  .switch_caption = "Multi",
                  .help = "multi base/patched index and data"},
    },
    {
        .id = KindId::Verdata,
        .shape = KindShape::OneFile,
        .name = "verdata",
        .banner = "------------------ VERDATA ------------------",
        .switch_on = &R::patch_verdata,
        .switch_key = "PatchVerdata",
        .sum_key = "PSVerdata",
        .inputs = kVerdataInputs,
        .output_suffixes = kVerdataOutputs,
        .sum_over = SumOver::PatchedInput,
        .work = make_verdata_patch,
        .texts = {.page = "Verdata",
                  .base_group = "Base-Verdata",
                  .patched_group = "Patched-Verdata",
                  .switch_caption = "Verdata",
                  .help = "verdata base/patched"},
    },
};

}  // namespace kind_table

inline constexpr std::size_t kKindCount = std::size(kind_table::kKinds);

// The inputs of every kind together.
inline constexpr std::size_t kKindInputCount = [] {
  std::size_t n = 0;
  for (const PatchKind& kind : kind_table::kKinds) n += kind.inputs.size();
  return n;
}();

constexpr const PatchKind& patch_kind(KindId id) {
  for (const PatchKind& kind : kind_table::kKinds) {
    if (kind.id == id) return kind;
  }
  return kind_table::kKinds[0];
}

// The kind and the input that role stands for; nullptr for a role that is no kind's input.
constexpr const PatchKind* kind_of_input(InputRole role) {
  for (const PatchKind& kind : kind_table::kKinds) {
    for (const KindInput& input : kind.inputs) {
      if (input.role == role) return &kind;
    }
  }
  return nullptr;
}
constexpr const KindInput* kind_input(InputRole role) {
  for (const PatchKind& kind : kind_table::kKinds) {
    for (const KindInput& input : kind.inputs) {
      if (input.role == role) return &input;
    }
  }
  return nullptr;
}

// The kind switched on by that member of the request; nullptr for any other.
constexpr const PatchKind* kind_of_switch(bool RunRequest::*switch_on) {
  for (const PatchKind& kind : kind_table::kKinds) {
    if (kind.switch_on == switch_on) return &kind;
  }
  return nullptr;
}

const PatchKind& statics_kind();
const PatchKind& map_kind();
const PatchKind& multi_kind();
const PatchKind& verdata_kind();

// statics, map, multi, verdata: the order of a run.
std::array<const PatchKind*, kKindCount> patch_kinds();

// The files of one kind in one request. Map and verdata have no index files (those names stay
// empty) and one patch file.
struct KindFiles {
  const PatchKind* kind = nullptr;
  bool switched_on = false;
  std::string base_index, base_data, patched_index, patched_data;
  // Named relative to the working directory (the current directory), as the run names them.
  std::string patch, data_patch;

  // The inputs in the kind's order.
  std::vector<std::string> inputs() const;
  // The base copy's and the patched copy's inputs, each in the kind's order.
  std::vector<std::string> base_inputs() const;
  std::vector<std::string> patched_inputs() const;
  // The patch files in creation order.
  std::vector<std::string> outputs() const;
  // The file that the byte-sum key covers.
  const std::string& summed_file() const;
};

KindFiles kind_files(const PatchKind& kind, const RunRequest& request);
// The files of every kind, in run order.
std::array<KindFiles, kKindCount> kind_files(const RunRequest& request);

// RunFiles(request).existing_ids() (run_files.h): the identities of the files of the run that
// exist, which nothing but the run itself may write over.
std::vector<common::FileId> run_file_ids(const RunRequest& request);

}  // namespace tavrinel::patch
