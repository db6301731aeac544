#include "patch/verdata_patch.h"

#include <stdexcept>

#include "patch/generator_frame.h"

namespace tavrinel::patch {

void make_verdata_patch(GeneratorContext&) {
  throw std::logic_error("The verdata patch is not available in this build");
}

}  // namespace tavrinel::patch
