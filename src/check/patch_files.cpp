#include "check/patch_files.h"

#include "settings/settings_keys.h"

namespace tavrinel::check {

std::array<PatchKind, 4> patch_kinds(const patch::RunRequest& r) {
  namespace key = settings::key;
  // Relative names, as the run gives them: the current directory is the working directory.
  const std::string& out = r.shard_name;
  return {{
      {Kind::Statics, "statics", r.patch_statics, key::kPatchStatics, "PSStatic", r.base_staidx,
       r.base_statics, r.patched_staidx, r.patched_statics, out + "_staidx0.pch",
       out + "_statics0.pch"},
      {Kind::Map, "map", r.patch_map, key::kPatchMap, "PSMap", "", r.base_map, "", r.patched_map,
       out + "_map0.pch", ""},
      {Kind::Multi, "multi", r.patch_multi, key::kPatchMulti, "PSMulti", r.base_multi_idx,
       r.base_multi, r.patched_multi_idx, r.patched_multi, out + "_multiidx.pch",
       out + "_multi.pch"},
      {Kind::Verdata, "verdata", r.patch_verdata, key::kPatchVerdata, "PSVerdata", "",
       r.base_verdata, "", r.patched_verdata, out + "_verdata.pch", ""},
  }};
}

std::string descriptor_path(const patch::RunRequest& request) {
  return request.working_dir + request.shard_name + ".ini";
}

std::string_view file_name_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace tavrinel::check
