#include "common/zeroed_table.h"

#include "common/file_system.h"

namespace tavrinel::common {

ZeroedMemory::ZeroedMemory(std::size_t bytes) {
  data_ = os::allocate_zeroed(bytes, block_, reserved_);
  if (data_ == nullptr) throw std::bad_alloc();
}

ZeroedMemory::~ZeroedMemory() { os::release_zeroed(block_, reserved_); }

}  // namespace tavrinel::common
