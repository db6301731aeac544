#include "cli/check_commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "check/apply.h"
#include "check/change_map.h"
#include "check/check_upload.h"
#include "check/pack.h"
#include "check/patch_files.h"
#include "check/picture_key.h"
#include "check/png_file.h"
#include "check/relief.h"
#include "check/verify.h"
#include "cli/cli_app.h"
#include "common/ascii_case.h"
#include "common/file.h"
#include "common/file_commit.h"
#include "patch/patch_kind.h"
#include "patch/run_request.h"
#include "settings/settings_keys.h"
#include "settings/working_directory.h"

namespace tavrinel::cli {
namespace {

namespace fs = std::filesystem;

patch::RunRequest request_here() {
  return patch::request_from_working_directory(settings::current_working_directory_path());
}

}  // namespace

int apply_command(const std::string& dir_arg, const std::string& archive) {
  const patch::RunRequest request = request_here();

  std::error_code ec;
  const fs::path dir = common::native_path(dir_arg);
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) throw common::FileError("Cannot create file " + dir_arg);
  std::vector<std::string> lines;
  try {
    lines = archive.empty() ? check::apply_run(request, dir_arg)
                            : check::apply_archive(request, archive, dir_arg);
  } catch (const check::ApplyRefused& e) {
    std::fprintf(stderr, "apply: %s\n", e.what());
    return kExitUsage;
  }
  if (lines.empty() && !archive.empty()) {
    std::printf("The descriptor in %s lists no patch: nothing to apply\n", archive.c_str());
  } else if (lines.empty()) {
    std::printf("No generator is switched on in %s: nothing to apply\n",
                settings::kSettingsFileName.data());
  }
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return kExitOk;
}

int check_upload_command(unsigned timeout_seconds) {
  check::HttpOptions options;
  options.timeout_seconds = timeout_seconds;
  const check::UploadReport report = check::check_upload(request_here(), options);
  for (const std::string& line : check::upload_lines(report)) std::printf("%s\n", line.c_str());
  return report.ok() ? kExitOk : kExitFailed;
}

int verify_command() {
  const check::VerifyReport report = check::verify_run(request_here());
  for (const std::string& line : check::report_lines(report)) std::printf("%s\n", line.c_str());
  return report.ok() ? kExitOk : kExitFailed;
}

int pack_command() {
  const check::PackResult result = check::pack_release(request_here());
  for (const std::string& line : check::report_lines(result.verify)) {
    std::printf("%s\n", line.c_str());
  }
  const std::vector<std::string> lines = check::pack_lines(result);
  // Sends the verify report out before a refusal goes to stderr, so the two keep their order on a
  // shared terminal.
  std::fflush(stdout);
  for (const std::string& line : lines) {
    std::fprintf(result.refusals.empty() ? stdout : stderr, "%s\n", line.c_str());
  }
  return result.refusals.empty() ? kExitOk : kExitFailed;
}

int picture_command(const std::string& file, unsigned scale) {
  // The length test has to come first: for "a.b", size() - 4 would wrap round to a huge position
  // and substr would throw.
  if (file.size() < 4 ||
      !common::equal_ignoring_ascii_case(std::string_view(file).substr(file.size() - 4), ".png")) {
    std::fprintf(stderr, "picture: %s does not end in .png; name a PNG file\n", file.c_str());
    return kExitUsage;
  }
  const patch::RunRequest request = request_here();
  // Held until the function returns, so reading the inputs and writing the picture happen under
  // one lock.
  const common::FolderLock lock(request.working_dir);
  if (lock.recovered()) std::printf("%s\n", lock.recovered()->c_str());
  const patch::KindFiles statics = patch::kind_files(patch::statics_kind(), request);
  const patch::KindFiles map = patch::kind_files(patch::map_kind(), request);
  if (map.patched_data.empty()) {
    std::fprintf(stderr, "picture: the settings name no patched map (PMap)\n");
    return kExitFailed;
  }
  // The picture never takes the place of a file of the run.
  if (const auto picture = common::file_id_of(file)) {
    // Compared by file id, not by the text of the path; when the picture's path yields no id, the
    // check is passed over.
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
  // A kind that is switched off is passed as an empty name, so its patch file is not drawn even if
  // one lies in the folder.
  const check::ChangeMap changes = check::read_change_map(map.switched_on ? map.patch : "",
                                                          statics.switched_on ? statics.patch : "");
  const check::RgbImage picture = check::render_relief(heights, changes);
  const check::ChangeCounts counts = check::count_changes(changes);
  // The same colour key below the map as the desktop programs' saved picture.
  const check::RgbImage key = check::key_strip(picture.width, counts);
  // The key is stacked under the map, so the height printed is the sum of both while the width is
  // the map's.
  check::write_png(file, {&picture, &key}, {});
  std::printf("Wrote %s (%u x %u)\n", file.c_str(), picture.width, picture.height + key.height);
  std::printf("map patch (red): %u blocks\n", counts.map_only);
  std::printf("statics patch (cyan): %u blocks\n", counts.statics_only);
  std::printf("both (yellow): %u blocks\n", counts.both);
  return kExitOk;
}

}  // namespace tavrinel::cli
