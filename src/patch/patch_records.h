// The record layouts of the client's data files and of the patch files, each with its one
// writer and its one reader. Every program that touches a patch file (the generators, the
// updater's reference, the check, the change map, the sample world, the tests) goes through
// these. Readers hold a buffer of bounded size and hand out records by value, so that no record
// outlives a refill, whatever a length field says.
//   IndexRecordReader records(index_patch_file);
//   while (const std::optional<IndexRecord> r = records.next()) use(r->entry, r->block);
//   if (!records.fault().empty()) report(records.path() + ": " + records.fault());
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_sink.h"
#include "common/bytes.h"
#include "common/file.h"
#include "common/index_entry.h"

namespace tavrinel::patch {

// --- Client data files ---------------------------------------------------------------------

// A map file: blocks of 196 bytes, block n at byte 196 n.
inline constexpr std::size_t kMapBlockSize = 196;
// A verdata file: a 32-bit entry count, the entry table, then the data the entries point at.
inline constexpr std::size_t kVerdataHeaderSize = 4;
inline constexpr std::size_t kVerdataEntrySize = 20;

struct VerdataEntry {
  std::uint32_t file_id = 0;
  std::uint32_t block_id = 0;
  std::uint32_t lookup = 0;  // in a verdata file: offset of the data from the file's start
  std::uint32_t length = 0;
  std::uint32_t extra = 0;
  bool operator==(const VerdataEntry&) const = default;
};

VerdataEntry decode_verdata_entry(const std::uint8_t* p);
void encode_verdata_entry(const VerdataEntry& e, std::uint8_t* p);

// "file id 3, block id 17, lookup 200, length 14, extra 0".
std::string verdata_entry_text(const VerdataEntry& e);
// "lookup 19766132, length 14, extra 0".
std::string index_entry_text(const common::IndexEntry& e);

// --- Patch files ---------------------------------------------------------------------------

// A map patch record: the block number, then the 196 bytes of the patched block.
inline constexpr std::size_t kMapRecordSize = 4 + kMapBlockSize;

struct MapRecord {
  std::uint32_t block = 0;
  std::array<std::uint8_t, kMapBlockSize> bytes{};
};

// An index patch record (16 bytes): the patched entry as read, then the block number; a removal
// record carries lookup -1, length -1, extra 0.
struct IndexRecord {
  common::IndexEntry entry;
  std::uint32_t block = 0;
  bool removal() const { return !entry.has_data(); }
};

// A verdata patch record: the patched entry with its lookup replaced by the offset of its data
// among the data of the records before it (entries not counted), then its length data bytes.

inline constexpr std::size_t kPatchIndexRecordSize = 16;
using PatchIndexRecord = std::array<std::uint8_t, kPatchIndexRecordSize>;

// A change record's bytes: the patched entry as read, then the block number.
PatchIndexRecord change_record(const common::IndexEntry& patched, std::uint32_t block);
// A removal record's bytes: lookup -1, length -1, extra 0, then the block number.
PatchIndexRecord removal_record(std::uint32_t block);

// The writers. block_bytes holds exactly kMapBlockSize bytes.
void write_map_record(common::ByteSink& out, std::uint32_t block, common::Bytes block_bytes);
void write_change_record(common::ByteSink& out, const common::IndexEntry& patched,
                         std::uint32_t block);
void write_removal_record(common::ByteSink& out, std::uint32_t block);
// entry.lookup must already be the record's data offset.
void write_verdata_record(common::ByteSink& out, const VerdataEntry& entry, common::Bytes data);

// Reads fixed-size records (map or index patch records) in file order through a buffer of a
// few thousand records. A record must name a block below 393,216, after the block of the record
// before it; reading stops at the first record that does not, or at a partial record at the
// end, and fault() says why.
class FixedRecordReader {
 public:
  FixedRecordReader(common::InputFile& file, std::size_t record_size, std::size_t block_at);

  // Copies the next record's bytes into record (record_size bytes); false at the end or at a
  // fault.
  bool next(std::uint8_t* record);
  // Empty at a clean end; otherwise what is wrong, without the file's name.
  const std::string& fault() const { return fault_; }
  const std::string& path() const { return file_.path(); }
  std::uint32_t records_read() const { return index_; }

 private:
  common::InputFile& file_;
  std::size_t size_;
  std::size_t block_at_;
  std::vector<std::uint8_t> buffer_;
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
  bool done_ = false;
  std::uint32_t index_ = 0;
  std::uint32_t last_ = 0;
  std::string fault_;
};

class MapRecordReader {
 public:
  explicit MapRecordReader(common::InputFile& file) : reader_(file, kMapRecordSize, 0) {}
  std::optional<MapRecord> next();
  const std::string& fault() const { return reader_.fault(); }
  const std::string& path() const { return reader_.path(); }

 private:
  FixedRecordReader reader_;
};

class IndexRecordReader {
 public:
  explicit IndexRecordReader(common::InputFile& file)
      : reader_(file, kPatchIndexRecordSize, common::kIndexEntrySize) {}
  std::optional<IndexRecord> next();
  const std::string& fault() const { return reader_.fault(); }
  const std::string& path() const { return reader_.path(); }

 private:
  FixedRecordReader reader_;
};

// Reads verdata patch records in file order: next() gives a record's entry, read_data() its
// data in pieces of the caller's size (data left unread are passed over by the next next()).
// A record whose entry or data reach past the end of the file stops the reading, and fault()
// says why. The file is read through a buffer of 64 KiB; larger pieces of data go straight
// into the caller's buffer.
class VerdataRecordReader {
 public:
  explicit VerdataRecordReader(common::InputFile& file);

  std::optional<VerdataEntry> next();
  // Up to buffer.size() bytes of the current record's data not read yet; 0 once all are read.
  std::size_t read_data(common::MutableBytes buffer);
  const std::string& fault() const { return fault_; }
  const std::string& path() const { return file_.path(); }
  std::uint32_t records_read() const { return index_; }

 private:
  // Copies n bytes from at_ on into out through the buffer, refilling it as needed.
  std::size_t take(std::uint8_t* out, std::size_t n);

  common::InputFile& file_;
  std::uint64_t size_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t buffer_start_ = 0;  // file offset of buffer_[0]
  std::size_t buffered_ = 0;
  std::uint64_t at_ = 0;         // file offset of the next unread byte
  std::uint64_t data_left_ = 0;  // of the current record
  std::uint32_t index_ = 0;
  std::string fault_;
};

}  // namespace tavrinel::patch
