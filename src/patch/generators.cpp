#include "patch/generators.h"

#include "patch/indexed_patch.h"
#include "patch/map_patch.h"
#include "patch/verdata_patch.h"
#include "settings/settings_keys.h"

namespace tavrinel::patch {

namespace key = settings::key;

const GeneratorSpec& statics_generator() {
  static const GeneratorSpec generator{
      "------------------ STATICS ------------------",
      key::kPatchStatics,
      "PSStatic",
      {Field::Edit2, Field::Edit1, Field::Edit4, Field::Edit3},
      {"_staidx0.pch", "_statics0.pch"},
      make_statics_patch,
  };
  return generator;
}

const GeneratorSpec& map_generator() {
  static const GeneratorSpec generator{
      "------------------   MAP   ------------------",
      key::kPatchMap,
      "PSMap",
      {Field::Edit7, Field::Edit8},
      {"_map0.pch"},
      make_map_patch,
  };
  return generator;
}

const GeneratorSpec& multi_generator() {
  static const GeneratorSpec generator{
      "------------------ MULTIS ------------------",
      key::kPatchMulti,
      "PSMulti",
      {Field::Edit11, Field::Edit10, Field::Edit13, Field::Edit12},
      {"_multiidx.pch", "_multi.pch"},
      make_multi_patch,
  };
  return generator;
}

const GeneratorSpec& verdata_generator() {
  static const GeneratorSpec generator{
      "------------------ VERDATA ------------------",
      key::kPatchVerdata,
      "PSVerdata",
      {Field::Edit14, Field::Edit15},
      {"_verdata.pch"},
      make_verdata_patch,
  };
  return generator;
}

std::array<const GeneratorSpec*, 4> generators_in_run_order() {
  return {&statics_generator(), &map_generator(), &multi_generator(), &verdata_generator()};
}

}  // namespace tavrinel::patch
