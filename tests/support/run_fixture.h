// A patch run in a fresh folder: the settings file, the request's paths and version, the
// recording observer and the run itself; and the same for one generator switched on alone.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/file.h"
#include "patch/generator_frame.h"
#include "patch/patch_run.h"
#include "settings/ini_file.h"
#include "support/recording_observer.h"
#include "support/temp_dir.h"

namespace tavrinel::test {

struct RunFixture {
  TempDir dir;
  settings::IniFile settings{dir.file("tavrinel.ini")};
  // The paths and the version text, as the main window's fields give them; the shard's values
  // come from the settings file when the run starts.
  patch::RunRequest request;
  RecordingObserver observer;

  void set(std::string_view key, std::string_view value) { settings.write_string("Custom", key, value); }
  patch::RunRequest full_request() const {
    patch::RunRequest full = request;
    full.working_dir = dir.path();
    full.settings_path = dir.file("tavrinel.ini");
    patch::read_shard_settings(settings.snapshot(), full);
    return full;
  }
  patch::PatchRunReport run() { return patch::run_patch(full_request(), observer); }
  // The message of the error that ends the run, or "(no error)".
  std::string run_error() {
    try {
      run();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no error)";
  }
};

// One generator switched on, the shard named "shard", each input at a file of the folder.
struct GeneratorRun : RunFixture {
  using Lines = std::vector<std::string>;

  GeneratorRun(std::string_view switch_key,
               std::initializer_list<std::pair<patch::InputRole, const char*>> inputs) {
    set(switch_key, "1");
    set("Shardname", "shard");
    for (const auto& [role, name] : inputs) request.*role = dir.file(name);
  }
  // The lines that follow the banner, up to the next banner or the closing line.
  Lines lines_after(std::string_view banner) const {
    auto first = std::find(observer.log.begin(), observer.log.end(), banner);
    if (first == observer.log.end()) return {"(no banner)"};
    auto end = std::find_if(first + 1, observer.log.end(),
                            [](const std::string& l) { return l.rfind("---", 0) == 0; });
    return Lines(first + 1, end);
  }
  std::string descriptor(std::string_view key) const {
    return settings::IniFile(dir.file("shard.ini")).read_string("Custom", key, "?");
  }
};

}  // namespace tavrinel::test
