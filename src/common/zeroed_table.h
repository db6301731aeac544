// A large table of plain values that all start as zeros, for an index built once per command:
// its memory comes from the system already zeroed, so that setting it up writes nothing, and
// where the system offers them in large pages, so that random accesses over it seldom miss the
// processor's address cache. Throws std::bad_alloc when the system has no memory for it.
//   ZeroedTable<Slot> slots(1 << 21);
//   slots[h & mask] = Slot{...};
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

namespace tavrinel::common {

// The memory under a ZeroedTable: bytes of zeros, released with the object.
class ZeroedMemory {
 public:
  explicit ZeroedMemory(std::size_t bytes);
  ~ZeroedMemory();
  ZeroedMemory(const ZeroedMemory&) = delete;
  ZeroedMemory& operator=(const ZeroedMemory&) = delete;

  void* data() const { return data_; }

 private:
  void* data_ = nullptr;
  void* block_ = nullptr;  // what the system gave, data_ lies inside it; nullptr for the heap
  std::size_t reserved_ = 0;
};

template <class T>
class ZeroedTable {
  // A value of all zero bytes must be a valid T, and T needs no destructor.
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  explicit ZeroedTable(std::size_t count)
      : memory_(bytes_for(count)), data_(static_cast<T*>(memory_.data())), count_(count) {}

  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  std::size_t size() const { return count_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + count_; }

 private:
  static std::size_t bytes_for(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return count * sizeof(T);
  }

  ZeroedMemory memory_;
  T* data_;
  std::size_t count_;
};

}  // namespace tavrinel::common
