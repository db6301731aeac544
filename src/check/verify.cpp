#include "check/verify.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "check/apply.h"
#include "common/byte_sum.h"
#include "common/file.h"
#include "common/le32.h"
#include "patch/block_reader.h"
#include "patch/map_patch.h"
#include "patch/verdata_patch.h"
#include "settings/ini_snapshot.h"
#include "settings/settings_keys.h"

namespace tavrinel::check {
namespace {

using common::IndexEntry;
using common::kBlockCount;
using common::kIndexEntrySize;
using patch::kMapBlockSize;
using patch::kMapRecordSize;

template <typename T>
std::string num(T n) {
  return std::to_string(n);
}

std::string entry_text(const IndexEntry& e) {
  return "(" + num(e.lookup) + ", " + num(e.length) + ", " + num(e.extra) + ")";
}

// Reads a patch file's fixed-size records in order; a partial record at the end is a fault.
class Records {
 public:
  Records(common::InputFile& file, std::size_t record_size, std::size_t block_at,
          KindReport& report)
      : file_(file),
        size_(record_size),
        block_at_(block_at),
        report_(report),
        buffer_(record_size * 1024) {
    if (file.size() % record_size != 0) {
      report.fault(file.path(),
                   "ends in a partial record of " + num(file.size() % record_size) + " bytes");
    }
    advance();
  }

  // The record for block, when the next record names it.
  const std::uint8_t* take(std::uint32_t block) {
    if (current_ == nullptr || this->block() != block) return nullptr;
    const std::uint8_t* record = current_;
    advance();
    return record;
  }
  std::uint32_t block() const { return common::read_le32(current_ + block_at_); }

 private:
  void advance() {
    current_ = nullptr;
    if (at_ + size_ > filled_) {
      filled_ = file_.read(buffer_);
      filled_ -= filled_ % size_;
      at_ = 0;
      if (filled_ == 0) return;
    }
    current_ = buffer_.data() + at_;
    at_ += size_;
    const std::uint32_t b = block();
    if (b >= kBlockCount || (index_ > 0 && b <= last_)) {
      report_.fault(file_.path(), "record " + num(index_) + " names block " + num(b) +
                                      (b >= kBlockCount ? ", past the last block 393215"
                                                        : ", not after block " + num(last_)) +
                                      "; the records from there on are not taken");
      current_ = nullptr;
      return;
    }
    last_ = b;
    ++index_;
  }

  common::InputFile& file_;
  std::size_t size_;
  std::size_t block_at_;
  KindReport& report_;
  std::vector<std::uint8_t> buffer_;
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
  const std::uint8_t* current_ = nullptr;
  std::uint32_t index_ = 0;
  std::uint32_t last_ = 0;
};

void verify_map(const PatchKind& kind, KindReport& report) {
  common::InputFile base(kind.base_data);
  common::InputFile patched(kind.patched_data);
  common::InputFile patch(kind.patch);
  Records records(patch, kMapRecordSize, 0, report);

  constexpr std::size_t kChunkBlocks = 4096;
  std::vector<std::uint8_t> base_chunk(kChunkBlocks * kMapBlockSize);
  std::vector<std::uint8_t> patched_chunk(kChunkBlocks * kMapBlockSize);
  std::uint32_t sum = 0;
  for (std::uint32_t first = 0; first < kBlockCount;) {
    const auto blocks =
        static_cast<std::uint32_t>(std::min<std::size_t>(kChunkBlocks, kBlockCount - first));
    const std::size_t want = blocks * kMapBlockSize;
    const std::size_t got_base = base.read(common::MutableBytes(base_chunk).first(want));
    const std::size_t got_patched = patched.read(common::MutableBytes(patched_chunk).first(want));
    sum = common::add_byte_sum(sum, common::Bytes(patched_chunk).first(got_patched));
    for (std::uint32_t i = 0; i < blocks; ++i) {
      const std::uint32_t block = first + i;
      const std::size_t end = std::size_t{i + 1} * kMapBlockSize;
      const std::uint8_t* record = records.take(block);
      if (end > got_patched) {
        // The run writes no record for a block that the patched map does not hold whole.
        if (record != nullptr) {
          report.fault(patch.path(), "holds a record for block " + num(block) + ", which " +
                                         patched.path() + " does not hold whole");
        } else if (end <= got_base) {
          report.leave_out("block " + num(block) + ": " + patched.path() +
                           " does not hold it whole");
        }
        continue;
      }
      ++report.compared;
      if (record != nullptr) ++report.changed;
      const std::uint8_t* applied = record != nullptr ? record + 4
                                    : end <= got_base ? base_chunk.data() + end - kMapBlockSize
                                                      : nullptr;
      if (applied == nullptr ||
          std::memcmp(applied, patched_chunk.data() + end - kMapBlockSize, kMapBlockSize) != 0) {
        ++report.differing;
        report.fault(record != nullptr ? patch.path() : patched.path(),
                     "block " + num(block) + ": " + base.path() + " with " + patch.path() +
                         " applied differs from " + patched.path());
      }
    }
    first += blocks;
  }
  report.sum = sum;
}

IndexEntry entry_at(common::Bytes index, std::size_t i) {
  const std::size_t at = i * kIndexEntrySize;
  if (index.size() < kIndexEntrySize || at > index.size() - kIndexEntrySize) return IndexEntry{};
  return common::decode_index_entry(index.data() + at);
}

// A data file read through one window that moves forward with the blocks asked for, so that
// data laid out in block order cost one large read per window; a block longer than the window
// is read on its own. A view stays valid until the next one.
class WindowReader : public patch::BlockReader {
 public:
  explicit WindowReader(common::InputFile& file) : file_(file), size_(file.size()) {}
  std::uint64_t size() const override { return size_; }
  std::string name() const override { return file_.path(); }
  common::Bytes view(std::uint64_t offset, std::size_t length) override {
    if (offset >= start_ && offset - start_ + length <= window_.size()) {
      return common::Bytes(window_).subspan(static_cast<std::size_t>(offset - start_), length);
    }
    const std::size_t room = std::max(length, kWindowSize);
    if (window_.capacity() < room) {
      std::vector<std::uint8_t>().swap(window_);
      common::allocate_for_reading(file_.path(), room, [&] { window_.reserve(room); });
    }
    window_.resize(room);
    window_.resize(file_.read_at(offset, common::MutableBytes(window_)));
    start_ = offset;
    return common::Bytes(window_).first(std::min(length, window_.size()));
  }

 private:
  static constexpr std::size_t kWindowSize = std::size_t{1} << 20;
  common::InputFile& file_;
  std::uint64_t size_;
  std::vector<std::uint8_t> window_;
  std::uint64_t start_ = 0;
};

// The entry's data when its range lies inside the data file and could be read whole.
std::optional<common::Bytes> fetch(const IndexEntry& e, patch::BlockReader& data) {
  if (e.lookup < 0 || e.length < 0) return std::nullopt;
  const auto end = static_cast<std::uint64_t>(e.lookup) + static_cast<std::uint64_t>(e.length);
  if (end > data.size()) return std::nullopt;
  common::Bytes bytes =
      data.view(static_cast<std::uint64_t>(e.lookup), static_cast<std::size_t>(e.length));
  if (bytes.size() != static_cast<std::size_t>(e.length)) return std::nullopt;
  return bytes;
}

bool same_entry(const IndexEntry& a, const IndexEntry& b) {
  return a.lookup == b.lookup && a.length == b.length && a.extra == b.extra;
}

void verify_indexed(const PatchKind& kind, KindReport& report) {
  common::InputFile base_index(kind.base_index);
  common::InputFile base_data(kind.base_data);
  common::InputFile patched_index(kind.patched_index);
  common::InputFile patched_data(kind.patched_data);
  common::InputFile index_patch(kind.patch);
  common::InputFile data_patch(kind.data_patch);
  WindowReader base_reader(base_data);
  WindowReader patched_reader(patched_data);
  Records records(index_patch, common::kPatchIndexRecordSize, 12, report);
  std::vector<std::uint8_t> record_data;  // one change record's data, reused
  std::uint32_t sum = 0;
  bool data_patch_short = false;

  // The next length bytes of the data patch file, or nullopt where it ends.
  auto take_data = [&](std::size_t length) -> std::optional<common::Bytes> {
    record_data.resize(length);
    const std::size_t got = data_patch.read(record_data);
    sum = common::add_byte_sum(sum, common::Bytes(record_data).first(got));
    if (got != length) return std::nullopt;
    return common::Bytes(record_data);
  };

  constexpr std::size_t kChunkEntries = 8192;
  std::vector<std::uint8_t> base_chunk(kChunkEntries * kIndexEntrySize);
  std::vector<std::uint8_t> patched_chunk(kChunkEntries * kIndexEntrySize);
  for (std::uint32_t first = 0; first < kBlockCount;) {
    const auto blocks =
        static_cast<std::uint32_t>(std::min<std::size_t>(kChunkEntries, kBlockCount - first));
    const std::size_t want = blocks * kIndexEntrySize;
    const common::Bytes base_entries =
        common::Bytes(base_chunk)
            .first(base_index.read(common::MutableBytes(base_chunk).first(want)));
    const common::Bytes patched_entries =
        common::Bytes(patched_chunk)
            .first(patched_index.read(common::MutableBytes(patched_chunk).first(want)));
    for (std::uint32_t i = 0; i < blocks; ++i) {
      const std::uint32_t block = first + i;
      const IndexEntry base = entry_at(base_entries, i);
      const IndexEntry patched = entry_at(patched_entries, i);
      const std::uint8_t* record = records.take(block);

      std::optional<common::Bytes> patched_bytes = common::Bytes{};
      if (patched.has_data() && patched.length != 0) patched_bytes = fetch(patched, patched_reader);
      if (!patched_bytes) {
        // The run leaves out a block whose patched data it cannot read.
        report.leave_out("block " + num(block) + ": its data in " + patched_data.path() + " " +
                         entry_text(patched) + " lie outside the file");
        if (record != nullptr) {
          report.fault(index_patch.path(), "holds a record for block " + num(block) +
                                               ", whose data lie outside " + patched_data.path());
          const IndexEntry entry = common::decode_index_entry(record);
          if (entry.has_data() && entry.length > 0 && !data_patch_short) {
            data_patch_short = !take_data(static_cast<std::size_t>(entry.length));
          }
        }
        continue;
      }
      ++report.compared;

      IndexEntry applied = base;
      std::optional<common::Bytes> applied_bytes;
      if (record == nullptr) {
        if (base.has_data()) applied_bytes = fetch(base, base_reader);
      } else if (const IndexEntry entry = common::decode_index_entry(record); !entry.has_data()) {
        ++report.removed;
        applied = IndexEntry{};
        if (!same_entry(entry, IndexEntry{})) {
          report.fault(index_patch.path(), "block " + num(block) + ": the removal record carries " +
                                               entry_text(entry) + " instead of (-1, -1, 0)");
        }
      } else {
        ++report.changed;
        applied = entry;
        if (!same_entry(entry, patched)) {
          report.fault(index_patch.path(), "block " + num(block) + ": the change record carries " +
                                               entry_text(entry) + ", " + patched_index.path() +
                                               " holds " + entry_text(patched));
        }
        if (entry.length < 0 || data_patch_short ||
            !(applied_bytes = take_data(static_cast<std::size_t>(entry.length)))) {
          if (!data_patch_short) {
            report.fault(data_patch.path(), "ends inside the data of block " + num(block) + " (" +
                                                num(entry.length) + " bytes)");
          }
          data_patch_short = true;
        }
      }
      if (!index_blocks_match(applied, applied_bytes, patched, *patched_bytes)) {
        ++report.differing;
        const bool same_entry_other_data =
            applied.length == patched.length && applied.has_data() && applied_bytes.has_value();
        if (same_entry_other_data) {
          report.fault(record != nullptr ? data_patch.path() : patched_data.path(),
                       "block " + num(block) + ": its data in " +
                           (record != nullptr ? data_patch.path() : base_data.path()) +
                           " differ from those in " + patched_data.path());
        } else {
          report.fault(record != nullptr ? index_patch.path() : patched_index.path(),
                       "block " + num(block) + ": " + base_index.path() + " with " +
                           index_patch.path() + " applied gives " + entry_text(applied) +
                           (applied_bytes ? "" : " without readable data") + ", " +
                           patched_index.path() + " holds " + entry_text(patched));
        }
      }
    }
    first += blocks;
  }

  // Bytes after the data of the last record are summed too: the descriptor's sum covers the file.
  std::uint64_t rest = 0;
  std::vector<std::uint8_t> buffer(1 << 16);
  for (std::size_t got; (got = data_patch.read(buffer)) != 0;) {
    sum = common::add_byte_sum(sum, common::Bytes(buffer).first(got));
    rest += got;
  }
  if (rest != 0) {
    report.fault(data_patch.path(),
                 "holds " + num(rest) + " bytes after the data of its last change record");
  }
  report.sum = sum;
}

// The verdata entries of an image that take part: those wholly inside its table whose data lie
// inside the image.
struct VerdataTable {
  std::uint32_t count = 0;
  std::uint32_t held = 0;
  std::uint32_t outside = 0;
  std::uint32_t first_outside = 0;
  std::vector<std::uint32_t> inside;  // positions in the table

  explicit VerdataTable(common::Bytes image) {
    using patch::kVerdataEntrySize;
    using patch::kVerdataHeaderSize;
    if (image.size() < kVerdataHeaderSize) return;
    count = common::read_le32(image.data());
    held = static_cast<std::uint32_t>(
        std::min<std::size_t>(count, (image.size() - kVerdataHeaderSize) / kVerdataEntrySize));
    for (std::uint32_t k = 0; k < held; ++k) {
      const std::uint8_t* e =
          image.data() + kVerdataHeaderSize + std::size_t{k} * kVerdataEntrySize;
      if (std::uint64_t{common::read_le32(e + 8)} + common::read_le32(e + 12) > image.size()) {
        if (outside++ == 0) first_outside = k;
      } else {
        inside.push_back(k);
      }
    }
  }
};

// A verdata entry by what the run compares: file id, block id, length and data.
struct VerdataKey {
  const std::uint8_t* entry;  // 20 bytes
  common::Bytes data;
  std::uint32_t extra() const { return common::read_le32(entry + 16); }
  bool operator==(const VerdataKey& o) const {
    return std::memcmp(entry, o.entry, 8) == 0 && std::memcmp(entry + 12, o.entry + 12, 4) == 0 &&
           common::bytes_equal(data, o.data);
  }
};

std::uint64_t key_hash(const VerdataKey& k) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  auto add = [&h](const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  };
  add(k.entry, 8);
  add(k.entry + 12, 4);
  add(k.data.data(), k.data.size());
  return h;
}

VerdataKey key_of(common::Bytes image, std::uint32_t k) {
  const std::uint8_t* e =
      image.data() + patch::kVerdataHeaderSize + std::size_t{k} * patch::kVerdataEntrySize;
  return {e, image.subspan(common::read_le32(e + 8), common::read_le32(e + 12))};
}

std::string verdata_entry_text(const VerdataKey& k) {
  return "file id " + num(common::read_le32(k.entry)) + ", block id " +
         num(common::read_le32(k.entry + 4)) + ", length " + num(k.data.size());
}

void verify_verdata(const PatchKind& kind, KindReport& report) {
  std::vector<std::uint8_t> base;
  std::vector<std::uint8_t> patched;
  std::vector<std::uint8_t> patch;
  {
    common::InputFile base_file(kind.base_data);
    common::InputFile patched_file(kind.patched_data);
    common::InputFile patch_file(kind.patch);
    base = read_all(base_file);
    patched = read_all(patched_file);
    patch = read_all(patch_file);
  }
  report.sum = common::add_byte_sum(0, patched);
  const VerdataTable base_table(base);
  const VerdataTable patched_table(patched);
  if (patched_table.held < patched_table.count) {
    report.leave_out("entry " + num(patched_table.held) + " and every entry after it: " +
                     kind.patched_data + " ends inside its entry table");
    report.left_out += patched_table.count - patched_table.held - 1;
  }

  if (patched_table.outside != 0) {
    const std::uint32_t shown = report.left_out;
    report.leave_out("entry " + num(patched_table.first_outside) + ": its data lie outside " +
                     kind.patched_data);
    report.left_out = shown + patched_table.outside;
  }

  std::vector<VerdataKey> records;
  for (std::uint32_t offset = 0, at = 0; at < patch.size();) {
    const std::size_t left = patch.size() - at;
    const std::uint32_t length =
        left >= patch::kVerdataEntrySize ? common::read_le32(patch.data() + at + 12) : 0;
    if (left < patch::kVerdataEntrySize || left - patch::kVerdataEntrySize < length) {
      report.fault(kind.patch,
                   "the record at byte " + num(at) + " reaches past the end of the file");
      break;
    }
    const std::uint32_t lookup = common::read_le32(patch.data() + at + 8);
    if (lookup != offset) {
      report.fault(kind.patch, "record " + num(records.size()) + " has lookup " + num(lookup) +
                                   ", the data before it total " + num(offset));
    }
    records.push_back(
        {patch.data() + at, common::Bytes(patch).subspan(at + patch::kVerdataEntrySize, length)});
    offset += length;
    at += static_cast<std::uint32_t>(patch::kVerdataEntrySize) + length;
  }
  report.changed = static_cast<std::uint32_t>(records.size());

  // What an updater holds after applying the patch: the base entries, then the records.
  std::unordered_multimap<std::uint64_t, std::pair<VerdataKey, bool>> applied;  // bool: from base
  applied.reserve(base_table.inside.size() + records.size());
  for (std::uint32_t k : base_table.inside) {
    const VerdataKey key = key_of(base, k);
    applied.emplace(key_hash(key), std::pair{key, true});
  }
  for (const VerdataKey& key : records) applied.emplace(key_hash(key), std::pair{key, false});

  std::unordered_multimap<std::uint64_t, VerdataKey> wanted;
  wanted.reserve(patched_table.inside.size());
  for (std::uint32_t k : patched_table.inside) {
    const VerdataKey key = key_of(patched, k);
    const std::uint64_t h = key_hash(key);
    wanted.emplace(h, key);
    ++report.compared;
    bool found = false;
    bool in_base = false;
    for (auto [it, end] = applied.equal_range(h); it != end; ++it) {
      if (!(it->second.first == key)) continue;
      found = true;
      in_base = in_base || it->second.second;
    }
    if (in_base) ++report.from_base;
    if (!found) {
      ++report.differing;
      report.fault(kind.patched_data, "entry " + num(k) + " (" + verdata_entry_text(key) +
                                          ") is in neither " + kind.base_data + " nor " +
                                          kind.patch);
    }
  }
  // Each record is a patched entry as it stands, its extra field included.
  for (std::size_t r = 0; r < records.size(); ++r) {
    bool found = false;
    for (auto [it, end] = wanted.equal_range(key_hash(records[r])); it != end && !found; ++it) {
      found = it->second == records[r] && it->second.extra() == records[r].extra();
    }
    if (!found) {
      report.fault(kind.patch, "record " + num(r) + " (" + verdata_entry_text(records[r]) +
                                   ") is no entry of " + kind.patched_data);
    }
  }
}

std::optional<std::uint32_t> parse_sum(const std::string& text) {
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || p != end) return std::nullopt;
  return value;
}

std::string sum_file(const PatchKind& kind) {
  switch (kind.kind) {
    case Kind::Statics:
    case Kind::Multi:
      return kind.data_patch;
    default:
      return kind.patched_data;
  }
}

}  // namespace

void KindReport::fault(const std::string& file, const std::string& what) {
  for (FileFault& f : faults) {
    if (f.file == file) {
      ++f.count;
      return;
    }
  }
  faults.push_back({file, what, 1});
}

void KindReport::leave_out(const std::string& what) {
  if (left_out++ == 0) first_left_out = what;
}

bool VerifyReport::ok() const {
  // A run that made nothing, or a folder without settings, is nothing to ship.
  return std::any_of(kinds.begin(), kinds.end(), [](const KindReport& k) { return k.checked; }) &&
         std::all_of(kinds.begin(), kinds.end(), [](const KindReport& k) { return k.ok(); });
}

bool index_blocks_match(const IndexEntry& applied, const std::optional<common::Bytes>& applied_data,
                        const IndexEntry& patched, common::Bytes patched_data) {
  if (!patched.has_data()) return !applied.has_data() || applied.length == patched.length;
  if (patched.length == 0) return applied.length == 0;
  return applied.has_data() && applied.length == patched.length && applied_data &&
         common::bytes_equal(*applied_data, patched_data);
}

VerifyReport verify_run(const patch::RunRequest& request) {
  VerifyReport result;
  const std::string descriptor = descriptor_path(request);
  std::string text;
  const bool have_descriptor = common::read_whole_file(descriptor, text);
  const settings::IniSnapshot values(text);

  for (const PatchKind& kind : patch_kinds(request)) {
    KindReport& report = result.kinds.emplace_back();
    report.kind = kind.kind;
    report.name = std::string(kind.name);
    report.checked = kind.switched_on;
    if (!kind.switched_on) continue;
    if (!have_descriptor) {
      report.fault(descriptor, "does not exist: no run was made here");
      continue;
    }
    if (!values.read_bool(settings::kSection, kind.switch_key, false)) {
      report.fault(descriptor, "has no " + std::string(kind.switch_key) + ": the run skipped the " +
                                   report.name + " patch");
      continue;
    }
    const std::optional<std::uint32_t> stated =
        parse_sum(values.read_string(settings::kSection, kind.sum_key, ""));
    try {
      switch (kind.kind) {
        case Kind::Map:
          verify_map(kind, report);
          break;
        case Kind::Verdata:
          verify_verdata(kind, report);
          break;
        default:
          verify_indexed(kind, report);
          break;
      }
    } catch (const common::FileError& e) {
      report.fault("", e.what());
      continue;
    }
    if (!stated) {
      report.fault(descriptor, std::string(kind.sum_key) + " is no byte sum: \"" +
                                   values.read_string(settings::kSection, kind.sum_key, "") + "\"");
    } else if (report.sum && *report.sum != *stated) {
      report.fault(sum_file(kind), "byte sum " + num(*report.sum) + ", " + descriptor + " states " +
                                       std::string(kind.sum_key) + "=" + num(*stated));
    }
  }
  return result;
}

std::vector<std::string> report_lines(const VerifyReport& report) {
  std::vector<std::string> lines;
  for (const KindReport& k : report.kinds) {
    if (!k.checked) {
      lines.push_back(k.name + ": switched off, not checked");
      continue;
    }
    std::string line = k.name + ": ";
    if (k.kind == Kind::Verdata) {
      line += num(k.compared) + " patched entries compared, " + num(k.from_base) +
              " found in the base, " + num(k.changed) + " records in the patch, " +
              num(k.left_out) + " left out for malformed input, " + num(k.differing) + " missing";
    } else {
      line += num(k.compared) + " blocks compared, " + num(k.changed) + " changed";
      if (k.kind != Kind::Map) line += " and " + num(k.removed) + " removed";
      line += " by the patch, " + num(k.left_out) + " left out for malformed input, " +
              num(k.differing) + " differ";
    }
    if (k.sum) line += ", byte sum " + num(*k.sum);
    line += k.ok() ? ": OK" : ": FAILED";
    lines.push_back(line);
    if (k.left_out != 0) {
      lines.push_back("  left out: " + k.first_left_out +
                      (k.left_out > 1 ? " (and " + num(k.left_out - 1) + " more)" : std::string()));
    }
    for (const FileFault& f : k.faults) {
      std::string fault = "  " + (f.file.empty() ? "" : f.file + ": ") + f.first;
      if (f.count > 1) fault += " (and " + num(f.count - 1) + " more)";
      lines.push_back(fault);
    }
  }
  if (std::none_of(report.kinds.begin(), report.kinds.end(),
                   [](const KindReport& k) { return k.checked; })) {
    lines.emplace_back("No generator is switched on in the settings: nothing to verify");
  }
  return lines;
}

}  // namespace tavrinel::check
