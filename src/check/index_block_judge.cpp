/*
 * Judges one index block by working out the entry that the patch leaves there and comparing it
 * with the patched copy's entry. It reads no file: the two sides and the record arrive with their
 * data checks already done. Where base data are kept at an equal length, the verdict CompareKept
 * leaves the comparison of the bytes open.
 */
#include "check/verify_indexed.h"
#include "check/verify_kinds.h"

namespace tavrinel::check {
namespace {

using common::IndexEntry;

bool same_entry(const IndexEntry& a, const IndexEntry& b) {
  return a.lookup == b.lookup && a.length == b.length && a.extra == b.extra;
}

// The patched data can be read: there are none, or they lie inside the data file.
bool readable(const BlockSide& patched) {
  return !patched.entry.has_data() || patched.entry.length == 0 || patched.inside;
}

}  // namespace

// Tells whether a change's data have a counterpart to be compared with: lengths 88 and 88 do, 88
// and 176 do not. Empty data pass readable, so the length is tested for zero as well.
bool change_data_compared(const BlockSide& patched, const IndexEntry& change) {
  return readable(patched) && patched.entry.has_data() && patched.entry.length == change.length &&
         change.length > 0;
}

BlockJudgement judge_index_block(const BlockSide& base, const BlockSide& patched,
                                 const BlockRecord& record) {
  using Kind = BlockRecord::Kind;
  BlockJudgement judged;
  // A fault alone does not settle the verdict; judging goes on with the same record.
  if (record.kind == Kind::Change && record.entry.length < 0) {
    judged.faults.push_back({BlockFaultKind::NegativeLength, record.entry});
  }
  if (!readable(patched)) {
    judged.verdict = BlockVerdict::LeftOut;
    if (record.kind != Kind::None) judged.faults.push_back({BlockFaultKind::RecordOutside, {}});
    return judged;
  }
  IndexEntry applied = base.entry;
  bool applied_readable = true;
  bool data_equal = false;
  switch (record.kind) {
    case Kind::None:
      // Without a record the base entry stays. If its data cannot be read, the block goes on to
      // the entry comparison below.
      applied_readable = base.entry.has_data() && base.inside;
      if (applied_readable && patched.entry.has_data() &&
          base.entry.length == patched.entry.length && patched.entry.length > 0) {
        judged.verdict = BlockVerdict::CompareKept;
        return judged;
      }
      break;
    case Kind::Removal:
      // A removal leaves the empty entry whatever the record holds, so a wrong record entry is a
      // fault but does not change the comparison.
      applied = IndexEntry{};
      if (!same_entry(record.entry, IndexEntry{})) {
        judged.faults.push_back({BlockFaultKind::RemovalEntry, record.entry});
      }
      break;
    case Kind::Change:
      applied = record.entry;
      applied_readable = record.data_whole;
      data_equal = record.data_whole && record.data_equal;
      if (!same_entry(applied, patched.entry)) {
        judged.faults.push_back({BlockFaultKind::ChangeEntry, record.entry});
      }
      break;
  }
  if (index_blocks_match(applied, patched.entry, [&] { return data_equal; })) return judged;
  judged.verdict = BlockVerdict::Differs;
  // Equal lengths with readable data leave the content as the difference; applied length 44
  // against a patched 88 is a difference of entries.
  if (applied.length == patched.entry.length && applied.has_data() && applied_readable) {
    judged.faults.push_back({BlockFaultKind::DataDiffer, applied});
  } else {
    judged.faults.push_back({BlockFaultKind::EntryDiffer, applied, applied_readable});
  }
  return judged;
}

}  // namespace tavrinel::check
