#include "cli/png_file.h"

#include <png.h>

#include <cstring>

#include "common/file.h"

namespace tavrinel::cli {

void write_png(const std::string& path, const check::RgbImage& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGB;
  // Fast compression: a cell-sized picture holds 25 million pixels.
  png.flags = PNG_IMAGE_FLAG_FAST;
  if (png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) == 0) {
    const std::string reason = png.message;
    png_image_free(&png);
    throw common::FileError("Cannot create file " + path + ": " + reason);
  }
}

}  // namespace tavrinel::cli
