#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

#include "check/verify_kinds.h"
#include "common/byte_sum.h"
#include "common/file.h"
#include "patch/client_files.h"
#include "patch/patch_records.h"

namespace tavrinel::check {
namespace {

using common::Bytes;
using common::IndexEntry;
using common::kBlockCount;
using common::kIndexEntrySize;
using common::MutableBytes;
using patch::KindFiles;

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
Taken take_data(DataStream& data, std::uint64_t length, patch::ForwardBlockReader* against,
                std::uint64_t at) {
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

bool ranges_equal(patch::ForwardBlockReader& a, std::uint64_t a_at, patch::ForwardBlockReader& b,
                  std::uint64_t b_at, std::uint64_t length) {
  for (std::uint64_t done = 0; done < length;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, length - done));
    const Bytes x = a.view(a_at + done, n);
    const Bytes y = b.view(b_at + done, n);
    if (x.size() != n || !common::bytes_equal(x, y)) return false;
    done += n;
  }
  return true;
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

}  // namespace

void verify_indexed(const KindFiles& kind, KindReport& report) {
  common::InputFile base_index(kind.base_index);
  common::InputFile base_data(kind.base_data);
  common::InputFile patched_index(kind.patched_index);
  common::InputFile patched_data(kind.patched_data);
  common::InputFile index_patch(kind.patch);
  common::InputFile data_patch(kind.data_patch);
  patch::ForwardBlockReader base_reader(base_data);
  patch::ForwardBlockReader patched_reader(patched_data);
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
      const IndexEntry base = patch::index_entry_at(base_entries, i);
      const IndexEntry patched = patch::index_entry_at(patched_entries, i);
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

}  // namespace tavrinel::check
