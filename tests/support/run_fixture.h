// A patch run in a fresh folder: the settings file, the recording window and the run itself.
#pragma once

#include <string>

#include "common/file.h"
#include "patch/patch_run.h"
#include "settings/ini_file.h"
#include "support/recording_window.h"
#include "support/temp_dir.h"

namespace tavrinel::test {

struct RunFixture {
  TempDir dir;
  settings::IniFile settings{dir.file("tavrinel.ini")};
  RecordingWindow window;

  void set(std::string_view key, std::string_view value) { settings.write_string("Custom", key, value); }
  patch::PatchRunReport run() { return patch::run_patch(dir.path(), settings, window); }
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

}  // namespace tavrinel::test
