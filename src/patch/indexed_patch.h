// The statics and multi generators and the comparison they share: index + data file pairs
// compared entry by entry, giving an index patch file of change and removal records and a
// data patch file with the changed blocks' data.
#pragma once

namespace tavrinel::patch {

class GeneratorContext;

void make_statics_patch(GeneratorContext& context);
void make_multi_patch(GeneratorContext& context);

}  // namespace tavrinel::patch
