/*
 * Reads the size of the level 2 cache from the processor descriptions Windows returns; 0 means
 * that they could not be read or list no such cache.
 */
#include <windows.h>

#include <vector>

#include "common/read_size.h"

namespace tavrinel::common {

std::size_t level2_cache_bytes() {
  DWORD bytes = 0;
  // With no buffer this call is meant to fail: it only reports the bytes needed.
  GetLogicalProcessorInformation(nullptr, &bytes);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return 0;
  std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> info(
      bytes / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
  if (!GetLogicalProcessorInformation(info.data(), &bytes)) return 0;
  for (const auto& item : info) {
    if (item.Relationship != RelationCache || item.Cache.Level != 2) continue;
    if (item.Cache.Type == CacheInstruction) continue;
    return item.Cache.Size;
  }
  return 0;
}

}  // namespace tavrinel::common
