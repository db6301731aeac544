/*
 * Converts map, index and verdata records between their structs and little-endian bytes, and reads
 * them back from patch files. Map and index records have a fixed size, so their readers wrap one
 * FixedRecordReader, which refills its buffer and checks the block order before they decode.
 * Verdata records vary in length, so VerdataRecordReader tracks a file offset and the data still
 * unread: next() must give an entry before read_data() has anything to return. In both readers a
 * bad record ends the reading for good.
 */
#include "patch/patch_records.h"

#include <algorithm>
#include <cstring>

#include "common/le32.h"

namespace tavrinel::patch {
namespace {

// At most 819,200 bytes of map records or 65,536 bytes of index records at a time.
constexpr std::size_t kRecordsPerRead = 4096;
constexpr std::size_t kVerdataBuffer = std::size_t{64} << 10;

}  // namespace

VerdataEntry decode_verdata_entry(const std::uint8_t* p) {
  return {common::read_le32(p), common::read_le32(p + 4), common::read_le32(p + 8),
          common::read_le32(p + 12), common::read_le32(p + 16)};
}

void encode_verdata_entry(const VerdataEntry& e, std::uint8_t* p) {
  common::write_le32(p, e.file_id);
  common::write_le32(p + 4, e.block_id);
  common::write_le32(p + 8, e.lookup);
  common::write_le32(p + 12, e.length);
  common::write_le32(p + 16, e.extra);
}

std::string verdata_entry_text(const VerdataEntry& e) {
  return "file id " + std::to_string(e.file_id) + ", block id " + std::to_string(e.block_id) +
         ", lookup " + std::to_string(e.lookup) + ", length " + std::to_string(e.length) +
         ", extra " + std::to_string(e.extra);
}

std::string index_entry_text(const common::IndexEntry& e) {
  return "lookup " + std::to_string(e.lookup) + ", length " + std::to_string(e.length) +
         ", extra " + std::to_string(e.extra);
}

// The copy takes 196 bytes without looking at the span's size, so the caller must pass a full
// block, as compare_map_blocks does.
void write_map_record(common::ByteSink& out, std::uint32_t block, common::Bytes block_bytes) {
  std::array<std::uint8_t, kMapRecordSize> record;
  common::write_le32(record.data(), block);
  std::memcpy(record.data() + 4, block_bytes.data(), kMapBlockSize);
  out.write(record);
}

PatchIndexRecord change_record(const common::IndexEntry& patched, std::uint32_t block) {
  PatchIndexRecord r{};
  common::encode_index_entry(patched, r.data());
  common::write_le32(r.data() + common::kIndexEntrySize, block);
  return r;
}

// Going through change_record keeps the two layouts identical, so only the entry's values tell a
// removal apart.
PatchIndexRecord removal_record(std::uint32_t block) {
  return change_record(common::IndexEntry{-1, -1, 0}, block);
}

void write_change_record(common::ByteSink& out, const common::IndexEntry& patched,
                         std::uint32_t block) {
  out.write(change_record(patched, block));
}

void write_removal_record(common::ByteSink& out, std::uint32_t block) {
  out.write(removal_record(block));
}

// entry.length must equal data.size(), because the reader finds the next record by that length.
void write_verdata_record(common::ByteSink& out, const VerdataEntry& entry, common::Bytes data) {
  std::array<std::uint8_t, kVerdataEntrySize> head;
  encode_verdata_entry(entry, head.data());
  out.write(head);
  if (!data.empty()) out.write(data);
}

// The buffer is a whole number of records, so a full read never splits one. The extra record
// leaves room for a partial tail: 450 bytes of 200-byte records get 600 bytes of buffer.
FixedRecordReader::FixedRecordReader(common::InputFile& file, std::size_t record_size,
                                     std::size_t block_at)
    : file_(file),
      size_(record_size),
      block_at_(block_at),
      // No more room than the file's records take, so that small files cost little.
      buffer_(record_size * static_cast<std::size_t>(std::min<std::uint64_t>(
                                kRecordsPerRead, file.size() / record_size + 1))) {}

bool FixedRecordReader::next(std::uint8_t* record) {
  if (done_) return false;
  if (at_ == filled_) {
    filled_ = file_.read(buffer_);
    at_ = 0;
    // With 450 bytes read and 200-byte records, 50 are left over and filled_ drops to 400. The two
    // whole records are still handed out although the fault is already set, so callers look at
    // fault() only once next() has returned false.
    if (filled_ % size_ != 0) {
      // A read ends early only at the end of the file: the rest is a partial record.
      fault_ = "ends in a partial record of " + std::to_string(filled_ % size_) + " bytes";
      filled_ -= filled_ % size_;
    }
    if (filled_ == 0) {
      done_ = true;
      return false;
    }
  }
  const std::uint8_t* r = buffer_.data() + at_;
  const std::uint32_t block = common::read_le32(r + block_at_);
  // Blocks must rise strictly, so a repeated block is refused too. The index_ test lets the first
  // record name block 0, which would otherwise fail against the initial last_ of 0.
  if (block >= common::kBlockCount || (index_ > 0 && block <= last_)) {
    fault_ = "record " + std::to_string(index_) + " names block " + std::to_string(block) +
             (block >= common::kBlockCount ? ", past the last block 393215"
                                           : ", not after block " + std::to_string(last_));
    done_ = true;
    return false;
  }
  std::memcpy(record, r, size_);
  at_ += size_;
  last_ = block;
  ++index_;
  return true;
}

std::optional<MapRecord> MapRecordReader::next() {
  std::array<std::uint8_t, kMapRecordSize> raw;
  if (!reader_.next(raw.data())) return std::nullopt;
  MapRecord record;
  record.block = common::read_le32(raw.data());
  std::memcpy(record.bytes.data(), raw.data() + 4, kMapBlockSize);
  return record;
}

std::optional<IndexRecord> IndexRecordReader::next() {
  std::array<std::uint8_t, kPatchIndexRecordSize> raw;
  if (!reader_.next(raw.data())) return std::nullopt;
  return IndexRecord{common::decode_index_entry(raw.data()),
                     common::read_le32(raw.data() + common::kIndexEntrySize)};
}

VerdataRecordReader::VerdataRecordReader(common::InputFile& file)
    : file_(file),
      size_(file.size()),
      buffer_(static_cast<std::size_t>(std::min<std::uint64_t>(kVerdataBuffer, size_ + 1))) {}

// Returns fewer than n bytes only when the file gives no more. at_ is an absolute offset and may
// have jumped past the buffer, since next() skips unread data without reading it.
std::size_t VerdataRecordReader::take(std::uint8_t* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (at_ < buffer_start_ || at_ >= buffer_start_ + buffered_) {
      // Once a 20-byte entry has been taken from a full 65,536-byte buffer, a request for 200,000
      // bytes copies the 65,516 still held and reads the other 134,484 directly. The buffer keeps
      // its old range, which at_ has then left, so the following call refills it.
      if (n - done >= buffer_.size()) {
        // A large piece goes straight to the caller.
        const std::size_t got = file_.read_at(at_, common::MutableBytes(out + done, n - done));
        at_ += got;
        return done + got;
      }
      buffer_start_ = at_;
      buffered_ = file_.read_at(at_, common::MutableBytes(buffer_));
      if (buffered_ == 0) return done;
    }
    const auto from = static_cast<std::size_t>(at_ - buffer_start_);
    const std::size_t piece = std::min(n - done, buffered_ - from);
    std::memcpy(out + done, buffer_.data() + from, piece);
    done += piece;
    at_ += piece;
  }
  return done;
}

std::optional<VerdataEntry> VerdataRecordReader::next() {
  if (!fault_.empty()) return std::nullopt;
  // Steps over data the caller left unread: after an entry at byte 0 with length 14, of which 4
  // bytes were read, at_ goes from 24 to 34, where the next record starts.
  at_ += data_left_;
  data_left_ = 0;
  if (at_ >= size_) return std::nullopt;
  const std::uint64_t record_at = at_;
  std::array<std::uint8_t, kVerdataEntrySize> raw;
  if (size_ - at_ < kVerdataEntrySize || take(raw.data(), raw.size()) != raw.size()) {
    fault_ =
        "the record at byte " + std::to_string(record_at) + " reaches past the end of the file";
    return std::nullopt;
  }
  const VerdataEntry entry = decode_verdata_entry(raw.data());
  // Subtracting cannot wrap, as the entry just read ended within size_. A record with length 0 may
  // end exactly at the end of the file.
  if (size_ - at_ < entry.length) {
    fault_ = "the record at byte " + std::to_string(record_at) + " (" +
             std::to_string(entry.length) + " bytes of data) reaches past the end of the file";
    return std::nullopt;
  }
  data_left_ = entry.length;
  ++index_;
  return entry;
}

std::size_t VerdataRecordReader::read_data(common::MutableBytes buffer) {
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), data_left_));
  if (n == 0) return 0;
  const std::size_t got = take(buffer.data(), n);
  data_left_ -= got;
  // A short count also sets the fault, so a caller that got less than the entry's length finds the
  // reason there, and next() gives no further record.
  if (got < n) {
    // The file shrank under us: no more data to give.
    data_left_ = 0;
    fault_ = "ends inside the data of record " + std::to_string(index_ - 1);
  }
  return got;
}

}  // namespace tavrinel::patch
