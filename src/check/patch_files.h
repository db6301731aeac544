// The files of one finished run by role: each generator's inputs from the run request, its
// patch files beside the descriptor, and its descriptor keys.
//   for (const PatchKind& kind : patch_kinds(request)) if (kind.switched_on) ...
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "patch/run_request.h"

namespace tavrinel::check {

enum class Kind { Statics, Map, Multi, Verdata };

struct PatchKind {
  Kind kind = Kind::Map;
  std::string_view name;  // "statics", "map", "multi", "verdata"
  bool switched_on = false;
  std::string_view switch_key;  // in the settings and the descriptor
  std::string_view sum_key;     // the descriptor's byte-sum key
  // Base and patched inputs; for statics and multi the index first, then the data file.
  std::string base_index, base_data, patched_index, patched_data;
  // Patch files, named relative to the working directory (the current directory) as the run
  // names them: the index (or only) patch file, then the data one.
  std::string patch, data_patch;
};

// The four kinds in the order of a run: statics, map, multi, verdata. Map and verdata have one
// input per copy (in base_data, patched_data) and one patch file (in patch).
std::array<PatchKind, 4> patch_kinds(const patch::RunRequest& request);

// working_dir + shard name + ".ini".
std::string descriptor_path(const patch::RunRequest& request);

// The file name of a path: the part after the last "/".
std::string_view file_name_of(std::string_view path);

}  // namespace tavrinel::check
