#include <unistd.h>

#include <fstream>
#include <string>

#include "common/read_size.h"

namespace tavrinel::common {
namespace {

// A size as the kernel writes it in its cache folders: "1024K", "32M" or bytes.
std::size_t parse_cache_size(const std::string& text) {
  std::size_t value = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + static_cast<std::size_t>(text[i] - '0');
    ++i;
  }
  if (i < text.size() && (text[i] == 'K' || text[i] == 'k')) return value << 10;
  if (i < text.size() && (text[i] == 'M' || text[i] == 'm')) return value << 20;
  return value;
}

std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The level 2 cache of the first processor among the kernel's cache descriptions.
std::size_t level2_from_sysfs() {
  for (int index = 0; index < 8; ++index) {
    const std::string dir = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index);
    if (first_line(dir + "/level") != "2") continue;
    if (first_line(dir + "/type") == "Instruction") continue;
    return parse_cache_size(first_line(dir + "/size"));
  }
  return 0;
}

}  // namespace

std::size_t level2_cache_bytes() {
#if defined(_SC_LEVEL2_CACHE_SIZE)
  const long bytes = ::sysconf(_SC_LEVEL2_CACHE_SIZE);
  if (bytes > 0) return static_cast<std::size_t>(bytes);
#endif
  return level2_from_sysfs();
}

}  // namespace tavrinel::common
