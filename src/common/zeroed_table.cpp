#include "common/zeroed_table.h"

#include <cstdlib>

#include "common/file_system.h"

namespace tavrinel::common {
namespace {

// Smaller tables come from the heap, which has zeroed memory at hand without a system call.
constexpr std::size_t kSystemBytes = std::size_t{1} << 20;

}  // namespace

ZeroedMemory::ZeroedMemory(std::size_t bytes) {
  if (bytes < kSystemBytes) {
    data_ = std::calloc(bytes == 0 ? 1 : bytes, 1);
  } else {
    data_ = os::allocate_zeroed(bytes, block_, reserved_);
  }
  if (data_ == nullptr) throw std::bad_alloc();
}

ZeroedMemory::~ZeroedMemory() {
  if (block_ != nullptr) {
    os::release_zeroed(block_, reserved_);
  } else {
    std::free(data_);
  }
}

}  // namespace tavrinel::common
