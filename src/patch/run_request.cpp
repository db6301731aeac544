#include "patch/run_request.h"

#include "patch/patch_kind.h"
#include "settings/ini_file.h"
#include "settings/ini_snapshot.h"
#include "settings/settings_keys.h"

namespace tavrinel::patch {

void read_shard_settings(const settings::IniSnapshot& settings, RunRequest& request) {
  namespace key = settings::key;
  using settings::kSection;
  auto text = [&](std::string_view k) { return settings.read_string(kSection, k, ""); };
  auto flag = [&](std::string_view k) { return settings.read_bool(kSection, k, false); };

  request.shard_name = text(key::kShardname);
  request.ip = text(key::kIP);
  for (const PatchKind* kind : patch_kinds()) request.*kind->switch_on = flag(kind->switch_key);

  AutoUpdateRequest& update = request.auto_update;
  update.on = flag(key::kAutoUpdate);
  update.info = text(key::kAutoUpdateInfo);
  update.data = text(key::kAutoUpdateData);
  update.version = text(key::kLVersion);
  update.base = flag(key::kAutoUpdateBase);
  update.base_data = text(key::kAutoUpdateBaseData);
  update.base_version = text(key::kBaseLVersion);
}

RunRequest request_from_settings(const settings::IniSnapshot& settings, std::string working_dir) {
  RunRequest request;
  request.working_dir = std::move(working_dir);
  read_shard_settings(settings, request);
  auto text = [&](std::string_view k) { return settings.read_string(settings::kSection, k, ""); };
  request.version = text(settings::key::kVersion);
  for (const PatchKind* kind : patch_kinds()) {
    for (const KindInput& input : kind->inputs) request.*input.role = text(input.key);
  }
  return request;
}

RunRequest request_from_working_directory(const std::string& working_dir) {
  // The two parts are joined as they are: without its final separator, "/srv/release" would run
  // into the file name.
  const std::string settings_path = working_dir + std::string(settings::kSettingsFileName);
  RunRequest request =
      request_from_settings(settings::IniFile(settings_path).snapshot(), working_dir);
  // request_from_settings leaves this path empty, and settings_file_clash takes an empty path to
  // mean that there is nothing to protect.
  request.settings_path = settings_path;
  return request;
}

}  // namespace tavrinel::patch
