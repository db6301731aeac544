#include "common/code_page.h"

namespace tavrinel::common {

// Paths and texts are bytes here: nothing converts them.
const CodePage* ansi_code_page() { return nullptr; }

std::unique_ptr<CodePage> windows_code_page(unsigned /*number*/) { return nullptr; }

}  // namespace tavrinel::common
