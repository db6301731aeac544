// The colour key below the changes picture: swatches of each colour, the counts in black on
// white, the text within the picture whatever its width.
#include "check/picture_key.h"

#include <gtest/gtest.h>

namespace tavrinel::check {
namespace {

std::size_t pixels_of(const RgbImage& image, Rgb colour) {
  std::size_t found = 0;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) found += image.at(x, y) == colour ? 1 : 0;
  }
  return found;
}

TEST(PictureKey, StripHoldsASwatchOfEachColourAndItsText) {
  for (const std::uint32_t width : {768u, 1536u, 6144u}) {
    SCOPED_TRACE(width);
    const RgbImage strip = key_strip(width, {12, 40, 3});
    EXPECT_EQ(strip.width, width);
    const std::size_t scale = width / 768;
    for (const Rgb c : {kMapChangeColour, kStaticsChangeColour, kBothChangeColour}) {
      EXPECT_EQ(pixels_of(strip, c), 81 * scale * scale);
    }
    EXPECT_GT(pixels_of(strip, {0, 0, 0}), 200 * scale * scale);
    // The longest line fits the width with its margin.
    EXPECT_LT(text_width(kMultiNote, static_cast<int>(scale)) + 16 * scale, width);
  }
  EXPECT_EQ(key_rows({12, 40, 3})[1].text, "statics patch: 40");
}

TEST(PictureKey, DrawsGlyphsAndClipsAtTheEdges) {
  RgbImage image{12, 7, std::vector<std::uint8_t>(12 * 7 * 3, 255)};
  draw_text(image, 0, 0, "1", 1, {0, 0, 0});
  // "1": its stem down the middle column, its foot three wide.
  for (std::uint32_t y = 0; y < 7; ++y) EXPECT_EQ(image.at(2, y), (Rgb{0, 0, 0})) << y;
  EXPECT_EQ(image.at(1, 6), (Rgb{0, 0, 0}));
  EXPECT_EQ(image.at(0, 6), (Rgb{255, 255, 255}));
  draw_text(image, 9, 3, "\xe9W", 2, {1, 2, 3});  // off the edges, and a non-ASCII byte
  EXPECT_EQ(text_width("ab", 2), 22);
  const RgbImage map{4, 2, std::vector<std::uint8_t>(4 * 2 * 3, 7)};
  const RgbImage keyed = picture_with_key(map, {});
  EXPECT_EQ(keyed.height, 2 + key_strip(4, {}).height);
  EXPECT_EQ(keyed.at(3, 1), (Rgb{7, 7, 7}));
}

}  // namespace
}  // namespace tavrinel::check
