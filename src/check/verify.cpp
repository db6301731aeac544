#include "check/verify.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <numeric>
#include <span>

#include "check/forward_reader.h"
#include "common/byte_sum.h"
#include "common/file.h"
#include "common/le32.h"
#include "patch/block_reader.h"
#include "patch/patch_records.h"
#include "settings/ini_snapshot.h"
#include "settings/settings_keys.h"

namespace tavrinel::check {
namespace {

using common::Bytes;
using common::IndexEntry;
using common::kBlockCount;
using common::kIndexEntrySize;
using common::MutableBytes;
using patch::KindFiles;
using patch::KindId;
using patch::kMapBlockSize;
using patch::VerdataEntry;

template <typename T>
std::string num(T n) {
  return std::to_string(n);
}

// The most of one block's data that is held at once: longer blocks are compared in pieces.
constexpr std::size_t kPiece = ForwardReader::kMostView;

// A data patch file taken straight through in pieces of at most kPiece bytes, every byte taken
// added to the byte sum.
class DataStream {
 public:
  explicit DataStream(common::InputFile& file) : file_(file), buffer_(2 * kPiece) {}

  // The next n bytes (n at most kPiece), fewer only at the end of the file.
  Bytes take(std::size_t n) {
    if (filled_ - at_ < n) {
      std::memmove(buffer_.data(), buffer_.data() + at_, filled_ - at_);
      filled_ -= at_;
      at_ = 0;
      filled_ += file_.read(MutableBytes(buffer_).subspan(filled_));
    }
    const Bytes piece = Bytes(buffer_).subspan(at_, std::min(n, filled_ - at_));
    at_ += piece.size();
    sum_ = common::add_byte_sum(sum_, piece);
    return piece;
  }

  // Takes the rest of the file; returns how many bytes it held.
  std::uint64_t drain() {
    std::uint64_t rest = 0;
    for (Bytes piece; !(piece = take(kPiece)).empty();) rest += piece.size();
    return rest;
  }
  std::uint32_t sum() const { return sum_; }
  const std::string& path() const { return file_.path(); }

 private:
  common::InputFile& file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
  std::uint32_t sum_ = 0;
};

struct Taken {
  bool whole = false;  // every byte was there
  bool equal = false;  // and equal to the bytes compared with, when compared
};

// Takes length bytes from the data patch and, when against is given, compares them with the
// bytes of against from offset at.
Taken take_data(DataStream& data, std::uint64_t length, ForwardReader* against, std::uint64_t at) {
  Taken taken{true, against != nullptr};
  for (std::uint64_t done = 0; done < length;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, length - done));
    const Bytes piece = data.take(n);
    if (piece.size() < n) return Taken{};
    if (taken.equal) {
      const Bytes other = against->view(at + done, n);
      taken.equal = common::bytes_equal(piece, other);
    }
    done += n;
  }
  return taken;
}

bool ranges_equal(ForwardReader& a, std::uint64_t a_at, ForwardReader& b, std::uint64_t b_at,
                  std::uint64_t length) {
  for (std::uint64_t done = 0; done < length;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, length - done));
    const Bytes x = a.view(a_at + done, n);
    const Bytes y = b.view(b_at + done, n);
    if (x.size() != n || !common::bytes_equal(x, y)) return false;
    done += n;
  }
  return true;
}

std::string blocks_text(std::uint32_t n) { return num(n) + (n == 1 ? " block" : " blocks"); }
std::string entries_text(std::uint32_t n) { return num(n) + (n == 1 ? " entry" : " entries"); }

void verify_map(const KindFiles& kind, KindReport& report) {
  common::InputFile base(kind.base_data);
  common::InputFile patched(kind.patched_data);
  common::InputFile patch(kind.patch);
  patch::MapRecordReader records(patch);
  std::optional<patch::MapRecord> record = records.next();

  constexpr std::size_t kChunkBlocks = 4096;
  std::vector<std::uint8_t> base_chunk(kChunkBlocks * kMapBlockSize);
  std::vector<std::uint8_t> patched_chunk(kChunkBlocks * kMapBlockSize);
  std::uint32_t sum = 0;
  for (std::uint32_t first = 0; first < kBlockCount;) {
    const auto blocks =
        static_cast<std::uint32_t>(std::min<std::size_t>(kChunkBlocks, kBlockCount - first));
    const std::size_t want = blocks * kMapBlockSize;
    const std::size_t got_base = base.read(MutableBytes(base_chunk).first(want));
    const std::size_t got_patched = patched.read(MutableBytes(patched_chunk).first(want));
    sum = common::add_byte_sum(sum, Bytes(patched_chunk).first(got_patched));
    for (std::uint32_t i = 0; i < blocks; ++i) {
      const std::uint32_t block = first + i;
      const std::size_t end = std::size_t{i + 1} * kMapBlockSize;
      std::optional<patch::MapRecord> taken;
      if (record && record->block == block) {
        taken = record;
        record = records.next();
        ++report.changed;
      }
      if (end > got_patched) {
        // The run writes no record for a block that the patched map does not hold whole.
        if (taken) {
          report.fault(patch.path(), "holds a record for block " + num(block) + ", which " +
                                         patched.path() + " does not hold whole");
        } else if (end <= got_base) {
          report.leave_out("block " + num(block) + ": " + patched.path() +
                           " does not hold it whole");
        }
        continue;
      }
      ++report.compared;
      const Bytes wanted = Bytes(patched_chunk).subspan(end - kMapBlockSize, kMapBlockSize);
      const bool same =
          taken ? common::bytes_equal(taken->bytes, wanted)
          : end <= got_base
              ? common::bytes_equal(Bytes(base_chunk).subspan(end - kMapBlockSize, kMapBlockSize),
                                    wanted)
              : false;
      if (!same) {
        ++report.differing;
        report.fault(taken ? patch.path() : patched.path(),
                     "block " + num(block) + ": " + base.path() + " with " + patch.path() +
                         " applied differs from " + patched.path());
      }
    }
    first += blocks;
  }
  if (!records.fault().empty()) {
    report.fault(patch.path(), records.fault() + "; the records from there on are not taken");
  }
  report.sum = sum;
}

IndexEntry entry_at(Bytes index, std::size_t i) {
  const std::size_t at = i * kIndexEntrySize;
  if (index.size() < kIndexEntrySize || at > index.size() - kIndexEntrySize) return IndexEntry{};
  return common::decode_index_entry(index.data() + at);
}

// A block that no record changes, whose data in the base and in the patched data file must be
// the same: its length and both places.
struct KeptBlock {
  std::uint32_t block;
  std::uint32_t length;
  std::uint32_t base_at;
  std::uint32_t patched_at;
};

// The kept blocks whose base data differ from their patched data, in block order. The blocks are
// taken in patched-file order, as many at a time as an arena of 4 MiB holds: their patched data
// are read into it in one sweep of the patched data file, then their base data, in base-file
// order, in one sweep of the base data file, and compared piece by piece. So the data files are
// read a few times in large views, whatever order their blocks sit in.
std::vector<std::uint32_t> differing_kept_blocks(std::vector<KeptBlock>& kept,
                                                 common::InputFile& base_data,
                                                 common::InputFile& patched_data) {
  constexpr std::size_t kArena = std::size_t{4} << 20;
  // Data laid out in block order are in order already.
  const auto by_patched = [](const KeptBlock& a, const KeptBlock& b) {
    return a.patched_at < b.patched_at;
  };
  if (!std::is_sorted(kept.begin(), kept.end(), by_patched)) {
    std::sort(kept.begin(), kept.end(), by_patched);
  }
  patch::FileBlockReader base_reader(base_data);
  patch::FileBlockReader patched_reader(patched_data);
  // Set up once, and not cleared: every byte of it that is compared was read first.
  const auto arena = std::make_unique_for_overwrite<std::uint8_t[]>(kArena);
  std::vector<std::size_t> at;         // of each block of the batch in the arena
  std::vector<std::uint32_t> by_base;  // the batch's blocks in base-file order
  std::vector<std::uint32_t> differing;
  for (std::size_t first = 0; first < kept.size();) {
    std::size_t end = first;
    std::size_t used = 0;
    at.clear();
    while (end < kept.size() && used + kept[end].length <= kArena) {
      at.push_back(used);
      used += kept[end++].length;
    }
    const std::span<const KeptBlock> batch(kept.data() + first, end - first);
    patch::for_each_in_file_order(
        patched_reader, batch.size(),
        [&](std::size_t k) {
          return patch::ByteRange{batch[k].patched_at, batch[k].length};
        },
        kPiece,
        [&](std::size_t k, std::size_t offset, Bytes piece) {
          std::memcpy(arena.get() + at[k] + offset, piece.data(), piece.size());
        });
    by_base.resize(batch.size());
    std::iota(by_base.begin(), by_base.end(), 0u);
    const auto base_order = [&](std::uint32_t a, std::uint32_t b) {
      return batch[a].base_at < batch[b].base_at;
    };
    if (!std::is_sorted(by_base.begin(), by_base.end(), base_order)) {
      std::sort(by_base.begin(), by_base.end(), base_order);
    }
    std::vector<bool> differs(batch.size(), false);
    patch::for_each_in_file_order(
        base_reader, by_base.size(),
        [&](std::size_t j) {
          const KeptBlock& b = batch[by_base[j]];
          return patch::ByteRange{b.base_at, b.length};
        },
        kPiece,
        [&](std::size_t j, std::size_t offset, Bytes piece) {
          const std::uint32_t k = by_base[j];
          if (!differs[k] &&
              std::memcmp(arena.get() + at[k] + offset, piece.data(), piece.size()) != 0) {
            differs[k] = true;
          }
        });
    for (std::size_t k = 0; k < batch.size(); ++k) {
      if (differs[k]) differing.push_back(batch[k].block);
    }
    first = end;
  }
  if (!std::is_sorted(differing.begin(), differing.end())) {
    std::sort(differing.begin(), differing.end());
  }
  return differing;
}

bool same_entry(const IndexEntry& a, const IndexEntry& b) {
  return a.lookup == b.lookup && a.length == b.length && a.extra == b.extra;
}

void verify_indexed(const KindFiles& kind, KindReport& report) {
  common::InputFile base_index(kind.base_index);
  common::InputFile base_data(kind.base_data);
  common::InputFile patched_index(kind.patched_index);
  common::InputFile patched_data(kind.patched_data);
  common::InputFile index_patch(kind.patch);
  common::InputFile data_patch(kind.data_patch);
  ForwardReader base_reader(base_data);
  ForwardReader patched_reader(patched_data);
  DataStream data(data_patch);
  patch::IndexRecordReader records(index_patch);
  std::optional<patch::IndexRecord> record = records.next();
  bool data_short = false;
  std::vector<KeptBlock> kept;  // blocks without a record whose base data must equal the patched

  constexpr std::size_t kChunkEntries = 8192;
  std::vector<std::uint8_t> base_chunk(kChunkEntries * kIndexEntrySize);
  std::vector<std::uint8_t> patched_chunk(kChunkEntries * kIndexEntrySize);
  for (std::uint32_t first = 0; first < kBlockCount;) {
    const auto blocks =
        static_cast<std::uint32_t>(std::min<std::size_t>(kChunkEntries, kBlockCount - first));
    const std::size_t want = blocks * kIndexEntrySize;
    const Bytes base_entries =
        Bytes(base_chunk).first(base_index.read(MutableBytes(base_chunk).first(want)));
    const Bytes patched_entries =
        Bytes(patched_chunk).first(patched_index.read(MutableBytes(patched_chunk).first(want)));
    for (std::uint32_t i = 0; i < blocks; ++i) {
      const std::uint32_t block = first + i;
      const IndexEntry base = entry_at(base_entries, i);
      const IndexEntry patched = entry_at(patched_entries, i);
      std::optional<patch::IndexRecord> taken;
      if (record && record->block == block) {
        taken = record;
        record = records.next();
      }
      const bool patched_readable = !patched.has_data() || patched.length == 0 ||
                                    patched_reader.holds(patched.lookup, patched.length);

      // A change record's data are the next bytes of the data patch file, whatever else holds.
      Taken change_data;
      if (taken && !taken->removal()) {
        ++report.changed;
        const IndexEntry& entry = taken->entry;
        if (entry.length < 0) {
          report.fault(index_patch.path(), "block " + num(block) + ": the change record carries " +
                                               patch::index_entry_text(entry) +
                                               ", a negative length");
        } else if (!data_short) {
          const bool compare = patched_readable && patched.has_data() &&
                               patched.length == entry.length && entry.length > 0;
          change_data = take_data(data, static_cast<std::uint64_t>(entry.length),
                                  compare ? &patched_reader : nullptr,
                                  static_cast<std::uint64_t>(std::max(patched.lookup, 0)));
          if (!change_data.whole) {
            report.fault(data_patch.path(), "ends inside the data of block " + num(block) + " (" +
                                                num(entry.length) + " bytes)");
            data_short = true;
          }
        }
      } else if (taken) {
        ++report.removed;
      }

      if (!patched_readable) {
        // The run leaves out a block whose patched data it cannot read.
        report.leave_out("block " + num(block) + ": its data in " + patched_data.path() + " (" +
                         patch::index_entry_text(patched) + ") lie outside the file");
        if (taken) {
          report.fault(index_patch.path(), "holds a record for block " + num(block) +
                                               ", whose data lie outside " + patched_data.path());
        }
        continue;
      }
      ++report.compared;

      IndexEntry applied = base;
      bool applied_readable = true;
      bool data_equal = false;
      if (!taken) {
        applied_readable = base.has_data() && base_reader.holds(base.lookup, base.length);
        if (applied_readable && patched.has_data() && base.length == patched.length &&
            patched.length > 0) {
          if (static_cast<std::size_t>(patched.length) <= kPiece) {
            // Judged below, with every other block kept as it was, in a few sweeps.
            kept.push_back({block, static_cast<std::uint32_t>(patched.length),
                            static_cast<std::uint32_t>(base.lookup),
                            static_cast<std::uint32_t>(patched.lookup)});
            continue;
          }
          data_equal = ranges_equal(base_reader, static_cast<std::uint64_t>(base.lookup),
                                    patched_reader, static_cast<std::uint64_t>(patched.lookup),
                                    static_cast<std::uint64_t>(patched.length));
        }
      } else if (taken->removal()) {
        applied = IndexEntry{};
        if (!same_entry(taken->entry, IndexEntry{})) {
          report.fault(index_patch.path(), "block " + num(block) + ": the removal record carries " +
                                               patch::index_entry_text(taken->entry) +
                                               " instead of lookup -1, length -1, extra 0");
        }
      } else {
        applied = taken->entry;
        applied_readable = change_data.whole;
        data_equal = change_data.whole && change_data.equal;
        if (!same_entry(applied, patched)) {
          report.fault(index_patch.path(), "block " + num(block) + ": the change record carries " +
                                               patch::index_entry_text(applied) + ", " +
                                               patched_index.path() + " holds " +
                                               patch::index_entry_text(patched));
        }
      }
      if (index_blocks_match(applied, patched, [&] { return data_equal; })) continue;
      ++report.differing;
      if (applied.length == patched.length && applied.has_data() && applied_readable) {
        report.fault(taken ? data_patch.path() : patched_data.path(),
                     "block " + num(block) + ": its data in " +
                         (taken ? data_patch.path() : base_data.path()) + " differ from those in " +
                         patched_data.path());
      } else {
        report.fault(taken ? index_patch.path() : patched_index.path(),
                     "block " + num(block) + ": " + base_index.path() + " with " +
                         index_patch.path() + " applied gives " + patch::index_entry_text(applied) +
                         (applied_readable ? "" : " without readable data") + ", " +
                         patched_index.path() + " holds " + patch::index_entry_text(patched));
      }
    }
    first += blocks;
  }
  if (!records.fault().empty()) {
    report.fault(index_patch.path(), records.fault() + "; the records from there on are not taken");
  }
  for (const std::uint32_t block : differing_kept_blocks(kept, base_data, patched_data)) {
    ++report.differing;
    report.fault(patched_data.path(), "block " + num(block) + ": its data in " + base_data.path() +
                                          " differ from those in " + patched_data.path());
  }

  // Bytes after the data of the last record are summed too: the descriptor's sum covers the file.
  if (const std::uint64_t rest = data.drain(); rest != 0 && !data_short) {
    report.fault(data_patch.path(),
                 "holds " + num(rest) + " bytes after the data of its last change record");
  }
  report.sum = data.sum();
}

// A whole verdata file and the entries of it that take part: those wholly inside its table
// whose data lie inside the file, sorted by what the run compares (file id, block id, length,
// data), so that equal entries stand together.
class VerdataImage {
 public:
  explicit VerdataImage(Bytes image) : image_(image) {
    if (image.size() < patch::kVerdataHeaderSize) return;
    count = common::read_le32(image.data());
    held = static_cast<std::uint32_t>(std::min<std::size_t>(
        count, (image.size() - patch::kVerdataHeaderSize) / patch::kVerdataEntrySize));
    sorted.reserve(held);
    for (std::uint32_t k = 0; k < held; ++k) {
      if (inside(entry(k))) {
        sorted.push_back(k);
      } else if (outside++ == 0) {
        first_outside = k;
      }
    }
    std::sort(sorted.begin(), sorted.end(), [this](std::uint32_t a, std::uint32_t b) {
      return compare(entry(a), data(entry(a)), entry(b), data(entry(b))) < 0;
    });
  }

  VerdataEntry entry(std::uint32_t k) const {
    return patch::decode_verdata_entry(image_.data() + patch::kVerdataHeaderSize +
                                       std::size_t{k} * patch::kVerdataEntrySize);
  }
  bool inside(const VerdataEntry& e) const {
    return std::uint64_t{e.lookup} + e.length <= image_.size();
  }
  Bytes data(const VerdataEntry& e) const { return image_.subspan(e.lookup, e.length); }

  // Orders entries by file id, block id, length, then data.
  static int compare(const VerdataEntry& a, Bytes a_data, const VerdataEntry& b, Bytes b_data) {
    if (const int c = compare_key(a, b); c != 0) return c;
    return a_data.empty() ? 0 : std::memcmp(a_data.data(), b_data.data(), a_data.size());
  }
  static int compare_key(const VerdataEntry& a, const VerdataEntry& b) {
    if (a.file_id != b.file_id) return a.file_id < b.file_id ? -1 : 1;
    if (a.block_id != b.block_id) return a.block_id < b.block_id ? -1 : 1;
    if (a.length != b.length) return a.length < b.length ? -1 : 1;
    return 0;
  }

  std::uint32_t count = 0;
  std::uint32_t held = 0;
  std::uint32_t outside = 0;
  std::uint32_t first_outside = 0;
  std::vector<std::uint32_t> sorted;  // positions in the table

 private:
  Bytes image_;
};

// Which patched entries the records of the verdata patch file bring (by position in the
// patched table), the records checked as they stream past.
void take_verdata_records(const KindFiles& kind, const VerdataImage& patched, KindReport& report,
                          std::vector<std::uint8_t>& brought) {
  common::InputFile file(kind.patch);
  patch::VerdataRecordReader records(file);
  std::vector<std::uint8_t> piece(kPiece);
  std::uint64_t offset = 0;
  std::uint32_t r = 0;
  for (std::optional<VerdataEntry> e; (e = records.next()); ++r, offset += e->length) {
    ++report.changed;
    if (e->lookup != offset) {
      report.fault(file.path(), "record " + num(r) + " has lookup " + num(e->lookup) +
                                    ", the data before it total " + num(offset));
    }
    // The patched entries equal to the record so far: a run of the sorted table that narrows
    // with every piece of its data.
    auto lo = patched.sorted.begin();
    auto hi = patched.sorted.end();
    const auto key_less = [&](std::uint32_t k, const VerdataEntry& x) {
      return VerdataImage::compare_key(patched.entry(k), x) < 0;
    };
    const auto key_greater = [&](const VerdataEntry& x, std::uint32_t k) {
      return VerdataImage::compare_key(x, patched.entry(k)) < 0;
    };
    lo = std::lower_bound(lo, hi, *e, key_less);
    hi = std::upper_bound(lo, hi, *e, key_greater);
    for (std::uint64_t done = 0; done < e->length;) {
      const std::size_t got = records.read_data(piece);
      if (got == 0) break;
      const Bytes p = Bytes(piece).first(got);
      const auto at = static_cast<std::size_t>(done);
      const auto piece_of = [&](std::uint32_t k) {
        return patched.data(patched.entry(k)).subspan(at, got);
      };
      lo = std::lower_bound(lo, hi, p, [&](std::uint32_t k, Bytes x) {
        return std::memcmp(piece_of(k).data(), x.data(), x.size()) < 0;
      });
      hi = std::upper_bound(lo, hi, p, [&](Bytes x, std::uint32_t k) {
        return std::memcmp(x.data(), piece_of(k).data(), x.size()) < 0;
      });
      done += got;
    }
    if (!records.fault().empty()) break;
    if (lo == hi) {
      report.fault(file.path(), "record " + num(r) + " (" + patch::verdata_entry_text(*e) +
                                    ") is no entry of " + kind.patched_data);
      continue;
    }
    bool extra_found = false;
    for (auto it = lo; it != hi; ++it) {
      brought[*it] = 1;
      extra_found = extra_found || patched.entry(*it).extra == e->extra;
    }
    if (!extra_found) {
      report.fault(file.path(), "record " + num(r) + " carries extra " + num(e->extra) + ", " +
                                    kind.patched_data + " entry " + num(*lo) + " extra " +
                                    num(patched.entry(*lo).extra));
    }
  }
  if (!records.fault().empty()) {
    report.fault(file.path(), records.fault() + "; the records from there on are not taken");
  }
}

void verify_verdata(const KindFiles& kind, KindReport& report) {
  std::vector<std::uint8_t> base_bytes;
  std::vector<std::uint8_t> patched_bytes;
  // Both held whole, as the run holds them; the patch file streams past.
  {
    common::InputFile base_file(kind.base_data);
    base_bytes = common::read_rest(base_file);
  }
  {
    common::InputFile patched_file(kind.patched_data);
    patched_bytes = common::read_rest(patched_file);
  }
  report.sum = common::add_byte_sum(0, patched_bytes);
  const VerdataImage base(base_bytes);
  const VerdataImage patched(patched_bytes);
  if (patched.held < patched.count) {
    report.leave_out("entry " + num(patched.held) + " and every entry after it: " +
                     kind.patched_data + " ends inside its entry table");
    report.left_out += patched.count - patched.held - 1;
  }
  if (patched.outside != 0) {
    const std::uint32_t shown = report.left_out;
    report.leave_out("entry " + num(patched.first_outside) + ": its data lie outside " +
                     kind.patched_data);
    report.left_out = shown + patched.outside;
  }

  // Each patched entry is in the base or among the records: the base's sorted table walked
  // beside the patched one marks those in the base.
  std::vector<std::uint8_t> brought(patched.held, 0);
  std::vector<std::uint8_t> in_base(patched.held, 0);
  {
    auto b = base.sorted.begin();
    for (const std::uint32_t k : patched.sorted) {
      const VerdataEntry pe = patched.entry(k);
      const Bytes pd = patched.data(pe);
      int c = -1;
      while (b != base.sorted.end() &&
             (c = VerdataImage::compare(base.entry(*b), base.data(base.entry(*b)), pe, pd)) < 0) {
        ++b;
      }
      in_base[k] = b != base.sorted.end() && c == 0 ? 1 : 0;
    }
  }
  take_verdata_records(kind, patched, report, brought);

  for (std::uint32_t k = 0; k < patched.held; ++k) {
    const VerdataEntry e = patched.entry(k);
    if (!patched.inside(e)) continue;
    ++report.compared;
    if (in_base[k] != 0) ++report.from_base;
    if (in_base[k] == 0 && brought[k] == 0) {
      ++report.differing;
      report.fault(kind.patched_data, "entry " + num(k) + " (" + patch::verdata_entry_text(e) +
                                          ") is in neither " + kind.base_data + " nor " +
                                          kind.patch);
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

// What failed of one kind, in a few words for the verdict.
std::string failure_summary(const KindReport& k) {
  std::vector<std::string> parts;
  if (k.differing != 0) {
    parts.push_back(k.kind->id == KindId::Verdata ? entries_text(k.differing)
                                                  : blocks_text(k.differing));
  }
  if (k.sum_wrong()) parts.emplace_back("byte sum");
  std::size_t file_faults = 0;
  for (const FileFault& f : k.faults) file_faults += f.count;
  if (file_faults > k.differing) parts.emplace_back("files");
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : ", ") + p;
  return text;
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
         std::all_of(kinds.begin(), kinds.end(),
                     [](const KindReport& k) { return !k.checked || k.ok(); });
}

VerifyReport verify_run(const patch::RunRequest& request) {
  VerifyReport result;
  const std::string descriptor = descriptor_path(request);
  std::string text;
  const bool have_descriptor = common::read_whole_file(descriptor, text);
  const settings::IniSnapshot values(text);

  for (const KindFiles& kind : patch::kind_files(request)) {
    KindReport& report = result.kinds.emplace_back();
    report.kind = kind.kind;
    report.checked = kind.switched_on;
    report.descriptor = std::string(file_name_of(descriptor));
    if (!kind.switched_on) continue;
    if (!have_descriptor) {
      report.fault(descriptor, "does not exist: no run was made here");
      continue;
    }
    const std::string_view switch_key = kind.kind->switch_key;
    const std::string_view sum_key = kind.kind->sum_key;
    if (!values.read_bool(settings::kSection, switch_key, false)) {
      report.fault(descriptor, "has no " + std::string(switch_key) + ": the run skipped the " +
                                   std::string(kind.kind->name) + " patch");
      continue;
    }
    report.stated_text = values.read_string(settings::kSection, sum_key, "");
    report.stated = parse_sum(report.stated_text);
    try {
      switch (kind.kind->id) {
        case KindId::Map:
          verify_map(kind, report);
          break;
        case KindId::Verdata:
          verify_verdata(kind, report);
          break;
        default:
          verify_indexed(kind, report);
          break;
      }
    } catch (const common::FileError& e) {
      report.sum.reset();
      report.fault("", e.what());
    }
  }
  if (have_descriptor) {
    for (const KindFiles& kind : patch::kind_files(request)) {
      if (values.read_bool(settings::kSection, kind.kind->switch_key, false)) continue;
      for (const std::string& file : kind.outputs()) {
        const std::string name(file_name_of(file));
        if (common::file_exists(request.working_dir + name)) result.not_in_release.push_back(name);
      }
    }
  }
  return result;
}

std::vector<std::string> report_lines(const VerifyReport& report) {
  std::vector<std::string> lines;
  std::vector<std::string> failed;
  std::uint32_t checked = 0;
  for (const KindReport& k : report.kinds) {
    const std::string name(k.kind->name);
    if (!k.checked) {
      lines.push_back(name + ": switched off, not checked");
      continue;
    }
    ++checked;
    std::string line = name + ": ";
    if (k.kind->id == KindId::Verdata) {
      line += num(k.compared) + " patched entries compared, " + num(k.from_base) +
              " found in the base, " + num(k.changed) + " records in the patch, " +
              num(k.left_out) + " left out for malformed input, " + entries_text(k.differing) +
              " missing";
    } else {
      line += num(k.compared) + " blocks compared, " + num(k.changed) + " changed";
      if (k.kind->id != KindId::Map) line += " and " + num(k.removed) + " removed";
      line += " by the patch, " + num(k.left_out) + " left out for malformed input, " +
              blocks_text(k.differing) + (k.differing == 1 ? " differs" : " differ");
    }
    if (k.sum) {
      const std::string key(k.kind->sum_key);
      line += ", byte sum " + num(*k.sum);
      if (!k.sum_wrong()) {
        line += " as " + k.descriptor + " says";
      } else if (k.stated) {
        line += ", but " + k.descriptor + " says " + key + "=" + num(*k.stated);
      } else {
        line += ", but " + k.descriptor + " says " + key + "=\"" + k.stated_text +
                "\", which is no byte sum";
      }
    }
    line += k.ok() ? ": OK" : ": FAILED";
    lines.push_back(line);
    if (k.left_out != 0) {
      lines.push_back(
          "  left out: " + k.first_left_out +
          (k.left_out > 1 ? "; " + num(k.left_out - 1) + " more left out" : std::string()));
    }
    for (const FileFault& f : k.faults) {
      std::string fault = "  " + (f.file.empty() ? "" : f.file + ": ") + f.first;
      if (f.count > 1) fault += "; " + num(f.count - 1) + " more faults in this file";
      lines.push_back(fault);
    }
    if (!k.ok()) {
      const std::string why = failure_summary(k);
      std::string failure = name;
      if (!why.empty()) failure.append(" (").append(why).append(")");
      failed.push_back(failure);
    }
  }
  for (const std::string& name : report.not_in_release) {
    lines.push_back(name + " is not part of this release");
  }
  if (checked == 0) {
    lines.emplace_back("No generator is switched on in the settings: nothing to verify");
    lines.emplace_back("verify: FAILED: nothing checked");
  } else if (failed.empty()) {
    lines.push_back("verify: OK (" + num(checked) + (checked == 1 ? " kind)" : " kinds)"));
  } else {
    std::string verdict = "verify: FAILED: ";
    for (std::size_t i = 0; i < failed.size(); ++i) verdict += (i == 0 ? "" : ", ") + failed[i];
    lines.push_back(verdict);
  }
  return lines;
}

}  // namespace tavrinel::check
