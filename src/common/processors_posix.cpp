#include <sched.h>

#include "common/processors.h"

namespace tavrinel::common {

std::size_t usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 1 ? static_cast<std::size_t>(count) : 1;
}

}  // namespace tavrinel::common
