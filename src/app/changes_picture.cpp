#include "app/changes_picture.h"

#include <cstring>

#include "check/change_map.h"
#include "check/patch_files.h"
#include "check/relief.h"
#include "common/file.h"
#include "patch/patch_kind.h"

namespace tavrinel::app {

ChangesPicture changes_picture(const patch::RunRequest& request, unsigned scale) {
  const patch::KindFiles statics = patch::kind_files(patch::statics_kind(), request);
  const patch::KindFiles map = patch::kind_files(patch::map_kind(), request);
  if (map.patched_data.empty()) throw common::FileError("The settings name no patched map");
  check::HeightGrid heights;
  {
    common::InputFile file(map.patched_data);
    heights = check::read_heights(file, scale);
  }
  const check::ChangeMap changes = check::read_change_map(map.switched_on ? map.patch : "",
                                                          statics.switched_on ? statics.patch : "");
  const check::RgbImage rgb = check::render_relief(heights, changes);
  QImage image(static_cast<int>(rgb.width), static_cast<int>(rgb.height), QImage::Format_RGB888);
  for (std::uint32_t y = 0; y < rgb.height; ++y) {
    std::memcpy(image.scanLine(static_cast<int>(y)),
                rgb.pixels.data() + std::size_t{y} * rgb.width * 3, std::size_t{rgb.width} * 3);
  }
  const check::ChangeCounts counts = check::count_changes(changes);
  return {std::move(image), {counts.map_only, counts.statics_only, counts.both}};
}

void save_changes_picture(const patch::RunRequest& request, const QString& path) {
  if (!changes_picture(request, 1).image.save(path, "PNG")) {
    throw common::FileError("Cannot create file " + path.toStdString());
  }
}

}  // namespace tavrinel::app
