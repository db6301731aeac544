// Raw deflate of one file on every core: the file is cut into blocks of kDeflateBlock bytes, each
// deflated by a zlib stream of its own whose dictionary is the last 32 KiB of the block before,
// and the blocks are joined at byte boundaries (a sync flush ends each but the last, which ends
// the stream). The bytes depend only on the file, never on the number of threads, and the ratio
// stays close to one stream's. The reading and the results stay on the calling thread, in order,
// with a bounded number of blocks in flight.
//   BlockDeflater deflater(0);   // as many threads as the machine has cores
//   DeflateSum sum = deflater.deflate(in, [&](common::Bytes deflated, std::size_t read) {...});
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/bytes.h"
#include "common/file.h"

namespace tavrinel::check {

// Bytes of the file in one block: large enough that the joins cost little of the ratio, small
// enough that every core has blocks to work on in a file of a few megabytes.
inline constexpr std::size_t kDeflateBlock = std::size_t{256} << 10;

// The most bytes that size bytes of a file can deflate to in blocks, the sync flushes included.
std::uint64_t deflated_bound(std::uint64_t size);

struct DeflateSum {
  std::uint32_t crc = 0;  // CRC-32 of the bytes read
  std::uint64_t size = 0;
  std::uint64_t deflated = 0;
};

class BlockDeflater {
 public:
  // threads 0: std::thread::hardware_concurrency(). With 1, or when no thread can be had, every
  // block is deflated on the calling thread, to the same bytes.
  explicit BlockDeflater(unsigned threads);
  ~BlockDeflater();
  BlockDeflater(const BlockDeflater&) = delete;
  BlockDeflater& operator=(const BlockDeflater&) = delete;

  // Deflates the bytes of in from its start to its end, handing each block's deflated bytes to
  // emit in file order with the number of bytes of the file that the block holds; the bytes
  // are valid during the call only. Throws what emit throws, common::FileError when in cannot
  // be read, ZipError when zlib fails.
  DeflateSum deflate(common::InputFile& in,
                     const std::function<void(common::Bytes deflated, std::size_t read)>& emit);

  // The threads that deflate; 0 when the blocks are deflated on the calling thread.
  unsigned threads() const;

 private:
  class Pool;
  std::unique_ptr<Pool> pool_;
};

}  // namespace tavrinel::check
