/*
 * Turns the core's picture into a QImage and pairs each of three change colours with its count for
 * the legend.
 */
#include "app/changes_picture.h"

#include <cstring>

#include "check/relief.h"

namespace tavrinel::app {
namespace {

QRgb colour_of(check::Rgb rgb) { return qRgb(rgb.r, rgb.g, rgb.b); }

}  // namespace

ChangesPicture to_qt(const desk::ChangesPicture& picture) {
  const check::RgbImage& rgb = picture.image;
  QImage image(static_cast<int>(rgb.width), static_cast<int>(rgb.height), QImage::Format_RGB888);
  // Copied row by row because QImage pads each line to a multiple of 4 bytes: 5 pixels take 15
  // bytes in a 16-byte line.
  for (std::uint32_t y = 0; y < rgb.height; ++y) {
    std::memcpy(image.scanLine(static_cast<int>(y)),
                rgb.pixels.data() + std::size_t{y} * rgb.width * 3, std::size_t{rgb.width} * 3);
  }
  const check::ChangeCounts& counts = picture.counts;
  return {std::move(image),
          {{colour_of(check::kMapChangeColour), counts.map_only},
           {colour_of(check::kStaticsChangeColour), counts.statics_only},
           {colour_of(check::kBothChangeColour), counts.both}}};
}

}  // namespace tavrinel::app
