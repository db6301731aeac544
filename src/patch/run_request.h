// What one patch run needs, by role: the working directory, the shard's name and address, the
// version text, the generator switches, every input path and the auto-update values. The
// desktop program builds it from its fields and the settings file, tavrinel-cli from the
// settings file alone, tests directly.
//   RunRequest request = request_from_settings(settings::IniSnapshot(text), "/srv/release/");
//   request.version = "42";
#pragma once

#include <string>

namespace tavrinel::settings {
class IniSnapshot;
}

namespace tavrinel::patch {

// The auto-update values, copied into the descriptor and the info file as stored.
struct AutoUpdateRequest {
  bool on = false;           // AutoUpdate
  std::string info;          // AutoUpdateInfo: where the players' updater finds the info file
  std::string data;          // AutoUpdateData
  std::string version;       // LVersion, as stored
  bool base = false;         // AutoUpdateBase
  std::string base_data;     // AutoUpdateBaseData
  std::string base_version;  // BaseLVersion, as stored
};

struct RunRequest {
  // Ends in "/": the descriptor and the info file are named by it; the patch files land in
  // the current directory, which is the same folder.
  std::string working_dir;
  // The settings file that the values came from, when there is one: no output of the run may
  // be that file.
  std::string settings_path;

  std::string shard_name;
  std::string ip;
  std::string version;

  bool patch_statics = false;
  bool patch_map = false;
  bool patch_multi = false;
  bool patch_verdata = false;

  std::string base_staidx;
  std::string base_statics;
  std::string patched_staidx;
  std::string patched_statics;
  std::string base_map;
  std::string patched_map;
  std::string base_multi_idx;
  std::string base_multi;
  std::string patched_multi_idx;
  std::string patched_multi;
  std::string base_verdata;
  std::string patched_verdata;

  AutoUpdateRequest auto_update;
};

// The shard's values (name, address, switches, auto-update) from the settings, as a run reads
// them; the paths and the version text stay as they are in request.
void read_shard_settings(const settings::IniSnapshot& settings, RunRequest& request);

// Every value of a request from the settings, the paths (each kind's input keys, patch_kind.h)
// and the version text included.
RunRequest request_from_settings(const settings::IniSnapshot& settings, std::string working_dir);

// Every value of a request from the settings file of working_dir (ending in a separator), which
// is read once; the request names that file as its settings file.
RunRequest request_from_working_directory(const std::string& working_dir);

}  // namespace tavrinel::patch
