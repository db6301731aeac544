#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "patch/patch_kind.h"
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
  std::vector<std::pair<std::string_view, std::string>> values = {
      {key::kShardname, "Sample"},
      {key::kIP, "127.0.0.1:2593"},
      {key::kVersion, "1"},
  };
  for (const patch::PatchKind* kind : patch::patch_kinds())
    values.emplace_back(kind->switch_key, "1");
  for (const patch::PatchKind* kind : patch::patch_kinds()) {
    for (const patch::KindInput& input : kind->base_inputs())
      values.emplace_back(input.key, in_copy("base/", input.role));
    for (const patch::KindInput& input : kind->patched_inputs())
      values.emplace_back(input.key, in_copy("patched/", input.role));
  }
  values.insert(values.end(),
                {
                    {key::kAutoUpdate, "1"},
                    {key::kAutoUpdateInfo, "https://example.org/patches/Sample.inf"},
                    {key::kAutoUpdateData, "https://example.org/patches/Sample-1.zip"},
                    {key::kLVersion, "1"},
                    {key::kAutoUpdateBase, "1"},
                    {key::kAutoUpdateBaseData, "https://example.org/patches/Sample-base.zip"},
                    {key::kBaseLVersion, "1"},
                });
  // The whole file at once, as a fresh file takes the keys one by one, with LF line ends.
  std::string text;
  for (const auto& [k, v] : values)
    text = settings::ini_assign(text, settings::kSection, k, v, "\n");
  commit.stage_text(path, text);
}

}  // namespace tavrinel::sample
