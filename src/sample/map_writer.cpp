/*
 * Draws the map one chunk at a time and writes each chunk twice from the same buffer: as drawn for
 * the base copy, then with its picked blocks edited for the patched copy. The two files therefore
 * differ only where edit_block changes something, and memory holds one chunk however long the map
 * is.
 */
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "common/file.h"
#include "patch/map_patch.h"
#include "sample/sample_writers.h"
#include "sample/terrain.h"

namespace tavrinel::sample {

using patch::RunRequest;

void write_map(Random& random, SampleSummary& summary, const std::string& dir, std::uint32_t blocks,
               std::uint32_t changes, common::FileCommit& commit) {
  std::vector<std::uint32_t> changed = pick_clustered(random, blocks, changes);
  // The pick comes in random order, but next_change only moves forward through the chunks.
  std::sort(changed.begin(), changed.end());
  const Terrain terrain(random.next());
  common::OutputFile base(dir + "/base/" + client_name(&RunRequest::base_map), 1 << 20);
  common::OutputFile patched(dir + "/patched/" + client_name(&RunRequest::patched_map), 1 << 20);
  std::vector<std::uint8_t> chunk(std::size_t{patch::kMapChunkBlocks} * patch::kMapBlockSize);
  auto next_change = changed.begin();
  for (std::uint32_t first = 0; first < blocks; first += patch::kMapChunkBlocks) {
    const std::uint32_t count = std::min(patch::kMapChunkBlocks, blocks - first);
    auto bytes = std::span(chunk).first(std::size_t{count} * patch::kMapBlockSize);
    for (std::uint32_t i = 0; i < count; ++i)
      draw_block(terrain, random, first + i, bytes.data() + i * patch::kMapBlockSize);
    base.write(bytes);
    for (; next_change != changed.end() && *next_change < first + count; ++next_change) {
      // Block numbers are file-wide and the buffer starts at first, so block first + 3 lies 3 *
      // kMapBlockSize bytes in.
      edit_block(random, bytes.data() + std::size_t{*next_change - first} * patch::kMapBlockSize);
    }
    patched.write(bytes);
  }
  base.finish();
  patched.finish();
  commit.stage(base);
  commit.stage(patched);
  summary.bytes_written += 2 * std::uint64_t{blocks} * patch::kMapBlockSize;
  summary.files += 2;
}

}  // namespace tavrinel::sample
