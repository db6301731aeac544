/*
 * Builds the stb_image implementation, PNG only and without file access, and wraps it in one
 * function that decodes from memory. STB_IMAGE_IMPLEMENTATION may be defined in just one source
 * file of a program, or the linker finds duplicate symbols.
 */
#include "support/png_decoder.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace tavrinel::test {

DecodedRgb decode_png_rgb(std::span<const std::uint8_t> png) {
  DecodedRgb result;
  int width = 0;
  int height = 0;
  int channels = 0;
  // The final 3 makes stb_image convert to RGB whatever channels the file has.
  stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height,
                                          &channels, 3);
  // Width and height stay 0 on this path.
  if (pixels == nullptr) {
    result.error = stbi_failure_reason();
    return result;
  }
  result.width = static_cast<std::uint32_t>(width);
  result.height = static_cast<std::uint32_t>(height);
  // The size_t factor widens the product before it can overflow 32 bits.
  result.pixels.assign(pixels, pixels + std::size_t{result.width} * result.height * 3);
  stbi_image_free(pixels);
  return result;
}

}  // namespace tavrinel::test
