/*
 * Encodes RGB images as PNG and decodes them again, expecting the same size and pixels. One test
 * encodes into memory over several shapes; the other goes through a file on disk and also provokes
 * a failure to create one. Both draw their images from a seeded generator.
 */
#include "check/png_file.h"

#include <gtest/gtest.h>

#include <random>

#include "support/png_decoder.h"
#include "support/temp_dir.h"
#include "support/vector_sink.h"

namespace tavrinel::check {
namespace {

// The same size and seed give the same pixels on each run, so a failure can be repeated.
check::RgbImage random_image(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  check::RgbImage image{width, height, {}};
  std::mt19937 random(seed);
  image.pixels.resize(std::size_t{width} * height * 3);
  for (auto& byte : image.pixels) byte = static_cast<std::uint8_t>(random());
  return image;
}

// A decoding error marks the test as failed but does not stop it; the caller's comparisons still
// run.
std::vector<std::uint8_t> decode(const std::vector<std::uint8_t>& png, int& width, int& height) {
  test::DecodedRgb image = test::decode_png_rgb(png);
  if (!image.error.empty()) ADD_FAILURE() << "not a PNG: " << image.error;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return std::move(image.pixels);
}

// Random pixels barely compress, so the widest case spans several IDAT chunks.
TEST(PngFile, DecodesToThePixelsItWasGiven) {
  // 5 x 3 and 3 x 5 would expose width and height being swapped.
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
    // The folder "missing" does not exist, and the error must name the full path that was asked
    // for.
    write_png(dir.file("missing/p.png"), image);
    ADD_FAILURE() << "no error";
  } catch (const common::FileError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file " + dir.file("missing/p.png"));
  }
}

}  // namespace
}  // namespace tavrinel::check
