#include "cli/check_commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "check/apply.h"
#include "check/change_map.h"
#include "check/patch_files.h"
#include "check/picture_key.h"
#include "check/png_file.h"
#include "check/relief.h"
#include "check/verify.h"
#include "cli/cli_app.h"
#include "common/ascii_case.h"
#include "common/file.h"
#include "patch/patch_kind.h"
#include "patch/run_request.h"
#include "settings/ini_file.h"
#include "settings/settings_keys.h"
#include "settings/working_directory.h"

namespace tavrinel::cli {
namespace {

namespace fs = std::filesystem;

patch::RunRequest request_here() {
  const std::string working_dir = settings::current_working_directory_path();
  const std::string settings_path = working_dir + std::string(settings::kSettingsFileName);
  patch::RunRequest request =
      patch::request_from_settings(settings::IniFile(settings_path).snapshot(), working_dir);
  request.settings_path = settings_path;
  return request;
}

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

fs::path folder_of(const std::string& path) {
  const fs::path p = common::native_path(path);
  return p.has_parent_path() ? p.parent_path() : fs::path(".");
}

}  // namespace

int apply_command(const std::string& dir_arg) {
  const patch::RunRequest request = request_here();
  const auto kinds = patch::kind_files(request);

  std::error_code ec;
  const fs::path dir = common::native_path(dir_arg);
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) throw common::FileError("Cannot create file " + dir_arg);
  if (same_folder(dir, common::native_path(request.working_dir))) {
    std::fprintf(stderr, "apply: %s is the working directory; name another folder\n",
                 dir_arg.c_str());
    return kExitUsage;
  }
  // The copies get the base files' names, so no input may lie in the folder, and no two
  // base files of the switched-on kinds may share a name.
  std::vector<std::string> names;
  for (const patch::KindFiles& kind : kinds) {
    for (const std::string& input : kind.inputs()) {
      if (!input.empty() && same_folder(folder_of(input), dir)) {
        std::fprintf(stderr, "apply: %s holds the input %s; name another folder\n", dir_arg.c_str(),
                     input.c_str());
        return kExitUsage;
      }
    }
    if (!kind.switched_on) continue;
    for (const std::string* input : {&kind.base_index, &kind.base_data}) {
      if (input->empty() && input == &kind.base_index) continue;
      const std::string name(check::file_name_of(*input));
      if (name.empty()) {
        std::fprintf(stderr, "apply: the %s base file has no name in the settings\n",
                     std::string(kind.kind->name).c_str());
        return kExitUsage;
      }
      if (std::find(names.begin(), names.end(), name) != names.end()) {
        std::fprintf(
            stderr, "apply: two base files are named %s; their copies would overwrite each other\n",
            name.c_str());
        return kExitUsage;
      }
      names.push_back(name);
    }
  }
  if (names.empty()) {
    std::printf("No generator is switched on in %s: nothing to apply\n",
                settings::kSettingsFileName.data());
    return kExitOk;
  }

  try {
    for (const std::string& line :
         check::apply_run(request, settings::with_trailing_separator(dir_arg))) {
      std::printf("%s\n", line.c_str());
    }
  } catch (const check::ApplyError& e) {
    // Nothing in the folder changed: say so, so that nobody looks for half a result.
    throw check::ApplyError(std::string(e.what()) + "; nothing in " + dir_arg + " was changed");
  }
  return kExitOk;
}

int verify_command() {
  const check::VerifyReport report = check::verify_run(request_here());
  for (const std::string& line : check::report_lines(report)) std::printf("%s\n", line.c_str());
  return report.ok() ? kExitOk : kExitFailed;
}

int picture_command(const std::string& file, unsigned scale) {
  if (file.size() < 4 ||
      !common::equal_ignoring_ascii_case(std::string_view(file).substr(file.size() - 4), ".png")) {
    std::fprintf(stderr, "picture: %s does not end in .png; name a PNG file\n", file.c_str());
    return kExitUsage;
  }
  const patch::RunRequest request = request_here();
  const patch::KindFiles statics = patch::kind_files(patch::statics_kind(), request);
  const patch::KindFiles map = patch::kind_files(patch::map_kind(), request);
  if (map.patched_data.empty()) {
    std::fprintf(stderr, "picture: the settings name no patched map (PMap)\n");
    return kExitFailed;
  }
  // The picture never takes the place of a file of the run.
  if (const auto picture = common::file_id_of(file)) {
    const std::vector<common::FileId> ids = patch::run_file_ids(request);
    if (std::find(ids.begin(), ids.end(), *picture) != ids.end()) {
      throw common::FileError("Cannot create file " + file);
    }
  }
  check::HeightGrid heights;
  {
    common::InputFile map_file(map.patched_data);
    heights = check::read_heights(map_file, scale);
  }
  const check::ChangeMap changes = check::read_change_map(map.switched_on ? map.patch : "",
                                                          statics.switched_on ? statics.patch : "");
  const check::RgbImage picture = check::render_relief(heights, changes);
  const check::ChangeCounts counts = check::count_changes(changes);
  // The same colour key below the map as the desktop programs' saved picture.
  const check::RgbImage key = check::key_strip(picture.width, counts);
  check::write_png(file, {&picture, &key}, {});
  std::printf("Wrote %s (%u x %u)\n", file.c_str(), picture.width, picture.height + key.height);
  std::printf("map patch (red): %u blocks\n", counts.map_only);
  std::printf("statics patch (cyan): %u blocks\n", counts.statics_only);
  std::printf("both (yellow): %u blocks\n", counts.both);
  return kExitOk;
}

}  // namespace tavrinel::cli
