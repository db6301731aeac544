#include "check/verify_indexed.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <utility>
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

// The paths of an index kind's six files, as the messages name them.
struct Paths {
  const std::string& base_index;
  const std::string& base_data;
  const std::string& patched_index;
  const std::string& patched_data;
  const std::string& index_patch;
  const std::string& data_patch;
};

// Reports fault of block in words, with the file it is a fault of.
void report_fault(KindReport& report, const Paths& p, std::uint32_t block, const BlockFault& fault,
                  bool recorded, const IndexEntry& patched) {
  const std::string at = "block " + num(block) + ": ";
  switch (fault.kind) {
    case BlockFaultKind::NegativeLength:
      report.fault(p.index_patch, at + "the change record carries " +
                                      patch::index_entry_text(fault.entry) + ", a negative length");
      return;
    case BlockFaultKind::RecordOutside:
      report.fault(p.index_patch, "holds a record for block " + num(block) +
                                      ", whose data lie outside " + p.patched_data);
      return;
    case BlockFaultKind::RemovalEntry:
      report.fault(p.index_patch, at + "the removal record carries " +
                                      patch::index_entry_text(fault.entry) +
                                      " instead of lookup -1, length -1, extra 0");
      return;
    case BlockFaultKind::ChangeEntry:
      report.fault(p.index_patch,
                   at + "the change record carries " + patch::index_entry_text(fault.entry) + ", " +
                       p.patched_index + " holds " + patch::index_entry_text(patched));
      return;
    case BlockFaultKind::DataDiffer:
      report.fault(recorded ? p.data_patch : p.patched_data,
                   at + "its data in " + (recorded ? p.data_patch : p.base_data) +
                       " differ from those in " + p.patched_data);
      return;
    case BlockFaultKind::EntryDiffer:
      report.fault(recorded ? p.index_patch : p.patched_index,
                   at + p.base_index + " with " + p.index_patch + " applied gives " +
                       patch::index_entry_text(fault.entry) +
                       (fault.readable ? "" : " without readable data") + ", " + p.patched_index +
                       " holds " + patch::index_entry_text(patched));
      return;
  }
}

// The entries of both index files, block by block from block 0, read 8192 at a time.
class EntryPairs {
 public:
  EntryPairs(common::InputFile& base, common::InputFile& patched)
      : base_(base), patched_(patched) {}

  // The base and the patched entry of the next block.
  std::pair<IndexEntry, IndexEntry> next() {
    if (i_ == blocks_) {
      first_ += blocks_;
      blocks_ = static_cast<std::uint32_t>(std::min<std::size_t>(kChunk, kBlockCount - first_));
      const std::size_t want = blocks_ * kIndexEntrySize;
      base_entries_ = Bytes(base_chunk_).first(base_.read(MutableBytes(base_chunk_).first(want)));
      patched_entries_ =
          Bytes(patched_chunk_).first(patched_.read(MutableBytes(patched_chunk_).first(want)));
      i_ = 0;
    }
    const std::uint32_t i = i_++;
    return {patch::index_entry_at(base_entries_, i), patch::index_entry_at(patched_entries_, i)};
  }

 private:
  static constexpr std::size_t kChunk = 8192;
  common::InputFile& base_;
  common::InputFile& patched_;
  std::vector<std::uint8_t> base_chunk_ = std::vector<std::uint8_t>(kChunk * kIndexEntrySize);
  std::vector<std::uint8_t> patched_chunk_ = std::vector<std::uint8_t>(kChunk * kIndexEntrySize);
  Bytes base_entries_;
  Bytes patched_entries_;
  std::uint32_t first_ = 0;
  std::uint32_t blocks_ = 0;
  std::uint32_t i_ = 0;
};

// One pass over an index kind's six files: every block judged, its faults worded into the report.
class IndexedVerify {
 public:
  IndexedVerify(const KindFiles& kind, KindReport& report)
      : base_index_(kind.base_index),
        base_data_(kind.base_data),
        patched_index_(kind.patched_index),
        patched_data_(kind.patched_data),
        index_patch_(kind.patch),
        data_patch_(kind.data_patch),
        report_(report) {}

  void run() {
    EntryPairs entries(base_index_, patched_index_);
    std::optional<patch::IndexRecord> record = records_.next();
    for (std::uint32_t block = 0; block < kBlockCount; ++block) {
      const auto [base, patched] = entries.next();
      BlockRecord said;
      if (record && record->block == block) {
        said.kind = record->removal() ? BlockRecord::Kind::Removal : BlockRecord::Kind::Change;
        said.entry = record->entry;
        record = records_.next();
      }
      verify_block(block, {base, base_reader_.holds(base.lookup, base.length)},
                   {patched, patched_reader_.holds(patched.lookup, patched.length)}, said);
    }
    if (!records_.fault().empty()) {
      report_.fault(index_patch_.path(),
                    records_.fault() + "; the records from there on are not taken");
    }
    for (const std::uint32_t block : differing_kept_blocks(kept_, base_data_, patched_data_)) {
      ++report_.differing;
      report_fault(report_, paths_, block, {BlockFaultKind::DataDiffer, {}}, false, {});
    }
    // Bytes after the data of the last record are summed too: the descriptor's sum covers the
    // file.
    if (const std::uint64_t rest = data_.drain(); rest != 0 && !data_short_) {
      report_.fault(data_patch_.path(),
                    "holds " + num(rest) + " bytes after the data of its last change record");
    }
    report_.sum = data_.sum();
  }

 private:
  void verify_block(std::uint32_t block, const BlockSide& base, const BlockSide& patched,
                    BlockRecord& record) {
    if (record.kind == BlockRecord::Kind::Change) {
      ++report_.changed;
      take_change_data(block, patched, record);
    } else if (record.kind == BlockRecord::Kind::Removal) {
      ++report_.removed;
    }
    const BlockJudgement judged = judge_index_block(base, patched, record);
    for (const BlockFault& fault : judged.faults) {
      report_fault(report_, paths_, block, fault, record.kind != BlockRecord::Kind::None,
                   patched.entry);
    }
    switch (judged.verdict) {
      case BlockVerdict::LeftOut:
        // The run leaves out a block whose patched data it cannot read.
        report_.leave_out("block " + num(block) + ": its data in " + patched_data_.path() + " (" +
                          patch::index_entry_text(patched.entry) + ") lie outside the file");
        return;
      case BlockVerdict::Same:
        ++report_.compared;
        return;
      case BlockVerdict::Differs:
        ++report_.compared;
        ++report_.differing;
        return;
      case BlockVerdict::CompareKept:
        ++report_.compared;
        compare_kept(block, base.entry, patched.entry);
        return;
    }
  }

  // A change record's data are the next bytes of the data patch file, whatever else holds.
  void take_change_data(std::uint32_t block, const BlockSide& patched, BlockRecord& record) {
    const IndexEntry& entry = record.entry;
    if (entry.length < 0 || data_short_) return;
    const bool compare = change_data_compared(patched, entry);
    const Taken taken = take_data(data_, static_cast<std::uint64_t>(entry.length),
                                  compare ? &patched_reader_ : nullptr,
                                  static_cast<std::uint64_t>(std::max(patched.entry.lookup, 0)));
    record.data_whole = taken.whole;
    record.data_equal = taken.equal;
    if (!taken.whole) {
      report_.fault(data_patch_.path(), "ends inside the data of block " + num(block) + " (" +
                                            num(entry.length) + " bytes)");
      data_short_ = true;
    }
  }

  // Blocks that fit in one piece are judged after the pass, with every other such block, in a
  // few sweeps; longer ones at once.
  void compare_kept(std::uint32_t block, const IndexEntry& base, const IndexEntry& patched) {
    if (static_cast<std::size_t>(patched.length) <= kPiece) {
      kept_.push_back({block, static_cast<std::uint32_t>(patched.length),
                       static_cast<std::uint32_t>(base.lookup),
                       static_cast<std::uint32_t>(patched.lookup)});
      return;
    }
    if (ranges_equal(base_reader_, static_cast<std::uint64_t>(base.lookup), patched_reader_,
                     static_cast<std::uint64_t>(patched.lookup),
                     static_cast<std::uint64_t>(patched.length))) {
      return;
    }
    ++report_.differing;
    report_fault(report_, paths_, block, {BlockFaultKind::DataDiffer, {}}, false, patched);
  }

  common::InputFile base_index_;
  common::InputFile base_data_;
  common::InputFile patched_index_;
  common::InputFile patched_data_;
  common::InputFile index_patch_;
  common::InputFile data_patch_;
  KindReport& report_;
  const Paths paths_{base_index_.path(),   base_data_.path(),   patched_index_.path(),
                     patched_data_.path(), index_patch_.path(), data_patch_.path()};
  patch::ForwardBlockReader base_reader_{base_data_};
  patch::ForwardBlockReader patched_reader_{patched_data_};
  DataStream data_{data_patch_};
  patch::IndexRecordReader records_{index_patch_};
  bool data_short_ = false;
  std::vector<KeptBlock> kept_;  // blocks without a record whose base data must equal the patched
};

}  // namespace

void verify_indexed(const KindFiles& kind, KindReport& report) {
  IndexedVerify(kind, report).run();
}

}  // namespace tavrinel::check
