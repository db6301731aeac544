/*
 * Keeps one row of function pointers per patch kind and looks a row up by its id; the two indexed
 * kinds share one set of functions.
 */
#include "check/kind_checks.h"

#include <algorithm>
#include <array>

#include "check/verify_kinds.h"

namespace tavrinel::check {
namespace {

using patch::KindId;

const std::array<KindCheck, 4> kChecks = {{
    {KindId::Statics, verify_indexed, indexed_counts, blocks_text, apply_indexed_files},
    {KindId::Map, verify_map, map_counts, blocks_text, apply_map_files},
    {KindId::Multi, verify_indexed, indexed_counts, blocks_text, apply_indexed_files},
    {KindId::Verdata, verify_verdata, verdata_counts, entries_text, apply_verdata_files},
}};

}  // namespace

// The search result is dereferenced untested, so each id passed in needs a row in kChecks.
const KindCheck& kind_check(KindId id) {
  return *std::find_if(kChecks.begin(), kChecks.end(),
                       [id](const KindCheck& c) { return c.id == id; });
}

}  // namespace tavrinel::check
