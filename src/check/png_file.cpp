/*
 * Turns RGB pictures into PNG bytes in the order the format demands: signature, IHDR, IDAT chunks,
 * IEND. encode_png copies each pixel row behind a filter byte and hands it to ImageData, which
 * deflates it into a fixed buffer and writes a chunk whenever that buffer fills. The compressor
 * must be finished after the last row and before IEND, or the tail of the stream would be lost.
 * write_png runs the same encoder into an output file and commits it only once encoding has
 * returned, so an exception on the way skips the commit.
 */
#include "check/png_file.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/file.h"

namespace tavrinel::check {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 16;
// Measured on a cell-sized picture of the sample world (25 million pixels): rows unfiltered at
// level 2 compress faster and smaller than the Sub or Up filters at level 1.
constexpr int kLevel = 2;

// PNG stores its integers with the high byte first, whatever the machine's order: 768 (0x300)
// becomes 00 00 03 00.
void put_be32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

// One chunk: length, type, data and the CRC of type and data.
void write_chunk(common::ByteSink& sink, const char (&type)[5], common::Bytes data) {
  std::array<std::uint8_t, 8> head{};
  put_be32(head.data(), static_cast<std::uint32_t>(data.size()));
  // The string literal's closing zero makes type five characters long; only the first four belong
  // to the chunk.
  for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<std::uint8_t>(type[i]);
  uLong crc = crc32(0L, head.data() + 4, 4);
  // zlib's crc32 returns its start value when given a null pointer, which would discard the CRC of
  // the type. Empty data, as in IEND, therefore skips this call.
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  std::array<std::uint8_t, 4> tail{};
  put_be32(tail.data(), static_cast<std::uint32_t>(crc));
  sink.write(head);
  sink.write(data);
  sink.write(tail);
}

// The IDAT stream: deflate's output gathered into chunks of kChunkBytes.
class ImageData {
 public:
  explicit ImageData(common::ByteSink& sink) : sink_(sink), out_(kChunkBytes) {
    // deflateInit reads the allocator fields of stream_; the zeroed initialiser selects zlib's own
    // allocator.
    if (deflateInit(&stream_, kLevel) != Z_OK) {
      throw common::FileError("Not enough memory to compress the picture");
    }
    stream_.next_out = out_.data();
    stream_.avail_out = static_cast<uInt>(out_.size());
  }
  ~ImageData() { deflateEnd(&stream_); }
  // A copy would share zlib's state and keep next_out pointing into the other object's buffer.
  ImageData(const ImageData&) = delete;
  ImageData& operator=(const ImageData&) = delete;

  // Returns only when deflate has consumed all the input, so the caller may overwrite bytes for
  // the next row.
  void add(std::vector<std::uint8_t>& bytes) { run(bytes.data(), bytes.size(), Z_NO_FLUSH); }
  void finish() {
    run(nullptr, 0, Z_FINISH);
    emit();
  }

 private:
  void run(std::uint8_t* data, std::size_t size, int flush) {
    stream_.next_in = data;
    stream_.avail_in = static_cast<uInt>(size);
    for (;;) {
      const int result = deflate(&stream_, flush);
      if (result == Z_STREAM_ERROR) throw common::FileError("Unable to compress the picture");
      // A full buffer may mean that deflate holds more output, so it is called again even when the
      // input is used up. If nothing was left, that call gives Z_BUF_ERROR, which does not count
      // as a failure here.
      if (stream_.avail_out == 0) {
        emit();
        continue;
      }
      if (flush == Z_FINISH ? result == Z_STREAM_END : stream_.avail_in == 0) return;
    }
  }
  void emit() {
    const std::size_t used = out_.size() - stream_.avail_out;
    if (used > 0) write_chunk(sink_, "IDAT", common::Bytes(out_.data(), used));
    stream_.next_out = out_.data();
    stream_.avail_out = static_cast<uInt>(out_.size());
  }

  common::ByteSink& sink_;
  std::vector<std::uint8_t> out_;
  z_stream stream_{};
};

}  // namespace

void encode_png(const check::RgbImage& image, common::ByteSink& sink) {
  encode_png({&image}, sink);
}

void encode_png(std::initializer_list<const check::RgbImage*> parts, common::ByteSink& sink) {
  // Every part must have the first one's width, because the row copy below takes row_bytes from
  // each of them.
  const std::uint32_t width = parts.size() == 0 ? 0 : (*parts.begin())->width;
  std::uint32_t height = 0;
  for (const check::RgbImage* part : parts) height += part->height;
  static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P',  'N',  'G',
                                                             '\r', '\n', 0x1A, '\n'};
  sink.write(kSignature);

  std::array<std::uint8_t, 13> header{};
  put_be32(header.data(), width);
  put_be32(header.data() + 4, height);
  header[8] = 8;   // bits per sample
  header[9] = 2;   // colour type: RGB
  header[10] = 0;  // deflate
  header[11] = 0;  // adaptive filters
  header[12] = 0;  // no interlace
  write_chunk(sink, "IHDR", header);

  ImageData data(sink);
  const std::size_t row_bytes = std::size_t{width} * 3;
  // One filter byte and the pixels: a width of 768 gives 1 + 2304 bytes.
  std::vector<std::uint8_t> row(row_bytes + 1);
  for (const check::RgbImage* image : parts) {
    for (std::uint32_t y = 0; y < image->height; ++y) {
      const std::uint8_t* pixels = image->pixels.data() + y * row_bytes;
      row[0] = 0;  // filter type None
      std::memcpy(row.data() + 1, pixels, row_bytes);
      data.add(row);
    }
  }
  data.finish();
  write_chunk(sink, "IEND", {});
}

void write_png(const std::string& path, const check::RgbImage& image) {
  common::OutputFile file(path);
  encode_png(image, file);
  file.commit();
}

void write_png(const std::string& path, std::initializer_list<const check::RgbImage*> parts,
               std::span<const common::FileId> keep_out) {
  common::OutputFile file(path, keep_out);
  encode_png(parts, file);
  file.commit();
}

}  // namespace tavrinel::check
