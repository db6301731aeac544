// How many bytes to read at a time into buffers that the program walks right after each read:
// as large as keeps the system calls few, as small as keeps every buffer of the walk inside the
// processor's level 2 cache, where the system's copy into it and the walk over it stay cheap.
// Reads larger than that cache cost several times as much on some machines, so the size is
// chosen from the cache of the machine that runs, never fixed.
//   const std::size_t bytes = read_size_for(2);   // base and patched read in turn
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "common/bytes.h"

namespace tavrinel::common {

// The level 2 (per core) data cache in bytes as the system reports it; 0 when it says nothing.
// Asked once; the system calls live in read_size_posix.cpp and read_size_win.cpp.
std::size_t level2_cache_bytes();

// The cache size that read sizes are chosen for when the system reports none.
inline constexpr std::size_t kAssumedLevel2Cache = std::size_t{512} << 10;

// Bytes for each of `buffers` buffers that are filled in turn and walked at once: together they
// take half of a level 2 cache of cache_bytes (kAssumedLevel2Cache for 0), between 32 KiB and
// 1 MiB each.
std::size_t read_size_for(std::size_t buffers, std::size_t cache_bytes);
// The same for this machine's cache.
std::size_t read_size_for(std::size_t buffers);

// Bytes to read into, starting on a page boundary. A read of a file from a page boundary then
// copies page onto page, which some processors do markedly faster than onto a buffer that starts
// a few bytes past a boundary, where the heap puts a large buffer of its own (16 bytes past one
// with glibc). Throws std::bad_alloc when there is no memory for it.
class ReadBuffer {
 public:
  static constexpr std::size_t kAlignment = 4096;

  ReadBuffer() = default;
  explicit ReadBuffer(std::size_t bytes)
      : data_(static_cast<std::uint8_t*>(::operator new (bytes, std::align_val_t{kAlignment}))),
        size_(bytes) {}

  MutableBytes bytes() { return {data_.get(), size_}; }
  Bytes bytes() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { ::operator delete (p, std::align_val_t{kAlignment}); }
  };
  std::unique_ptr<std::uint8_t, Free> data_;
  std::size_t size_ = 0;
};

}  // namespace tavrinel::common
