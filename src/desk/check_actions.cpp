/*
 * Connects the desktop program to the checks: two calls turn a check's result into log lines, and
 * two draw the patched map with its changes, for the window or as a PNG file. Both picture calls
 * take the folder lock and then share draw_changes, which relies on its caller holding it.
 */
#include "desk/check_actions.h"

#include "check/check_upload.h"
#include "check/picture_key.h"
#include "check/png_file.h"
#include "check/verify.h"
#include "common/file.h"
#include "common/file_commit.h"
#include "patch/patch_kind.h"

namespace tavrinel::desk {

std::vector<std::string> verify_lines(const patch::RunRequest& request) {
  return check::report_lines(check::verify_run(request));
}

std::vector<std::string> check_upload_lines(const patch::RunRequest& request) {
  return check::upload_lines(check::check_upload(request, check::HttpOptions{}));
}

namespace {

// The picture of the release as it stands under the folder's lock: one commit or the other,
// never one half-way (an interrupted one is finished first).
ChangesPicture draw_changes(const patch::RunRequest& request, unsigned scale) {
  const patch::KindFiles statics = patch::kind_files(patch::statics_kind(), request);
  const patch::KindFiles map = patch::kind_files(patch::map_kind(), request);
  if (map.patched_data.empty()) throw common::FileError("The settings name no patched map");
  check::HeightGrid heights;
  {
    // The inner scope closes the map file as soon as its heights are read.
    common::InputFile file(map.patched_data);
    heights = check::read_heights(file, scale);
  }
  // An empty path stands for a patch that is switched off, so its changes are not drawn.
  const check::ChangeMap changes = check::read_change_map(map.switched_on ? map.patch : "",
                                                          statics.switched_on ? statics.patch : "");
  return {check::render_relief(heights, changes), check::count_changes(changes)};
}

}  // namespace

ChangesPicture changes_picture(const patch::RunRequest& request, unsigned scale) {
  const common::FolderLock lock(request.working_dir);
  return draw_changes(request, scale);
}

// One lock covers both drawing and writing. The key strip takes the picture's width so that the
// two images stack, and the identities of the run's files go to the writer, which must not replace
// them.
void save_changes_picture(const patch::RunRequest& request, const std::string& path) {
  const common::FolderLock lock(request.working_dir);
  const ChangesPicture picture = draw_changes(request, 1);
  const check::RgbImage key = check::key_strip(picture.image.width, picture.counts);
  check::write_png(path, {&picture.image, &key}, patch::run_file_ids(request));
}

}  // namespace tavrinel::desk
