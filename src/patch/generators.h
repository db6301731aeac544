// The four generators in the order a run takes them: statics, map, multi, verdata.
#pragma once

#include <array>

#include "patch/generator_frame.h"

namespace tavrinel::patch {

const GeneratorSpec& statics_generator();
const GeneratorSpec& map_generator();
const GeneratorSpec& multi_generator();
const GeneratorSpec& verdata_generator();

// statics, map, multi, verdata.
std::array<const GeneratorSpec*, 4> generators_in_run_order();

}  // namespace tavrinel::patch
