// A ZIP reader for tests, written apart from the program's own: it finds the entries through the
// central directory, inflates each deflated entry with zlib (a stored one is taken as it is),
// checks its CRC, and knows nothing of how the program lays an archive out beyond the format.
//   std::vector<ZipFile> files = read_zip(test::read_bytes(dir.file("Sample-1.zip")));
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavrinel::test {

struct ZipFile {
  std::string name;
  std::vector<std::uint8_t> content;
  std::uint16_t time = 0, date = 0, flags = 0, method = 0;
  std::uint32_t external_attributes = 0;
};

inline std::uint32_t zip_u16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b.at(at) | std::uint32_t{b.at(at + 1)} << 8;
}
inline std::uint32_t zip_u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return zip_u16(b, at) | zip_u16(b, at + 2) << 16;
}

// The archive's files in directory order; a failed expectation for anything malformed.
inline std::vector<ZipFile> read_zip(const std::vector<std::uint8_t>& zip) {
  std::vector<ZipFile> files;
  // The end record, searched from the back past any comment.
  std::size_t end = zip.size() < 22 ? std::string::npos : zip.size() - 22;
  while (end != std::string::npos && zip_u32(zip, end) != 0x06054b50) {
    end = end == 0 ? std::string::npos : end - 1;
  }
  if (end == std::string::npos) {
    ADD_FAILURE() << "no end of central directory record";
    return files;
  }
  const std::uint32_t count = zip_u16(zip, end + 10);
  std::size_t at = zip_u32(zip, end + 16);
  for (std::uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(zip_u32(zip, at), 0x02014b50u);
    ZipFile f;
    f.flags = static_cast<std::uint16_t>(zip_u16(zip, at + 8));
    f.method = static_cast<std::uint16_t>(zip_u16(zip, at + 10));
    f.time = static_cast<std::uint16_t>(zip_u16(zip, at + 12));
    f.date = static_cast<std::uint16_t>(zip_u16(zip, at + 14));
    const std::uint32_t crc = zip_u32(zip, at + 16);
    const std::uint32_t compressed = zip_u32(zip, at + 20);
    const std::uint32_t size = zip_u32(zip, at + 24);
    const std::uint32_t name_size = zip_u16(zip, at + 28);
    const std::uint32_t skip = name_size + zip_u16(zip, at + 30) + zip_u16(zip, at + 32);
    f.external_attributes = zip_u32(zip, at + 38);
    const std::size_t local = zip_u32(zip, at + 42);
    f.name.assign(zip.begin() + static_cast<std::ptrdiff_t>(at + 46),
                  zip.begin() + static_cast<std::ptrdiff_t>(at + 46 + name_size));
    at += 46 + skip;

    EXPECT_EQ(zip_u32(zip, local), 0x04034b50u) << f.name;
    EXPECT_EQ(zip_u16(zip, local + 8), f.method) << f.name;
    if ((f.flags & 0x0008) == 0) {
      // Without a data descriptor the local header states the CRC and both sizes.
      EXPECT_EQ(zip_u32(zip, local + 14), crc) << f.name;
      EXPECT_EQ(zip_u32(zip, local + 18), compressed) << f.name;
      EXPECT_EQ(zip_u32(zip, local + 22), size) << f.name;
    }
    const std::size_t data = local + 30 + zip_u16(zip, local + 26) + zip_u16(zip, local + 28);
    EXPECT_LE(data + compressed, zip.size()) << f.name;
    if ((f.method != 8 && f.method != 0) || data + compressed > zip.size()) {
      ADD_FAILURE() << f.name << ": method " << f.method;
      continue;
    }
    const auto first = zip.begin() + static_cast<std::ptrdiff_t>(data);
    if (f.method == 0) {
      EXPECT_EQ(compressed, size) << f.name << ": stored";
      f.content.assign(first, first + static_cast<std::ptrdiff_t>(compressed));
    } else {
      f.content.resize(size);
      z_stream z{};
      EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
      std::vector<std::uint8_t> in(first, first + static_cast<std::ptrdiff_t>(compressed));
      std::uint8_t spare = 0;
      z.next_in = in.empty() ? &spare : in.data();
      z.avail_in = static_cast<uInt>(in.size());
      z.next_out = f.content.empty() ? &spare : f.content.data();
      z.avail_out = static_cast<uInt>(f.content.size());
      EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END) << f.name;
      EXPECT_EQ(z.total_out, size) << f.name;
      EXPECT_EQ(z.avail_in, 0u) << f.name << ": the compressed size holds the stream exactly";
      inflateEnd(&z);
    }
    const uLong computed =
        crc32(crc32(0L, nullptr, 0), f.content.data(), static_cast<uInt>(f.content.size()));
    EXPECT_EQ(computed, crc) << f.name;
    files.push_back(std::move(f));
  }
  return files;
}

}  // namespace tavrinel::test
