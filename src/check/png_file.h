// PNG files of RGB pictures: a small encoder over zlib that streams the picture into a byte
// sink, row by row, so that its memory stays a few rows whatever the picture's size.
//   write_png("changes.png", picture);   // throws common::FileError naming the file
//   encode_png(picture, sink);            // the same bytes into any ByteSink
#pragma once

#include <initializer_list>
#include <span>
#include <string>

#include "check/relief.h"
#include "common/byte_sink.h"
#include "common/file.h"

namespace tavrinel::check {

// The picture as an 8-bit RGB PNG without interlacing: rows unfiltered, compressed at zlib's
// level 2, the stream cut into IDAT chunks of at most 64 KiB.
// Throws what the sink throws, or common::FileError when the compressor cannot start.
void encode_png(const check::RgbImage& image, common::ByteSink& sink);
// Pictures of one width, one below the other, as one PNG picture.
void encode_png(std::initializer_list<const check::RgbImage*> parts, common::ByteSink& sink);

// encode_png into a common::OutputFile at path, committed when whole: the name keeps its old
// file until the picture is complete. Failures are the output layer's ("Cannot create file
// <path>", "Unable to write to <path>").
void write_png(const std::string& path, const check::RgbImage& image);
// The parts one below the other, never over any of keep_out (a run's files).
void write_png(const std::string& path, std::initializer_list<const check::RgbImage*> parts,
               std::span<const common::FileId> keep_out);

}  // namespace tavrinel::check
