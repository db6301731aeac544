/*
 * Turns two patch files into one byte of flags per block, each file setting a bit of its own, then
 * sorts the blocks by the bits they carry.
 */
#include "check/change_map.h"

#include "common/file.h"
#include "patch/patch_records.h"

namespace tavrinel::check {

ChangeMap read_change_map(const std::string& map_patch, const std::string& statics_index_patch) {
  ChangeMap changes;
  if (!map_patch.empty()) {
    common::InputFile file(map_patch);
    patch::MapRecordReader records(file);
    while (const auto r = records.next()) changes.flags[r->block] |= kMapChanged;
  }
  if (!statics_index_patch.empty()) {
    common::InputFile file(statics_index_patch);
    patch::IndexRecordReader records(file);
    while (const auto r = records.next()) changes.flags[r->block] |= kStaticsChanged;
  }
  return changes;
}

ChangeCounts count_changes(const ChangeMap& changes) {
  ChangeCounts counts;
  for (std::uint8_t f : changes.flags) {
    // A block in both patches holds 1 | 2 = 3 and counts only here; a block with 0 counts nowhere.
    if (f == (kMapChanged | kStaticsChanged)) {
      ++counts.both;
    } else if (f == kMapChanged) {
      ++counts.map_only;
    } else if (f == kStaticsChanged) {
      ++counts.statics_only;
    }
  }
  return counts;
}

}  // namespace tavrinel::check
