// The judgement of one block of an index kind (statics, multi): the base copy's block with the
// patch's record for it applied, against the patched copy's block. Pure: verify_indexed reads
// the six files, tells what their data say, and words the faults.
//   const BlockJudgement j = judge_index_block({base, base_inside}, {patched, patched_inside},
//                                              {BlockRecord::Kind::Change, entry, true, true});
#pragma once

#include <vector>

#include "common/index_entry.h"

namespace tavrinel::check {

// One copy's entry for the block, and whether its data lie inside that copy's data file.
struct BlockSide {
  common::IndexEntry entry;
  bool inside = false;
};

// What the patch's records say for the block.
struct BlockRecord {
  enum class Kind { None, Removal, Change };
  Kind kind = Kind::None;
  common::IndexEntry entry;  // the record's
  // A change record's data as taken from the data patch: every byte was there (false when they
  // were not taken: a negative length, or the data patch ended before them), and they equal the
  // patched data, which are compared only where change_data_compared says.
  bool data_whole = false;
  bool data_equal = false;
};

enum class BlockVerdict {
  LeftOut,  // the patched data lie outside their file: the run leaves the block out
  Same,     // the applied block is the patched one
  Differs,  // it is not; the last fault says how
  // No record changes the block, and it is the same exactly when its base data equal its patched
  // data, which the caller compares; when they differ, that is a DataDiffer fault.
  CompareKept,
};

enum class BlockFaultKind {
  NegativeLength,  // the change record carries a negative length
  RecordOutside,   // a record for a block whose patched data lie outside their file
  RemovalEntry,    // the removal record carries another entry than the one without data
  ChangeEntry,     // the change record carries another entry than the patched copy
  DataDiffer,      // the applied data (the data patch's, or without a record the base's) differ
  EntryDiffer,     // the applied entry, with readable data or not, is not the patched one
};

struct BlockFault {
  BlockFaultKind kind;
  common::IndexEntry entry;  // the record's; for EntryDiffer the applied one
  bool readable = true;      // EntryDiffer: whether the applied data can be read
};

struct BlockJudgement {
  BlockVerdict verdict = BlockVerdict::Same;
  std::vector<BlockFault> faults;  // in the order they are reported
};

// Whether a change record's data are compared with the patched data as they are taken: only
// where the judgement asks whether they are equal.
bool change_data_compared(const BlockSide& patched, const common::IndexEntry& change);

BlockJudgement judge_index_block(const BlockSide& base, const BlockSide& patched,
                                 const BlockRecord& record);

}  // namespace tavrinel::check
