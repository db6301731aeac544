// The verdata generator: every patched verdata entry without an identical base entry (file id,
// block id, length and data) is written with its data to the verdata patch file.
#pragma once

namespace tavrinel::patch {

class GeneratorContext;

void make_verdata_patch(GeneratorContext& context);

}  // namespace tavrinel::patch
