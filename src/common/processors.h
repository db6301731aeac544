// How many processors the process may run on, so that work is shared out between threads only
// where they can go on at once.
//   if (common::usable_processors() >= 2) { ... }
#pragma once

#include <cstddef>

namespace tavrinel::common {

// The processors of the process's affinity, at least 1; asked of the system at each call (the
// calls live in processors_posix.cpp and processors_win.cpp).
std::size_t usable_processors();

}  // namespace tavrinel::common
