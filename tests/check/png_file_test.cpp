#include "check/png_file.h"

#include <gtest/gtest.h>

#include <random>

#include "support/temp_dir.h"
#include "support/vector_sink.h"

// An independent decoder: stb_image, built here alone.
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

namespace tavrinel::check {
namespace {

check::RgbImage random_image(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  check::RgbImage image{width, height, {}};
  std::mt19937 random(seed);
  image.pixels.resize(std::size_t{width} * height * 3);
  for (auto& byte : image.pixels) byte = static_cast<std::uint8_t>(random());
  return image;
}

std::vector<std::uint8_t> decode(const std::vector<std::uint8_t>& png, int& width, int& height) {
  int channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height,
                                          &channels, 3);
  if (pixels == nullptr) {
    ADD_FAILURE() << "not a PNG: " << stbi_failure_reason();
    return {};
  }
  std::vector<std::uint8_t> result(pixels, pixels + std::size_t(width) * height * 3);
  stbi_image_free(pixels);
  return result;
}

// Random pixels barely compress, so the widest case spans several IDAT chunks.
TEST(PngFile, DecodesToThePixelsItWasGiven) {
  const struct { std::uint32_t width, height; } cases[] = {{1, 1}, {5, 3}, {3, 5}, {700, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const check::RgbImage image = random_image(c.width, c.height, c.width * 31 + c.height);
    test::VectorSink sink;
    encode_png(image, sink);
    int width = 0;
    int height = 0;
    EXPECT_EQ(decode(sink.bytes, width, height), image.pixels);
    EXPECT_EQ(width, static_cast<int>(c.width));
    EXPECT_EQ(height, static_cast<int>(c.height));
  }
}

TEST(PngFile, GoesThroughTheOutputLayer) {
  test::TempDir dir;
  const check::RgbImage image = random_image(4, 4, 1);
  write_png(dir.file("p.png"), image);
  const std::vector<std::uint8_t> bytes = test::read_bytes(dir.file("p.png"));
  int width = 0;
  int height = 0;
  EXPECT_EQ(decode(bytes, width, height), image.pixels);
  try {
    write_png(dir.file("missing/p.png"), image);
    ADD_FAILURE() << "no error";
  } catch (const common::FileError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file " + dir.file("missing/p.png"));
  }
}

}  // namespace
}  // namespace tavrinel::check
