/*
 * Ties each kind of patch file to the functions that verify, report, apply and compare it, and
 * looks them up by the kind's id.
 */
#include "check/kind_checks.h"

#include <iterator>

#include "check/verify_kinds.h"

namespace tavrinel::check {
namespace {

using patch::KindId;

// In the order of the kinds' table.
constexpr KindCheck kChecks[] = {
    {KindId::Statics, verify_indexed, indexed_counts, blocks_text, apply_indexed_files,
     compare_applied_indexed},
    {KindId::Map, verify_map, map_counts, blocks_text, apply_map_files, compare_applied_map},
    {KindId::Multi, verify_indexed, indexed_counts, blocks_text, apply_indexed_files,
     compare_applied_indexed},
    {KindId::Verdata, verify_verdata, verdata_counts, entries_text, apply_verdata_files,
     compare_applied_verdata},
};

// Runs at compile time. The sizes are compared first so that the loop never indexes past the
// shorter table.
constexpr bool follows_the_kinds() {
  if (std::size(kChecks) != patch::kKindCount) return false;
  for (std::size_t i = 0; i < patch::kKindCount; ++i) {
    if (kChecks[i].id != patch::kind_table::kKinds[i].id) return false;
  }
  return true;
}
static_assert(follows_the_kinds(), "every kind has its check, in the kinds' order");

}  // namespace

const KindCheck& kind_check(KindId id) {
  for (const KindCheck& check : kChecks) {
    if (check.id == id) return check;
  }
  // An id without an entry gets the first one, so the returned reference is valid for any value.
  return kChecks[0];
}

}  // namespace tavrinel::check
