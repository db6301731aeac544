#include "patch/indexed_pass.h"

#include <algorithm>
#include <vector>

#include "patch/indexed_read_base_order.h"
#include "patch/indexed_read_in_place.h"
#include "patch/indexed_write_scattered.h"

namespace tavrinel::patch::indexed {

using common::IndexEntry;

void IndexedPass::run() {
  ChunkInPlace in_place(in_, out_);
  std::uint32_t first = 0;
  while (first < in_.block_count && in_place.compare(first)) {
    first = std::min(first + kChunkBlocks, in_.block_count);
    progress_.report(first);
  }
  if (first < in_.block_count) compare_scattered(first);
  progress_.finish();
}

void IndexedPass::compare_scattered(std::uint32_t first) {
  fates_.resize(in_.block_count - first);
  std::vector<CompareItem> items;
  items.reserve(in_.block_count - first);  // pages are touched only as items come in
  for (std::uint32_t chunk = first; chunk < in_.block_count; chunk = in_.chunk_end(chunk)) {
    const ChunkEntries entries = read_chunk(in_, chunk);
    for (std::uint32_t k = 0; k < in_.chunk_end(chunk) - chunk; ++k) {
      const IndexEntry base = index_entry_at(entries.base, k);
      const IndexEntry patched = index_entry_at(entries.patched, k);
      const Fate fate = fate_of(base, patched, in_.base_size, in_.patched_size);
      fates_[chunk + k - first] = fate;
      if (fate == Fate::Compare) {
        items.push_back({static_cast<std::uint32_t>(base.lookup),
                         static_cast<std::uint32_t>(patched.lookup),
                         static_cast<std::uint32_t>(patched.length), chunk + k - first});
      }
    }
  }
  BaseOrderCompare(in_, fates_).compare(items);
  std::vector<CompareItem>().swap(items);
  in_.base_data.release();
  ScatteredWriter(in_, out_, progress_, fates_).write(first);
}

}  // namespace tavrinel::patch::indexed
