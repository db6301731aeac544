// Reading a release archive as the players' updater does: the members found through the
// central directory, each one's data stored (method 0) or deflated (method 8, in one block or in
// several flushed ones) and inflated by zlib, its size and CRC checked as it streams out.
// Member names are only looked up, never used as paths.
//   common::InputFile file("Sample-1.zip");
//   ZipReader zip(file, "Sample-1.zip");            // throws ZipError for a malformed archive
//   if (const ZipMember* m = zip.find("Sample.ini")) zip.extract(*m, out);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/zip_writer.h"
#include "common/byte_sink.h"
#include "common/file.h"

namespace tavrinel::check {

struct ZipMember {
  std::string name;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint32_t crc = 0;
  std::uint32_t size = 0;        // bytes of the file
  std::uint32_t compressed = 0;  // bytes in the archive
  std::uint32_t offset = 0;      // of the local header
};

class ZipReader {
 public:
  // Reads the end record and the central directory of archive; shown_name names it in messages.
  ZipReader(common::InputFile& archive, std::string shown_name);

  const std::vector<ZipMember>& members() const { return members_; }
  // The member of that exact name; nullptr when there is none.
  const ZipMember* find(std::string_view name) const;
  // Writes the member's bytes to out. Throws ZipError when its data are not whole, not stored
  // or deflated, or do not give its size and CRC; common::FileError when out cannot be written.
  void extract(const ZipMember& member, common::ByteSink& out);

 private:
  [[noreturn]] void fail(const std::string& what) const;

  common::InputFile& archive_;
  std::string shown_name_;
  std::vector<ZipMember> members_;
};

}  // namespace tavrinel::check
