#include "cli/png_file.h"

#include <png.h>

#include <cstring>
#include <vector>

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
  // Encoded in memory first, then written through the output layer like every other file: to a
  // temporary file that takes the name only when whole.
  png_alloc_size_t size = 0;
  std::vector<std::uint8_t> encoded;
  bool done = png_image_write_get_memory_size(png, size, 0, image.pixels.data(), 0, nullptr) != 0;
  if (done) {
    common::allocate_for_reading(path, size, [&] { encoded.resize(size); });
    done = png_image_write_to_memory(&png, encoded.data(), &size, 0, image.pixels.data(), 0,
                                     nullptr) != 0;
  }
  if (!done) {
    const std::string reason = png.message;
    png_image_free(&png);
    throw common::FileError("Cannot create file " + path + ": " + reason);
  }
  common::OutputFile out(path, 1 << 20);
  out.write(common::Bytes(encoded).first(size));
  out.commit();
}

}  // namespace tavrinel::cli
