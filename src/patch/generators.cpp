/*
 * Describes each patch generator as one constant record tying RunRequest members, a settings key
 * and output name suffixes to the function that makes the patch. Each record is a function-local
 * static, built on the first call.
 */
#include "patch/generators.h"

#include "patch/indexed_patch.h"
#include "patch/map_patch.h"
#include "patch/verdata_patch.h"
#include "settings/settings_keys.h"

namespace tavrinel::patch {

namespace key = settings::key;
using R = RunRequest;

// List order matters: make_indexed_patch, which make_statics_patch calls, takes inputs 0 to 3 as
// base index, base data, patched index and patched data, and writes index records to output 0,
// block data to output 1.
const GeneratorSpec& statics_generator() {
  static const GeneratorSpec generator{
      "------------------ STATICS ------------------",
      &R::patch_statics,
      key::kPatchStatics,
      "PSStatic",
      {&R::base_staidx, &R::base_statics, &R::patched_staidx, &R::patched_statics},
      {"_staidx0.pch", "_statics0.pch"},
      make_statics_patch,
  };
  return generator;
}

const GeneratorSpec& map_generator() {
  static const GeneratorSpec generator{
      "------------------   MAP   ------------------",
      &R::patch_map,
      key::kPatchMap,
      "PSMap",
      {&R::base_map, &R::patched_map},
      {"_map0.pch"},
      make_map_patch,
  };
  return generator;
}

// Keeps the order used for statics, because make_multi_patch runs the same make_indexed_patch.
const GeneratorSpec& multi_generator() {
  static const GeneratorSpec generator{
      "------------------ MULTIS ------------------",
      &R::patch_multi,
      key::kPatchMulti,
      "PSMulti",
      {&R::base_multi_idx, &R::base_multi, &R::patched_multi_idx, &R::patched_multi},
      {"_multiidx.pch", "_multi.pch"},
      make_multi_patch,
  };
  return generator;
}

const GeneratorSpec& verdata_generator() {
  static const GeneratorSpec generator{
      "------------------ VERDATA ------------------",
      &R::patch_verdata,
      key::kPatchVerdata,
      "PSVerdata",
      {&R::base_verdata, &R::patched_verdata},
      {"_verdata.pch"},
      make_verdata_patch,
  };
  return generator;
}

std::array<const GeneratorSpec*, 4> generators_in_run_order() {
  // Addresses of statics, so they are never null and outlive the returned array.
  return {&statics_generator(), &map_generator(), &multi_generator(), &verdata_generator()};
}

}  // namespace tavrinel::patch
