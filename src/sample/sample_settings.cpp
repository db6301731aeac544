#include <string>
#include <string_view>
#include <utility>

#include "sample/sample_writers.h"
#include "settings/ini_text.h"
#include "settings/settings_keys.h"

namespace tavrinel::sample {

using patch::RunRequest;

void write_settings(const std::string& dir, common::FileCommit& commit) {
  namespace key = settings::key;
  const std::string path = dir + "/" + std::string(settings::kSettingsFileName);
  // A file of the world: the copy's folder, then the client's name for the role's file.
  const auto in_copy = [](std::string_view copy, std::string RunRequest::*role) {
    return std::string(copy) + client_name(role);
  };
  const std::pair<std::string_view, std::string> values[] = {
      {key::kShardname, "Sample"},
      {key::kIP, "127.0.0.1:2593"},
      {key::kVersion, "1"},
      {key::kPatchStatics, "1"},
      {key::kPatchMap, "1"},
      {key::kPatchMulti, "1"},
      {key::kPatchVerdata, "1"},
      {key::kOStaidx, in_copy("base/", &RunRequest::base_staidx)},
      {key::kOStatics, in_copy("base/", &RunRequest::base_statics)},
      {key::kPStaidx, in_copy("patched/", &RunRequest::patched_staidx)},
      {key::kPStatics, in_copy("patched/", &RunRequest::patched_statics)},
      {key::kOMap, in_copy("base/", &RunRequest::base_map)},
      {key::kPMap, in_copy("patched/", &RunRequest::patched_map)},
      {key::kOMultiIdx, in_copy("base/", &RunRequest::base_multi_idx)},
      {key::kOMulti, in_copy("base/", &RunRequest::base_multi)},
      {key::kPMultiIdx, in_copy("patched/", &RunRequest::patched_multi_idx)},
      {key::kPMulti, in_copy("patched/", &RunRequest::patched_multi)},
      {key::kOVerdata, in_copy("base/", &RunRequest::base_verdata)},
      {key::kPVerdata, in_copy("patched/", &RunRequest::patched_verdata)},
      {key::kAutoUpdate, "1"},
      {key::kAutoUpdateInfo, "https://example.org/patches/Sample.inf"},
      {key::kAutoUpdateData, "https://example.org/patches/Sample-1.zip"},
      {key::kLVersion, "1"},
      {key::kAutoUpdateBase, "1"},
      {key::kAutoUpdateBaseData, "https://example.org/patches/Sample-base.zip"},
      {key::kBaseLVersion, "1"},
  };
  // The whole file at once, as a fresh file takes the keys one by one, with LF line ends.
  std::string text;
  for (const auto& [k, v] : values)
    text = settings::ini_assign(text, settings::kSection, k, v, "\n");
  commit.stage_text(path, text);
}

}  // namespace tavrinel::sample
