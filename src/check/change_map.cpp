#include "check/change_map.h"

#include "common/file.h"
#include "common/le32.h"

namespace tavrinel::check {
namespace {

void mark_records(common::Bytes records, std::size_t size, std::size_t block_at, std::uint8_t flag,
                  ChangeMap& changes) {
  for (std::size_t at = 0; at + size <= records.size(); at += size) {
    const std::uint32_t block = common::read_le32(records.data() + at + block_at);
    if (block < common::kBlockCount) changes.flags[block] |= flag;
  }
}

void read_records(const std::string& path, std::size_t size, std::size_t block_at,
                  std::uint8_t flag, ChangeMap& changes) {
  if (path.empty()) return;
  common::InputFile file(path);
  std::vector<std::uint8_t> buffer(size * 4096);
  for (std::size_t got; (got = file.read(buffer)) != 0;) {
    mark_records(common::Bytes(buffer).first(got), size, block_at, flag, changes);
  }
}

}  // namespace

void mark_map_records(common::Bytes records, ChangeMap& changes) {
  mark_records(records, 200, 0, kMapChanged, changes);
}

void mark_index_records(common::Bytes records, ChangeMap& changes) {
  mark_records(records, common::kPatchIndexRecordSize, 12, kStaticsChanged, changes);
}

ChangeMap read_change_map(const std::string& map_patch, const std::string& statics_index_patch) {
  ChangeMap changes;
  read_records(map_patch, 200, 0, kMapChanged, changes);
  read_records(statics_index_patch, common::kPatchIndexRecordSize, 12, kStaticsChanged, changes);
  return changes;
}

ChangeCounts count_changes(const ChangeMap& changes) {
  ChangeCounts counts;
  for (std::uint8_t f : changes.flags) {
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
