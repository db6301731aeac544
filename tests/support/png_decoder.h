// A PNG decoder independent of the program's encoder, for the tests on both systems: stb_image,
// built once in png_decoder.cpp.
//   DecodedRgb image = decode_png_rgb(bytes);
//   if (!image.error.empty()) ADD_FAILURE() << image.error;
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tavrinel::test {

struct DecodedRgb {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // three bytes a pixel, row by row
  std::string error;                 // why the bytes are no PNG; empty when they are one
};

DecodedRgb decode_png_rgb(std::span<const std::uint8_t> png);

}  // namespace tavrinel::test
