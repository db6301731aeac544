/*
 * Judges applied copies against the patched files they should reproduce. compare_applied makes one
 * AppliedKind for each switched-on kind, fills in both path lists and hands it to that kind's
 * check; the map, indexed and verdata comparisons here count into the same struct through differs.
 * They walk the patched side, so something that only the applied copy holds is not reported. Path
 * order matters: the indexed comparison takes position 0 as the index and position 1 as the data.
 */
#include "check/applied_compare.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "check/kind_checks.h"
#include "check/patch_files.h"
#include "check/verify.h"
#include "common/file.h"
#include "common/index_entry.h"
#include "patch/client_files.h"
#include "patch/patch_records.h"

namespace tavrinel::check {
namespace {

using common::Bytes;
using patch::VerdataEntry;

constexpr std::size_t kPiece = std::size_t{1} << 16;

// The count is tested before it goes up, so only the first call stores its text: with blocks 5 and
// 9 differing, differing ends at 2 and first stays "block 5".
void differs(AppliedKind& result, const std::string& what) {
  if (result.differing++ == 0) result.first = what;
}

}  // namespace

void compare_applied_map(AppliedKind& result) {
  common::InputFile applied_file(result.applied[0]);
  common::InputFile patched_file(result.patched[0]);
  patch::MapChunkReader applied(applied_file);
  patch::MapChunkReader patched(patched_file);
  // Every whole block of the patched map, up to the last block number.
  while (patched.next()) {
    // Both readers step once per turn, so that offset k * kMapBlockSize means the same block in
    // both chunks.
    applied.next();
    const common::Bytes a = applied.chunk();
    const common::Bytes p = patched.chunk();
    const std::size_t whole = p.size() / patch::kMapBlockSize;
    for (std::size_t k = 0; k < whole; ++k) {
      const std::size_t from = k * patch::kMapBlockSize;
      // The size test must come before memcmp: an applied chunk with 3 whole blocks against 5
      // patched ones makes k = 3 and 4 differ without reading past its end.
      if (a.size() < from + patch::kMapBlockSize ||
          std::memcmp(a.data() + from, p.data() + from, patch::kMapBlockSize) != 0) {
        differs(result, "block " + std::to_string(patched.first_block() + k));
      }
    }
    result.compared += static_cast<std::uint32_t>(whole);
    if (whole < patched.blocks()) break;  // the patched map ends in this chunk
  }
}

namespace {

// Whether length bytes at a in one file are those at b in the other.
bool same_data(common::InputFile& one, std::uint64_t a, common::InputFile& other, std::uint64_t b,
               std::uint64_t length, std::vector<std::uint8_t>& x, std::vector<std::uint8_t>& y) {
  // Reads in pieces as long as x, so 150,000 bytes with 64 KiB buffers go as 65,536, 65,536 and
  // 18,928. x must not be empty, or length would never shrink, and y must be at least as long. A
  // short read counts as a difference; length 0 is equal without a read.
  while (length > 0) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length, x.size()));
    if (one.read_at(a, common::MutableBytes(x).first(n)) != n ||
        other.read_at(b, common::MutableBytes(y).first(n)) != n ||
        std::memcmp(x.data(), y.data(), n) != 0) {
      return false;
    }
    a += n;
    b += n;
    length -= n;
  }
  return true;
}

}  // namespace

void compare_applied_indexed(AppliedKind& result) {
  common::InputFile applied_index(result.applied[0]);
  common::InputFile applied_data(result.applied[1]);
  common::InputFile patched_index(result.patched[0]);
  common::InputFile patched_data(result.patched[1]);
  const std::vector<std::uint8_t> applied = common::read_rest(applied_index);
  const std::vector<std::uint8_t> patched = common::read_rest(patched_index);
  const std::uint64_t patched_data_size = patched_data.size();
  // A trailing part of an entry is dropped by the division, and entries past kBlockCount are not
  // looked at.
  const std::uint64_t blocks =
      std::min<std::uint64_t>(patched.size() / common::kIndexEntrySize, common::kBlockCount);
  std::vector<std::uint8_t> x(kPiece);
  std::vector<std::uint8_t> y(kPiece);
  for (std::uint32_t block = 0; block < blocks; ++block) {
    const common::IndexEntry p = patch::index_entry_at(patched, block);
    // Data outside the patched file are no part of the world the run compared.
    if (p.has_data() && p.length > 0 &&
        (p.lookup < 0 || std::uint64_t{static_cast<std::uint32_t>(p.lookup)} +
                                 static_cast<std::uint32_t>(p.length) >
                             patched_data_size)) {
      // Leaves before compared goes up, so the block counts neither as compared nor as differing.
      // With 150 data bytes, lookup 100 and length 50 still fit; with 149 the block is skipped.
      continue;
    }
    const common::IndexEntry a = patch::index_entry_at(applied, block);
    ++result.compared;
    const bool match = index_blocks_match(a, p, [&] {
      // A negative lookup has to be ruled out before the cast, which would turn -1 into offset
      // 4,294,967,295.
      return a.lookup >= 0 && same_data(applied_data, static_cast<std::uint32_t>(a.lookup),
                                        patched_data, static_cast<std::uint32_t>(p.lookup),
                                        static_cast<std::uint32_t>(p.length), x, y);
    });
    if (!match) differs(result, "block " + std::to_string(block));
  }
}

void compare_applied_verdata(AppliedKind& result) {
  common::InputFile applied_file(result.applied[0]);
  common::InputFile patched_file(result.patched[0]);
  const common::FileView applied_view(applied_file);
  const common::FileView patched_view(patched_file);
  const patch::VerdataTable applied(applied_view.bytes());
  const patch::VerdataTable patched(patched_view.bytes());
  // The applied entries by file id, block id, length and data, so that each patched entry is
  // looked up.
  const auto less = [](const VerdataEntry& a, Bytes a_data, const VerdataEntry& b, Bytes b_data) {
    if (a.file_id != b.file_id) return a.file_id < b.file_id;
    if (a.block_id != b.block_id) return a.block_id < b.block_id;
    if (a.length != b.length) return a.length < b.length;
    // The lengths are equal by this point, so a_data's size serves for both sides.
    return !a_data.empty() && std::memcmp(a_data.data(), b_data.data(), a_data.size()) < 0;
  };
  std::vector<std::uint32_t> sorted;
  for (std::uint32_t k = 0; k < applied.held(); ++k) {
    // Entries whose data lie outside the file stay out, because the sort and the search read the
    // data of whatever is listed.
    if (applied.inside(applied.entry(k))) sorted.push_back(k);
  }
  std::sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
    const VerdataEntry ea = applied.entry(a);
    const VerdataEntry eb = applied.entry(b);
    return less(ea, applied.data(ea), eb, applied.data(eb));
  });
  for (std::uint32_t k = 0; k < patched.held(); ++k) {
    const VerdataEntry e = patched.entry(k);
    if (!patched.inside(e)) continue;
    ++result.compared;
    const Bytes data = patched.data(e);
    // The search value k is only a placeholder; the comparison uses the captured e and data.
    // Several equal patched entries can all be matched by one applied entry.
    const auto found =
        std::lower_bound(sorted.begin(), sorted.end(), k, [&](std::uint32_t s, std::uint32_t) {
          const VerdataEntry es = applied.entry(s);
          return less(es, applied.data(es), e, data);
        });
    bool present = false;
    if (found != sorted.end()) {
      const VerdataEntry es = applied.entry(*found);
      // lower_bound gives the first applied entry that is not less than e, so the two are equal
      // exactly when e is not less than it either.
      present = !less(e, data, es, applied.data(es));
    }
    if (!present) differs(result, "entry " + std::to_string(k));
  }
  applied_view.check_unchanged();
  patched_view.check_unchanged();
}

std::vector<AppliedKind> compare_applied(const patch::RunRequest& request,
                                         const std::string& folder) {
  std::vector<AppliedKind> results;
  for (const patch::KindFiles& kind : patch::kind_files(request)) {
    if (!kind.switched_on) continue;
    AppliedKind& result = results.emplace_back();
    result.kind = kind.kind;
    // Plain joining, which is why folder has to end in a separator.
    const auto copy = [&](const std::string& base) {
      return folder + std::string(file_name_of(base));
    };
    for (const std::string& base : kind.base_inputs()) result.applied.push_back(copy(base));
    result.patched = kind.patched_inputs();
    kind_check(kind.kind->id).compare_applied(result);
  }
  return results;
}

}  // namespace tavrinel::check
