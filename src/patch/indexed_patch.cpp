#include "patch/indexed_patch.h"

#include <stdexcept>

#include "patch/generator_frame.h"

namespace tavrinel::patch {

// The comparison of index + data pairs is not built yet.
void make_statics_patch(GeneratorContext&) {
  throw std::logic_error("The statics patch is not available in this build");
}

void make_multi_patch(GeneratorContext&) {
  throw std::logic_error("The multi patch is not available in this build");
}

}  // namespace tavrinel::patch
