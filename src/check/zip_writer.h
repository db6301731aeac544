// A ZIP archive written as a stream, for the release archives that the players' updater
// downloads: each entry deflated by zlib in blocks on every core (see block_deflate.h), with a
// data descriptor after its data, so that nothing is sought back and memory stays bounded
// whatever the files' sizes. An entry that deflate would not make smaller is stored as it is,
// its CRC and sizes in its local header. The bytes depend only on the entries' names and
// contents and their order, never on the number of threads: every entry carries the same time
// (1980-01-01 00:00), no extra fields and no system-specific attributes.
//   ZipWriter zip(out, "Shard-42.zip");
//   zip.add("Shard_map0.pch", map_patch);   // throws ZipError over 4 GiB
//   zip.finish();
//   std::vector<ZipEntry> entries = check_zip(archive, "Shard-42.zip");
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "check/block_deflate.h"
#include "common/byte_sink.h"
#include "common/file.h"

namespace tavrinel::check {

// An archive that cannot be written or that does not read back as written; the message names
// the archive and, where there is one, the entry.
class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest size and offset that a ZIP archive without the zip64 extension can state.
inline constexpr std::uint64_t kZipLimit = 0xFFFFFFFFu;

// The most deflated bytes of one entry that the writer holds while it is open whether the entry
// is deflated or stored; past it they are counted only, and the file deflated again if need be.
inline constexpr std::uint64_t kZipHeldLimit = std::uint64_t{4} << 20;

struct ZipEntry {
  std::string name;
  std::uint32_t crc = 0;
  std::uint32_t size = 0;        // bytes of the file
  std::uint32_t compressed = 0;  // bytes in the archive
  std::uint32_t offset = 0;      // of the local header
  std::uint16_t method = 8;      // 8 deflated, 0 stored
};

class ZipWriter {
 public:
  // archive_name names the archive in messages; threads deflate (0: one per core).
  ZipWriter(common::ByteSink& out, std::string archive_name, unsigned threads = 0);

  // Appends an entry named name holding the bytes of in from its start to its end. Throws
  // ZipError when the archive would pass kZipLimit, common::FileError when in cannot be read
  // or out written.
  void add(std::string_view name, common::InputFile& in);
  // Writes the central directory and its end record; nothing may be added afterwards.
  void finish();

  const std::vector<ZipEntry>& entries() const { return entries_; }
  std::uint64_t size() const { return written_; }

 private:
  void put(common::Bytes bytes);
  void put_local(std::string_view name, std::uint16_t method, std::uint32_t crc,
                 std::uint32_t size);
  // Writes the entry, whose CRC and size the deflate pass found, stored as the file holds it.
  void add_stored(ZipEntry entry, common::InputFile& in);

  common::ByteSink& out_;
  std::string archive_name_;
  std::vector<ZipEntry> entries_;
  std::uint64_t written_ = 0;
  BlockDeflater deflater_;
};

// Reads the archive back as ZipWriter writes it: the end record, the central directory, and
// for each entry its local header, its data (inflated, or stored) and its data descriptor where
// it has one, the CRC and both sizes checked against the directory. Returns the entries in archive
// order. Throws ZipError naming shown_name and the entry at the first fault.
std::vector<ZipEntry> check_zip(common::InputFile& archive, const std::string& shown_name);

}  // namespace tavrinel::check
