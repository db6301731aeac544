#include <windows.h>

#include <bit>
#include <cstdint>

#include "common/processors.h"

namespace tavrinel::common {

std::size_t usable_processors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  const int count = std::popcount(static_cast<std::uint64_t>(process));
  return count > 1 ? static_cast<std::size_t>(count) : 1;
}

int current_processor() { return -1; }

void move_off_processor(int /*busy*/) {}

}  // namespace tavrinel::common
