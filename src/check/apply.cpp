#include "check/apply.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "common/index_entry.h"
#include "common/le32.h"
#include "patch/map_patch.h"
#include "patch/verdata_patch.h"

namespace tavrinel::check {
namespace {

using patch::kMapBlockSize;
using patch::kMapRecordSize;

constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

void copy_rest(common::InputFile& in, common::ByteSink& out, std::vector<std::uint8_t>& buffer) {
  buffer.resize(kCopyChunk);
  for (std::size_t got; (got = in.read(buffer)) != 0;) out.write(common::Bytes(buffer).first(got));
}

void write_zeros(common::ByteSink& out, std::uint64_t count) {
  static const std::array<std::uint8_t, 4096> zeros{};
  for (; count > 0;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, zeros.size()));
    out.write(common::Bytes(zeros).first(n));
    count -= n;
  }
}

// Reads the fixed-size records of a patch file in order, checking that their block numbers
// (the 4 bytes at block_at) rise and stay below 393,216.
class RecordReader {
 public:
  RecordReader(common::InputFile& file, std::size_t record_size, std::size_t block_at)
      : file_(file), size_(record_size), block_at_(block_at), buffer_(record_size * 1024) {}

  // The next record, or nullptr at the end of the file.
  const std::uint8_t* next() {
    if (at_ == filled_) {
      filled_ = file_.read(buffer_);
      at_ = 0;
      if (filled_ % size_ != 0) {
        // A read ends early only at the end of the file.
        throw ApplyError(file_.path() + " ends in a partial record of " +
                         std::to_string(filled_ % size_) + " bytes");
      }
      if (filled_ == 0) return nullptr;
    }
    const std::uint8_t* record = buffer_.data() + at_;
    at_ += size_;
    const std::uint32_t block = common::read_le32(record + block_at_);
    if (block >= common::kBlockCount || (index_ > 0 && block <= block_)) {
      throw ApplyError(file_.path() + ": record " + std::to_string(index_) + " names block " +
                       std::to_string(block) +
                       (block >= common::kBlockCount
                            ? ", past the last block 393215"
                            : ", not after block " + std::to_string(block_)));
    }
    block_ = block;
    ++index_;
    return record;
  }
  std::uint32_t block() const { return block_; }

 private:
  common::InputFile& file_;
  std::size_t size_;
  std::size_t block_at_;
  std::vector<std::uint8_t> buffer_;
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
  std::uint32_t index_ = 0;
  std::uint32_t block_ = 0;
};

}  // namespace

std::vector<std::uint8_t> read_all(common::InputFile& file) {
  std::vector<std::uint8_t> bytes(file.size());
  bytes.resize(file.read(bytes));
  return bytes;
}

ApplyCounts apply_map_patch(common::InputFile& base, common::InputFile& patch,
                            common::ByteSink& out) {
  ApplyCounts counts;
  RecordReader records(patch, kMapRecordSize, 0);
  const std::uint8_t* record = records.next();
  auto record_start = [&] { return std::uint64_t{records.block()} * kMapBlockSize; };

  std::vector<std::uint8_t> chunk(4096 * kMapBlockSize);
  std::uint64_t written = 0;
  for (std::size_t got; (got = base.read(chunk)) != 0;) {
    // Chunks hold whole blocks, so a record reaches past a chunk only where the base ends.
    for (; record != nullptr && record_start() < written + got; record = records.next()) {
      const std::uint64_t start = record_start() - written;
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(kMapBlockSize, got - start));
      std::memcpy(chunk.data() + start, record + 4, n);
      ++counts.changed;
      if (n < kMapBlockSize) break;
    }
    out.write(common::Bytes(chunk).first(got));
    written += got;
  }
  for (; record != nullptr; record = records.next()) {
    const std::uint64_t start = record_start();
    if (start > written) write_zeros(out, start - written);
    // A record whose block the base holds only in part has already written that part.
    const std::size_t from = start < written ? static_cast<std::size_t>(written - start) : 0;
    if (from == 0) ++counts.changed;
    out.write(common::Bytes(record + 4 + from, kMapBlockSize - from));
    written = start + kMapBlockSize;
  }
  return counts;
}

ApplyCounts apply_indexed_patch(common::InputFile& base_index, common::InputFile& base_data,
                                common::InputFile& index_patch, common::InputFile& data_patch,
                                common::ByteSink& index_out, common::ByteSink& data_out) {
  ApplyCounts counts;
  // The index (4.7 MB for 393,216 entries) is set up whole, the data files stream.
  std::vector<std::uint8_t> index = read_all(base_index);
  const std::uint64_t base_data_size = base_data.size();
  const std::uint64_t data_patch_size = data_patch.size();
  std::uint64_t used = 0;  // data patch bytes taken by change records so far

  RecordReader records(index_patch, common::kPatchIndexRecordSize, 12);
  for (const std::uint8_t* record; (record = records.next()) != nullptr;) {
    const std::size_t at = std::size_t{records.block()} * common::kIndexEntrySize;
    if (index.size() < at + common::kIndexEntrySize) {
      // Entries without data up to and including the record's block.
      index.resize(index.size() / common::kIndexEntrySize * common::kIndexEntrySize);
      std::array<std::uint8_t, common::kIndexEntrySize> none;
      common::encode_index_entry(common::IndexEntry{}, none.data());
      while (index.size() < at + common::kIndexEntrySize)
        index.insert(index.end(), none.begin(), none.end());
    }
    common::IndexEntry entry = common::decode_index_entry(record);
    if (!entry.has_data()) {
      common::encode_index_entry(common::IndexEntry{}, index.data() + at);
      ++counts.removed;
      continue;
    }
    if (entry.length < 0 || used + static_cast<std::uint64_t>(entry.length) > data_patch_size) {
      throw ApplyError(index_patch.path() + ": the data of block " +
                       std::to_string(records.block()) + " (" + std::to_string(entry.length) +
                       " bytes) are not in " + data_patch.path());
    }
    const std::uint64_t offset = base_data_size + used;
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      throw ApplyError(data_patch.path() + ": the data of block " +
                       std::to_string(records.block()) +
                       " would lie past the 2 GiB that an index entry can reach");
    }
    entry.lookup = static_cast<std::int32_t>(offset);
    common::encode_index_entry(entry, index.data() + at);
    used += static_cast<std::uint64_t>(entry.length);
    ++counts.changed;
  }
  if (used != data_patch_size) {
    throw ApplyError(data_patch.path() + " holds " + std::to_string(data_patch_size - used) +
                     " bytes after the data of the last change record in " + index_patch.path());
  }

  index_out.write(index);
  std::vector<std::uint8_t> buffer;
  copy_rest(base_data, data_out, buffer);
  copy_rest(data_patch, data_out, buffer);
  return counts;
}

ApplyCounts apply_verdata_patch(common::Bytes base, common::Bytes patch,
                                const std::string& patch_name, common::ByteSink& out) {
  using patch::kVerdataEntrySize;
  using patch::kVerdataHeaderSize;
  ApplyCounts counts;
  struct Source {
    const std::uint8_t* entry;
    common::Bytes data;
  };
  std::vector<Source> entries;

  if (base.size() >= kVerdataHeaderSize) {
    const std::size_t room = (base.size() - kVerdataHeaderSize) / kVerdataEntrySize;
    const std::size_t held = std::min<std::size_t>(common::read_le32(base.data()), room);
    for (std::size_t k = 0; k < held; ++k) {
      const std::uint8_t* e = base.data() + kVerdataHeaderSize + k * kVerdataEntrySize;
      const std::uint64_t lookup = common::read_le32(e + 8);
      const std::uint64_t length = common::read_le32(e + 12);
      if (lookup + length > base.size()) {
        ++counts.dropped;
        continue;
      }
      entries.push_back(
          {e, base.subspan(static_cast<std::size_t>(lookup), static_cast<std::size_t>(length))});
    }
  }
  for (std::size_t at = 0; at < patch.size();) {
    const std::size_t left = patch.size() - at;
    const std::uint32_t length =
        left >= kVerdataEntrySize ? common::read_le32(patch.data() + at + 12) : 0;
    if (left < kVerdataEntrySize || left - kVerdataEntrySize < length) {
      throw ApplyError(patch_name + ": the record at byte " + std::to_string(at) +
                       " reaches past the end of the file");
    }
    entries.push_back({patch.data() + at, patch.subspan(at + kVerdataEntrySize, length)});
    at += kVerdataEntrySize + length;
    ++counts.changed;
  }

  std::uint64_t offset = kVerdataHeaderSize + entries.size() * kVerdataEntrySize;
  std::vector<std::uint8_t> table(static_cast<std::size_t>(offset));
  common::write_le32(table.data(), static_cast<std::uint32_t>(entries.size()));
  for (std::size_t k = 0; k < entries.size(); ++k) {
    std::uint8_t* e = table.data() + kVerdataHeaderSize + k * kVerdataEntrySize;
    std::memcpy(e, entries[k].entry, kVerdataEntrySize);
    if (offset > std::numeric_limits<std::uint32_t>::max()) {
      throw ApplyError(patch_name + ": the applied verdata would exceed 4 GiB");
    }
    common::write_le32(e + 8, static_cast<std::uint32_t>(offset));
    offset += entries[k].data.size();
  }
  out.write(table);
  for (const Source& s : entries) {
    if (!s.data.empty()) out.write(s.data);
  }
  return counts;
}

}  // namespace tavrinel::check
