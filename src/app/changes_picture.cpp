/*
 * Turns the picture that the desk layer draws for a run request into Qt types, a QImage and a
 * legend pairing each overlay colour with its count, while saving passes straight to that layer.
 */
#include "app/changes_picture.h"

#include <cstring>

#include "check/relief.h"
#include "desk/check_actions.h"

namespace tavrinel::app {
namespace {

QRgb colour_of(check::Rgb rgb) { return qRgb(rgb.r, rgb.g, rgb.b); }

}  // namespace

ChangesPicture changes_picture(const patch::RunRequest& request, unsigned scale) {
  const desk::ChangesPicture picture = desk::changes_picture(request, scale);
  const check::RgbImage& rgb = picture.image;
  QImage image(static_cast<int>(rgb.width), static_cast<int>(rgb.height), QImage::Format_RGB888);
  for (std::uint32_t y = 0; y < rgb.height; ++y) {
    // QImage pads each row to a multiple of four bytes, so rows are copied singly: 3 pixels take 9
    // bytes in the source but 12 in the QImage.
    std::memcpy(image.scanLine(static_cast<int>(y)),
                rgb.pixels.data() + std::size_t{y} * rgb.width * 3, std::size_t{rgb.width} * 3);
  }
  const check::ChangeCounts& counts = picture.counts;
  return {std::move(image),
          {{colour_of(check::kMapChangeColour), counts.map_only},
           {colour_of(check::kStaticsChangeColour), counts.statics_only},
           {colour_of(check::kBothChangeColour), counts.both}}};
}

void save_changes_picture(const patch::RunRequest& request, const QString& path) {
  desk::save_changes_picture(request, path.toStdString());
}

}  // namespace tavrinel::app
