// PNG files of RGB pictures, through libpng.
//   write_png("changes.png", picture);   // throws common::FileError naming the file
#pragma once

#include <string>

#include "check/relief.h"

namespace tavrinel::cli {

void write_png(const std::string& path, const check::RgbImage& image);

}  // namespace tavrinel::cli
