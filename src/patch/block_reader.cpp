#include "patch/block_reader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace tavrinel::patch {

common::Bytes MemoryBlockReader::view(std::uint64_t offset, std::size_t length) {
  if (offset >= data_.size()) return {};
  const auto from = static_cast<std::size_t>(offset);
  return data_.subspan(from, std::min(length, data_.size() - from));
}

FileMapping::FileMapping(const common::InputFile& file, std::uint64_t offset, std::size_t length) {
  const std::uint64_t size = file.size();
  if (offset >= size || length == 0) return;
  length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size - offset));
  static const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const std::uint64_t start = offset / page * page;
  const auto lead = static_cast<std::size_t>(offset - start);
  void* base = ::mmap(nullptr, lead + length, PROT_READ, MAP_PRIVATE, file.descriptor(),
                      static_cast<off_t>(start));
  if (base == MAP_FAILED) throw common::FileError("Unable to read from " + file.path());
  base_ = base;
  mapped_ = lead + length;
  bytes_ = common::Bytes(static_cast<const std::uint8_t*>(base) + lead, length);
}

FileMapping::~FileMapping() {
  if (base_ != nullptr) ::munmap(base_, mapped_);
}

FileMapping::FileMapping(FileMapping&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)),
      bytes_(std::exchange(other.bytes_, {})) {}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
  if (this != &other) {
    if (base_ != nullptr) ::munmap(base_, mapped_);
    base_ = std::exchange(other.base_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
    bytes_ = std::exchange(other.bytes_, {});
  }
  return *this;
}

common::Bytes FileBlockReader::view(std::uint64_t offset, std::size_t length) {
  mapping_ = FileMapping();  // the old view goes before the new one comes
  mapping_ = FileMapping(file_, offset, length);
  ++views_;
  bytes_viewed_ += mapping_.bytes().size();
  return mapping_.bytes();
}

}  // namespace tavrinel::patch
