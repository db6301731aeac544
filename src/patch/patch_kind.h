// The four kinds of patch a run makes (statics, map, multi, verdata), each described once: its
// banner, switch, inputs by role, patch files, descriptor keys, what its byte sum covers and its
// comparison. The run's frame, the updater's reference, the check, the change map and the
// sample world all take their knowledge of a kind from here.
//   for (const PatchKind* kind : patch_kinds()) run_generator_frame(*kind, request, ...);
//   KindFiles map = kind_files(map_kind(), request);   // map.patch == "Shard_map0.pch"
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/file.h"
#include "patch/run_request.h"

namespace tavrinel::patch {

class GeneratorContext;
struct GeneratorResult;

// One input of a kind: the request's path for it.
using InputRole = std::string RunRequest::*;

enum class KindId { Statics, Map, Multi, Verdata };

// The file whose bytes the descriptor's byte-sum key adds up.
enum class SumOver {
  DataPatch,     // the data patch file (statics, multi)
  PatchedInput,  // the patched input, every byte of it (map, verdata)
};

struct PatchKind {
  KindId id;
  std::string_view name;    // "statics", "map", "multi", "verdata"
  std::string_view banner;  // the log's banner line
  bool RunRequest::*switch_on;
  std::string_view switch_key;  // in the settings and the descriptor
  std::string_view sum_key;     // the descriptor's byte-sum key
  // In the order tested and opened: an index kind's base index, base data, patched index,
  // patched data; the others' base file, patched file.
  std::vector<InputRole> inputs;
  // Appended to the shard name, in creation order: an index kind's index patch file, then its
  // data patch file; the others' one patch file.
  std::vector<std::string_view> output_suffixes;
  SumOver sum_over;
  GeneratorResult (*work)(GeneratorContext&);  // the comparison

  // Statics and multi: index and data file pairs.
  bool indexed() const { return inputs.size() == 4; }
};

const PatchKind& statics_kind();
const PatchKind& map_kind();
const PatchKind& multi_kind();
const PatchKind& verdata_kind();

// statics, map, multi, verdata: the order of a run.
std::array<const PatchKind*, 4> patch_kinds();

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
  // The patch files in creation order.
  std::vector<std::string> outputs() const;
  // The file that the byte-sum key covers.
  const std::string& summed_file() const;
};

KindFiles kind_files(const PatchKind& kind, const RunRequest& request);
// The files of every kind, in run order.
std::array<KindFiles, 4> kind_files(const RunRequest& request);

// RunFiles(request).existing_ids() (run_files.h): the identities of the files of the run that
// exist, which nothing but the run itself may write over.
std::vector<common::FileId> run_file_ids(const RunRequest& request);

}  // namespace tavrinel::patch
