// The checks a desktop program offers on the run in its working directory: "Verify patch"
// (its report as log lines) and the picture of where the patch changes the world, with the
// count of each colour, for the changes window.
//   for (const std::string& line : verify_lines(stored_request(settings, dir))) log(line);
//   ChangesPicture p = changes_picture(request, kWindowScale);   // throws common::FileError
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check/change_map.h"
#include "check/relief.h"
#include "patch/run_request.h"

namespace tavrinel::desk {

// Pixels per block side in the changes window: sharp at a zoom of a few times, quick to draw.
inline constexpr unsigned kWindowScale = 2;

// Verify's report on the run's files, as the log shows it.
std::vector<std::string> verify_lines(const patch::RunRequest& request);

// "Check upload…": the release fetched from where the descriptor sends the players' updater,
// compared with the files here and applied, as check-upload reports it (its verdict last).
std::vector<std::string> check_upload_lines(const patch::RunRequest& request);

struct ChangesPicture {
  check::RgbImage image;
  check::ChangeCounts counts;
};

// The patched map's relief with the changed blocks of the switched-on map and statics patches
// laid over it; scale: pixels per block side, 1, 2, 4 or 8. Read under the working directory's
// folder lock, as the CLI's picture is, so that a commit under way is never drawn half-made.
// Throws common::FileError, also when the settings name no patched map or another command holds
// the folder.
ChangesPicture changes_picture(const patch::RunRequest& request, unsigned scale);

// "Save picture…": the picture at one pixel per block with its colour key below it, as a PNG
// file through the output layer: replaced whole or not at all, and never over one of the run's
// files (inputs, settings, patch, descriptor and info files), all under the folder lock. Throws
// common::FileError.
void save_changes_picture(const patch::RunRequest& request, const std::string& path);

// The name "Save picture…" offers in the working directory.
inline constexpr std::string_view kPictureFileName = "changes.png";

}  // namespace tavrinel::desk
