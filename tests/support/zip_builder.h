// ZIP archives made by hand for tests, independent of the program's writer: members stored
// (method 0) or deflated by zlib in several flushed blocks, with the sizes in the local header
// and the central directory, and a way to state a wrong CRC or another method.
//   ZipBuilder zip;
//   zip.add("Sample.ini", text, ZipBuilder::Stored);
//   write_file(path, zip.bytes());
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrinel::test {

class ZipBuilder {
 public:
  enum Method : std::uint16_t { Stored = 0, Deflated = 8 };

  // pieces: how many flushed deflate blocks the data are cut into. stated_method, when not
  // negative, is written as the method in place of the real one; crc_offset is added to the CRC.
  void add(std::string_view name, std::string_view data, Method method, int pieces = 3,
           int stated_method = -1, std::uint32_t crc_offset = 0) {
    std::string packed;
    if (method == Stored) {
      packed = data;
    } else {
      z_stream z{};
      deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      std::vector<unsigned char> out(data.size() + 1024);
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      const std::size_t step = data.size() / static_cast<std::size_t>(pieces) + 1;
      for (std::size_t at = 0; at < data.size() || at == 0; at += step) {
        const std::size_t n = std::min(step, data.size() - std::min(at, data.size()));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at));
        z.avail_in = static_cast<uInt>(n);
        deflate(&z, at + n >= data.size() ? Z_FINISH : Z_FULL_FLUSH);
        if (at + n >= data.size()) break;
      }
      packed.assign(reinterpret_cast<const char*>(out.data()), z.total_out);
      deflateEnd(&z);
    }
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())) +
        crc_offset);
    const auto shown_method =
        static_cast<std::uint16_t>(stated_method >= 0 ? stated_method : method);
    const auto offset = static_cast<std::uint32_t>(body_.size());
    header(body_, 0x04034b50, shown_method, crc, packed.size(), data.size(), name, false, 0);
    body_ += packed;
    header(directory_, 0x02014b50, shown_method, crc, packed.size(), data.size(), name, true,
           offset);
    ++count_;
  }

  std::string bytes() const {
    std::string end;
    u32(end, 0x06054b50);
    u16(end, 0);
    u16(end, 0);
    u16(end, count_);
    u16(end, count_);
    u32(end, static_cast<std::uint32_t>(directory_.size()));
    u32(end, static_cast<std::uint32_t>(body_.size()));
    u16(end, 0);
    return body_ + directory_ + end;
  }

 private:
  static void u16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  }
  static void u32(std::string& s, std::uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  }
  static void header(std::string& s, std::uint32_t signature, std::uint16_t method,
                     std::uint32_t crc, std::size_t packed, std::size_t size, std::string_view name,
                     bool central, std::uint32_t offset) {
    u32(s, signature);
    if (central) u16(s, 20);  // made by
    u16(s, 20);               // needed
    u16(s, 0);                // flags
    u16(s, method);
    u16(s, 0);     // time
    u16(s, 0x21);  // date
    u32(s, crc);
    u32(s, static_cast<std::uint32_t>(packed));
    u32(s, static_cast<std::uint32_t>(size));
    u16(s, static_cast<std::uint32_t>(name.size()));
    u16(s, 0);  // extra
    if (central) {
      u16(s, 0);  // comment
      u16(s, 0);  // disk
      u16(s, 0);  // internal attributes
      u32(s, 0);  // external attributes
      u32(s, offset);
    }
    s += name;
  }

  std::string body_;
  std::string directory_;
  std::uint16_t count_ = 0;
};

}  // namespace tavrinel::test
