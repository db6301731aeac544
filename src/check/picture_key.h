// The changes picture with its colour key: a strip below the map with a swatch, a name and a
// count for each colour, and why no multi change shows. The same strip in the desktop
// programs' saved picture and in tavrinel-cli's; the text is drawn with a small built-in
// bitmap font, so that no toolkit is needed.
//   RgbImage picture = render_relief(heights, changes);
//   const RgbImage key = key_strip(picture.width, count_changes(changes));
//   write_png(path, {&picture, &key}, keep_out);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/change_map.h"
#include "check/relief.h"

namespace tavrinel::check {

// Each colour with what it marks and its count ("map patch: 12").
struct KeyRow {
  Rgb colour;
  std::string text;
};
std::vector<KeyRow> key_rows(const ChangeCounts& counts);
inline constexpr std::string_view kMultiNote =
    "Multi changes are not shown: multi blocks have no place on the map";

// Text in the built-in 5 x 7 font, each font pixel drawn as scale x scale pixels, with its top
// left corner at x, y; what falls outside the image is left out. Characters outside printable
// ASCII are drawn as "?".
void draw_text(RgbImage& image, int x, int y, std::string_view text, int scale, Rgb colour);
// The width draw_text takes for text.
int text_width(std::string_view text, int scale);

// The key strip for a picture width pixels wide, black on white; the text grows with the width
// (one font pixel per pixel up to 1535 pixels wide, two up to 2303, ...).
RgbImage key_strip(std::uint32_t width, const ChangeCounts& counts);
// The map with its key strip below it.
RgbImage picture_with_key(const RgbImage& map, const ChangeCounts& counts);

}  // namespace tavrinel::check
