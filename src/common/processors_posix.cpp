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

int current_processor() { return sched_getcpu(); }

void move_off_processor(int busy) {
  if (busy < 0 || busy >= CPU_SETSIZE || sched_getcpu() != busy) return;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return;
  cpu_set_t elsewhere = allowed;
  CPU_CLR(busy, &elsewhere);
  // The first call moves the thread at once; the second leaves it where it now runs.
  if (sched_setaffinity(0, sizeof elsewhere, &elsewhere) == 0) {
    sched_setaffinity(0, sizeof allowed, &allowed);
  }
}

}  // namespace tavrinel::common
