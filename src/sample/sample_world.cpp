#include "sample/sample_world.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <span>
#include <vector>

#include "common/file.h"
#include "common/file_commit.h"
#include "common/index_entry.h"
#include "common/le32.h"
#include "patch/client_files.h"
#include "patch/map_patch.h"
#include "patch/verdata_patch.h"
#include "settings/ini_text.h"
#include "settings/settings_keys.h"

namespace tavrinel::sample {
namespace {

using Buffer = std::vector<std::uint8_t>;
using patch::RunRequest;

// The client's name for the file of a run's input role.
std::string client_name(std::string RunRequest::*role) {
  return std::string(patch::client_file_name(role));
}

// splitmix64: small, fast and the same on every machine for a seed.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
  void fill(std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t v = next();
      std::memcpy(p + i, &v, 8);
    }
    for (; i < n; ++i) p[i] = static_cast<std::uint8_t>(next());
  }

 private:
  std::uint64_t state_;
};

// `count` distinct numbers below n (all of them when count >= n), in random order.
std::vector<std::uint32_t> pick(Random& random, std::uint32_t n, std::uint32_t count) {
  std::vector<std::uint32_t> all(n);
  std::iota(all.begin(), all.end(), 0u);
  count = std::min(count, n);
  for (std::uint32_t i = 0; i < count; ++i) std::swap(all[i], all[i + random.below(n - i)]);
  all.resize(count);
  return all;
}

// `count` distinct block numbers below n (all of them when count >= n), gathered in a few
// regions of the map's grid (block b at column b / 512, row b % 512), as a world builder's edits
// are: each region a disc around a random centre, dense enough to show as a patch.
std::vector<std::uint32_t> pick_clustered(Random& random, std::uint32_t n, std::uint32_t count) {
  constexpr std::uint32_t kRows = 512;
  count = std::min(count, n);
  const std::uint32_t columns = std::max(1u, (n + kRows - 1) / kRows);
  const std::uint32_t regions = 3 + random.below(4);
  // Regions of about twice the area their blocks need, so that they show as speckled patches.
  const double radius = std::max(2.0, std::sqrt(2.0 * count / regions / 3.14159));
  std::vector<bool> taken(n);
  std::vector<std::uint32_t> chosen;
  chosen.reserve(count);
  for (std::uint32_t region = 0; region < regions && chosen.size() < count; ++region) {
    const double cx = random.below(columns);
    const double cy = random.below(kRows);
    const std::size_t want = std::min<std::size_t>(
        count, chosen.size() + count / regions + (region == 0 ? count % regions : 0));
    for (std::uint32_t tries = 0; chosen.size() < want && tries < 50 * count; ++tries) {
      const double dx = (static_cast<double>(random.below(2001)) / 1000.0 - 1.0) * radius;
      const double dy = (static_cast<double>(random.below(2001)) / 1000.0 - 1.0) * radius;
      if (dx * dx + dy * dy > radius * radius) continue;
      const auto col = static_cast<std::int64_t>(std::lround(cx + dx));
      const auto row = static_cast<std::int64_t>(std::lround(cy + dy));
      if (col < 0 || row < 0 || col >= columns || row >= kRows) continue;
      const auto b = static_cast<std::uint32_t>(col * kRows + row);
      if (b >= n || taken[b]) continue;
      taken[b] = true;
      chosen.push_back(b);
    }
  }
  // Regions that could not hold their share (at the grid's edge) leave the rest to chance.
  for (std::uint32_t b : pick(random, n, n)) {
    if (chosen.size() >= count) break;
    if (!taken[b]) {
      taken[b] = true;
      chosen.push_back(b);
    }
  }
  return chosen;
}

// One block of an indexed file pair: its records are drawn again from its own seed whenever
// they are written, so neither copy is ever held whole in memory.
struct Block {
  std::uint16_t records = 0;  // records drawn from the block's seed
  std::uint16_t grown = 0;    // records drawn from the block's second seed, after them
  std::int32_t flipped = -1;  // a byte changed in the patched copy
  std::int32_t extra = 0;
  bool has_data = false;
  std::uint8_t fresh = 0;  // the data were drawn anew (an added block)
};

class IndexedPairWriter {
 public:
  IndexedPairWriter(std::uint64_t seed, std::size_t record_size)
      : seed_(seed), record_size_(record_size) {}

  // Streams the index and data file of the blocks, the data laid out in the order given.
  void write(const std::vector<Block>& blocks, const std::vector<std::uint32_t>& order,
             const std::string& index_path, const std::string& data_path, SampleSummary& summary,
             common::FileCommit& commit) {
    std::vector<std::int64_t> lookups(blocks.size(), -1);
    std::uint64_t offset = 0;
    for (std::uint32_t n : order) {
      const Block& b = blocks[n];
      if (!b.has_data) continue;
      lookups[n] = static_cast<std::int64_t>(offset);
      offset += (std::size_t{b.records} + b.grown) * record_size_;
    }
    common::OutputFile index(index_path, 1 << 20);
    std::uint8_t entry[common::kIndexEntrySize];
    for (std::size_t n = 0; n < blocks.size(); ++n) {
      const Block& b = blocks[n];
      common::IndexEntry e{-1, -1, b.extra};
      if (b.has_data) {
        e.lookup = static_cast<std::int32_t>(lookups[n]);
        e.length = static_cast<std::int32_t>((std::size_t{b.records} + b.grown) * record_size_);
      }
      common::encode_index_entry(e, entry);
      index.write(entry);
    }
    commit.stage(index);
    common::OutputFile data(data_path, 1 << 20);
    for (std::uint32_t n : order) {
      if (!blocks[n].has_data) continue;
      fill_block(blocks[n], n);
      data.write(scratch_);
    }
    commit.stage(data);
    summary.bytes_written += blocks.size() * common::kIndexEntrySize + offset;
    summary.files += 2;
  }

 private:
  void fill_block(const Block& b, std::uint32_t n) {
    scratch_.resize((std::size_t{b.records} + b.grown) * record_size_);
    const std::size_t own = std::size_t{b.records} * record_size_;
    Random(seed_ ^ (std::uint64_t{n} << 8) ^ b.fresh).fill(scratch_.data(), own);
    Random(seed_ ^ (std::uint64_t{n} << 8) ^ 0x80)
        .fill(scratch_.data() + own, scratch_.size() - own);
    if (b.flipped >= 0 && static_cast<std::size_t>(b.flipped) < scratch_.size()) {
      scratch_[static_cast<std::size_t>(b.flipped)] ^= 0x5A;
    }
  }

  std::uint64_t seed_;
  std::size_t record_size_;
  std::vector<std::uint8_t> scratch_;  // one block, reused
};

// The kinds of change that the index comparison tells apart, dealt out in turn.
void change_blocks(Random& random, std::vector<Block>& blocks, std::uint32_t changes,
                   std::size_t record_size, std::uint32_t max_records) {
  const auto n = static_cast<std::uint32_t>(blocks.size());
  std::uint32_t kind = 0;
  for (std::uint32_t b : pick_clustered(random, n, changes)) {
    Block& block = blocks[b];
    switch (kind++ % 6) {
      case 0:  // changed bytes, same length
        if (block.has_data && block.records > 0) {
          block.flipped = static_cast<std::int32_t>(
              random.below(static_cast<std::uint32_t>(block.records * record_size)));
          break;
        }
        [[fallthrough]];
      case 1:  // added, or grown
        if (!block.has_data) {
          block = Block{static_cast<std::uint16_t>(1 + random.below(max_records)),
                        0,
                        -1,
                        block.extra,
                        true,
                        1};
        } else {
          block.grown = static_cast<std::uint16_t>(1 + random.below(max_records));
        }
        break;
      case 2:  // shrunk, or emptied to a zero-length block
        if (block.has_data) block.records = static_cast<std::uint16_t>(block.records / 2);
        break;
      case 3:  // removed
        block = Block{};
        break;
      case 4:  // extra only: no patch record
        block.extra ^= 0x100;
        break;
      default:  // unchanged: its data still move when blocks before it change size
        break;
    }
  }
}

void write_indexed_pair(Random& random, SampleSummary& summary, const std::string& dir,
                        const std::string& index_name, const std::string& data_name,
                        std::uint32_t blocks, std::uint32_t with_data_percent,
                        std::size_t record_size, std::uint32_t max_records, std::uint32_t changes,
                        const std::vector<std::uint32_t>& order, common::FileCommit& commit) {
  std::vector<Block> base(blocks);
  for (Block& b : base) {
    if (random.below(100) < with_data_percent) {
      b.has_data = true;
      b.records = static_cast<std::uint16_t>(1 + random.below(max_records));
    }
  }
  IndexedPairWriter writer(random.next(), record_size);
  writer.write(base, order, dir + "/base/" + index_name, dir + "/base/" + data_name, summary,
               commit);
  change_blocks(random, base, changes, record_size, max_records);
  writer.write(base, order, dir + "/patched/" + index_name, dir + "/patched/" + data_name, summary,
               commit);
}

struct SampleEntry {
  std::uint32_t file_id = 0;
  std::uint32_t block_id = 0;
  std::uint32_t extra = 0;
  Buffer data;
};

// The entries in their order, each one's data after the table in the same order.
void write_verdata_file(const std::string& path, const std::vector<SampleEntry>& entries,
                        SampleSummary& summary, common::FileCommit& commit) {
  common::OutputFile out(path, 1 << 20);
  patch::VerdataWriter writer(out, static_cast<std::uint32_t>(entries.size()));
  std::uint64_t bytes = patch::kVerdataHeaderSize + patch::kVerdataEntrySize * entries.size();
  for (const SampleEntry& e : entries) {
    if (!writer.add_entry(
            {e.file_id, e.block_id, 0, static_cast<std::uint32_t>(e.data.size()), e.extra})) {
      throw common::FileError("Unable to write to " + path);
    }
  }
  for (const SampleEntry& e : entries) {
    writer.add_data(e.data);
    bytes += e.data.size();
  }
  commit.stage(out);
  summary.bytes_written += bytes;
  ++summary.files;
}

void write_verdata(Random& random, SampleSummary& summary, const std::string& dir,
                   std::uint32_t entries, std::uint32_t changes, common::FileCommit& commit) {
  std::vector<SampleEntry> base(entries);
  for (std::uint32_t k = 0; k < entries; ++k) {
    base[k].file_id = random.below(32);
    base[k].block_id = k;
    base[k].extra = random.below(4);
    base[k].data.resize(random.below(64) == 0 ? 0 : 1 + random.below(400));
    random.fill(base[k].data.data(), base[k].data.size());
  }
  write_verdata_file(dir + "/base/" + client_name(&RunRequest::base_verdata), base, summary,
                     commit);

  std::vector<SampleEntry> patched = base;
  std::uint32_t kind = 0;
  for (std::uint32_t k : pick(random, entries, changes)) {
    SampleEntry& e = patched[k];
    switch (kind++ % 4) {
      case 0:  // changed data
        if (!e.data.empty()) {
          e.data[random.below(static_cast<std::uint32_t>(e.data.size()))] ^= 0x33;
          break;
        }
        [[fallthrough]];
      case 1:  // another length
        e.data.push_back(0x42);
        break;
      case 2:  // a new entry beside the old one
        patched.push_back(e);
        patched.back().block_id += entries;
        break;
      default:  // extra only: still the same entry
        e.extra ^= 0x10;
        break;
    }
  }
  // Another order, which the comparison by content does not mind.
  for (std::size_t i = patched.size(); i > 1; --i) {
    std::swap(patched[i - 1], patched[random.below(static_cast<std::uint32_t>(i))]);
  }
  write_verdata_file(dir + "/patched/" + client_name(&RunRequest::patched_verdata), patched,
                     summary, commit);
}

// Smooth value noise over the map's cells: a few octaves of a seeded lattice, eased between its
// points, in about -1 to 1.
class Terrain {
 public:
  explicit Terrain(std::uint64_t seed) : seed_(seed) {}

  // The height of the cell at (x, y) of the 6144 x 4096 cell grid: deep water levelled off at
  // the water line, low plains, hills and a few mountains.
  int height(std::uint32_t x, std::uint32_t y) const {
    double n = 0;
    double amplitude = 1;
    for (std::uint32_t wavelength = 512; wavelength >= 16; wavelength /= 2, amplitude *= 0.5) {
      n += amplitude * octave(x, y, wavelength);
    }
    double h = n * 70.0 + 4.0;
    if (h < kWaterLine) return static_cast<int>(kWaterLine);  // the flat sea
    if (h < 20)
      h = h * 0.35;  // plains
    else
      h = 7 + (h - 20) * 1.6;  // hills rise steeper
    return static_cast<int>(std::clamp(h, -127.0, 127.0));
  }

  static constexpr double kWaterLine = -10;

 private:
  double lattice(std::uint32_t i, std::uint32_t j, std::uint32_t wavelength) const {
    std::uint64_t h =
        seed_ ^ (std::uint64_t{i} * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t{j} << 32) ^ wavelength;
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    h ^= h >> 31;
    return static_cast<double>(h >> 11) / static_cast<double>(1ull << 53) * 2.0 - 1.0;
  }
  double octave(std::uint32_t x, std::uint32_t y, std::uint32_t wavelength) const {
    const std::uint32_t i = x / wavelength;
    const std::uint32_t j = y / wavelength;
    auto ease = [](double t) { return t * t * (3 - 2 * t); };
    const double tx = ease(static_cast<double>(x % wavelength) / wavelength);
    const double ty = ease(static_cast<double>(y % wavelength) / wavelength);
    const double top = lattice(i, j, wavelength) * (1 - tx) + lattice(i + 1, j, wavelength) * tx;
    const double bottom =
        lattice(i, j + 1, wavelength) * (1 - tx) + lattice(i + 1, j + 1, wavelength) * tx;
    return top * (1 - ty) + bottom * ty;
  }

  std::uint64_t seed_;
};

// The tile of a cell by its height: water, sand, grass, forest floor, rock, snow.
std::uint16_t tile_for(int height) {
  if (height <= Terrain::kWaterLine) return 0x00A8;
  if (height < -4) return 0x0016;
  if (height < 8) return 0x0003;
  if (height < 30) return 0x00C4;
  if (height < 70) return 0x00DC;
  return 0x011A;
}

constexpr std::size_t kCellsPerSide = 8;

// Block n of the map: a random 4-byte header, then its 64 cells, row by row.
void draw_block(const Terrain& terrain, Random& random, std::uint32_t n, std::uint8_t* block) {
  random.fill(block, 4);
  const std::uint32_t x0 = n / 512 * kCellsPerSide;
  const std::uint32_t y0 = n % 512 * kCellsPerSide;
  for (std::size_t c = 0; c < kCellsPerSide * kCellsPerSide; ++c) {
    const int h = terrain.height(x0 + static_cast<std::uint32_t>(c % kCellsPerSide),
                                 y0 + static_cast<std::uint32_t>(c / kCellsPerSide));
    std::uint8_t* cell = block + 4 + 3 * c;
    const std::uint16_t tile = tile_for(h);
    cell[0] = static_cast<std::uint8_t>(tile);
    cell[1] = static_cast<std::uint8_t>(tile >> 8);
    cell[2] = static_cast<std::uint8_t>(static_cast<std::int8_t>(h));
  }
}

// A world builder's edit of a block: a few cells raised or dug out and given another tile.
void edit_block(Random& random, std::uint8_t* block) {
  const std::uint32_t cells = 1 + random.below(8);
  for (std::uint32_t i = 0; i < cells; ++i) {
    std::uint8_t* cell =
        block + 4 + static_cast<size_t>(3 * random.below(kCellsPerSide * kCellsPerSide));
    const int delta = static_cast<int>(3 + random.below(10)) * (random.below(2) == 0 ? 1 : -1);
    const int height = std::clamp(static_cast<std::int8_t>(cell[2]) + delta, -127, 127);
    cell[2] = static_cast<std::uint8_t>(static_cast<std::int8_t>(height));
    cell[0] ^= static_cast<std::uint8_t>(1 + random.below(255));  // never the same tile
  }
}

void write_map(Random& random, SampleSummary& summary, const std::string& dir, std::uint32_t blocks,
               std::uint32_t changes, common::FileCommit& commit) {
  std::vector<std::uint32_t> changed = pick_clustered(random, blocks, changes);
  std::sort(changed.begin(), changed.end());
  const Terrain terrain(random.next());
  common::OutputFile base(dir + "/base/" + client_name(&RunRequest::base_map), 1 << 20);
  common::OutputFile patched(dir + "/patched/" + client_name(&RunRequest::patched_map), 1 << 20);
  Buffer chunk(std::size_t{patch::kMapChunkBlocks} * patch::kMapBlockSize);
  auto next_change = changed.begin();
  for (std::uint32_t first = 0; first < blocks; first += patch::kMapChunkBlocks) {
    const std::uint32_t count = std::min(patch::kMapChunkBlocks, blocks - first);
    auto bytes = std::span(chunk).first(std::size_t{count} * patch::kMapBlockSize);
    for (std::uint32_t i = 0; i < count; ++i)
      draw_block(terrain, random, first + i, bytes.data() + i * patch::kMapBlockSize);
    base.write(bytes);
    for (; next_change != changed.end() && *next_change < first + count; ++next_change) {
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

void write_settings(const std::string& dir, common::FileCommit& commit) {
  namespace key = settings::key;
  const std::string path = dir + "/" + std::string(settings::kSettingsFileName);
  // A file of the world: the copy's folder, then the client's name for the role's file.
  const auto in_copy = [](std::string_view copy, std::string RunRequest::*role) {
    return std::string(copy) + client_name(role);
  };
  const std::pair<std::string_view, std::string> values[] = {
      {key::kShardname, "Sample"},
      {key::kIP, "127.0.0.1:2593"},
      {key::kVersion, "1"},
      {key::kPatchStatics, "1"},
      {key::kPatchMap, "1"},
      {key::kPatchMulti, "1"},
      {key::kPatchVerdata, "1"},
      {key::kOStaidx, in_copy("base/", &RunRequest::base_staidx)},
      {key::kOStatics, in_copy("base/", &RunRequest::base_statics)},
      {key::kPStaidx, in_copy("patched/", &RunRequest::patched_staidx)},
      {key::kPStatics, in_copy("patched/", &RunRequest::patched_statics)},
      {key::kOMap, in_copy("base/", &RunRequest::base_map)},
      {key::kPMap, in_copy("patched/", &RunRequest::patched_map)},
      {key::kOMultiIdx, in_copy("base/", &RunRequest::base_multi_idx)},
      {key::kOMulti, in_copy("base/", &RunRequest::base_multi)},
      {key::kPMultiIdx, in_copy("patched/", &RunRequest::patched_multi_idx)},
      {key::kPMulti, in_copy("patched/", &RunRequest::patched_multi)},
      {key::kOVerdata, in_copy("base/", &RunRequest::base_verdata)},
      {key::kPVerdata, in_copy("patched/", &RunRequest::patched_verdata)},
      {key::kAutoUpdate, "1"},
      {key::kAutoUpdateInfo, "https://example.org/patches/Sample.inf"},
      {key::kAutoUpdateData, "https://example.org/patches/Sample-1.zip"},
      {key::kLVersion, "1"},
      {key::kAutoUpdateBase, "1"},
      {key::kAutoUpdateBaseData, "https://example.org/patches/Sample-base.zip"},
      {key::kBaseLVersion, "1"},
  };
  // The whole file at once, as a fresh file takes the keys one by one, with LF line ends.
  std::string text;
  for (const auto& [k, v] : values)
    text = settings::ini_assign(text, settings::kSection, k, v, "\n");
  commit.stage_text(path, text);
}

}  // namespace

std::vector<std::uint32_t> block_order(BlockLayout layout, std::uint32_t block_count,
                                       std::uint64_t seed) {
  std::vector<std::uint32_t> order(block_count);
  std::iota(order.begin(), order.end(), 0u);
  switch (layout) {
    case BlockLayout::Ascending:
      break;
    case BlockLayout::RowMajor: {
      constexpr std::uint32_t kRows = 512;
      const std::uint32_t columns = (block_count + kRows - 1) / kRows;
      order.clear();
      for (std::uint32_t y = 0; y < kRows; ++y) {
        for (std::uint32_t x = 0; x < columns; ++x) {
          const std::uint64_t n = std::uint64_t{x} * kRows + y;
          if (n < block_count) order.push_back(static_cast<std::uint32_t>(n));
        }
      }
      break;
    }
    case BlockLayout::Descending:
      std::reverse(order.begin(), order.end());
      break;
    case BlockLayout::Shuffled: {
      // Its own stream, so that the world's content does not depend on the layout.
      Random random(seed ^ 0x6C61796F7574ull);
      for (std::uint32_t i = block_count; i > 1; --i)
        std::swap(order[i - 1], order[random.below(i)]);
      break;
    }
  }
  return order;
}

std::map<std::string, BlockLayout> layout_names() {
  return {{"ascending", BlockLayout::Ascending},
          {"rowmajor", BlockLayout::RowMajor},
          {"descending", BlockLayout::Descending},
          {"shuffled", BlockLayout::Shuffled}};
}

std::vector<std::string> sample_world_files() {
  std::vector<std::string> files{std::string(settings::kSettingsFileName)};
  for (const char* copy : {"base/", "patched/"}) {
    for (std::string RunRequest::*role :
         {&RunRequest::base_map, &RunRequest::base_staidx, &RunRequest::base_statics,
          &RunRequest::base_multi_idx, &RunRequest::base_multi, &RunRequest::base_verdata}) {
      files.push_back(std::string(copy) + client_name(role));
    }
  }
  return files;
}

std::optional<std::string> occupied_by(const std::string& dir) {
  for (const std::string& name : sample_world_files()) {
    std::error_code ec;
    const std::string path = std::string(dir).append("/").append(name);
    if (std::filesystem::symlink_status(common::native_path(path), ec).type() !=
        std::filesystem::file_type::not_found) {
      return name;
    }
  }
  return std::nullopt;
}

std::string occupied_message(const std::string& dir, const std::string& name) {
  return dir + " already holds " + name + "; choose a new or empty folder";
}

std::optional<std::string> sample_problem(const std::string& dir, const SampleOptions& options) {
  if (options.verdata_entries > kMostVerdataEntries) {
    return "--verdata-entries " + std::to_string(options.verdata_entries) + " is more than the " +
           std::to_string(kMostVerdataEntries) + " entries that a sample verdata file may hold";
  }
  for (const char* copy : {"/base", "/patched"}) {
    const std::string folder = dir + copy;
    if (common::path_kind(folder) == common::PathKind::Link) {
      return folder +
             " is a link, and sample writes nothing through a link; remove it or choose a new or "
             "empty folder";
    }
  }
  return std::nullopt;
}

SampleSummary write_sample_world(const std::string& dir, const SampleOptions& options) {
  if (auto problem = sample_problem(dir, options)) throw common::FileError(*problem);
  if (!options.force) {
    if (auto name = occupied_by(dir)) throw common::FileError(occupied_message(dir, *name));
  }
  std::error_code ec;
  std::filesystem::create_directories(common::native_path(dir + "/base"), ec);
  if (!ec) std::filesystem::create_directories(common::native_path(dir + "/patched"), ec);
  if (ec) throw common::FileError("Cannot create file " + dir + "/base");

  // The world's three folders held, and its files replaced as one change: a kill leaves the
  // earlier world or this one, and what a killed writer staged goes with the next one's locks.
  const common::FolderLock world_lock(dir);
  const common::FolderLock base_lock(dir + "/base");
  const common::FolderLock patched_lock(dir + "/patched");
  common::remove_stale_temp_files(dir + "/base");
  common::remove_stale_temp_files(dir + "/patched");
  common::FileCommit commit(dir, "sample");

  SampleSummary summary;
  Random random(options.seed);
  // A small world is short: the generators walk every block number and read past its end.
  const std::uint32_t blocks = options.small ? 4096 : common::kBlockCount;
  const std::vector<std::uint32_t> order = block_order(options.layout, blocks, options.seed);
  write_map(random, summary, dir, blocks, options.changes, commit);
  write_indexed_pair(random, summary, dir, client_name(&RunRequest::base_staidx),
                     client_name(&RunRequest::base_statics), blocks, 70, 7, 24, options.changes,
                     order, commit);
  write_indexed_pair(random, summary, dir, client_name(&RunRequest::base_multi_idx),
                     client_name(&RunRequest::base_multi), blocks, 25, 12, 10, options.changes,
                     order, commit);
  write_verdata(random, summary, dir,
                options.small ? std::min(options.verdata_entries, 200u) : options.verdata_entries,
                options.changes, commit);
  write_settings(dir, commit);
  commit.commit();
  return summary;
}

}  // namespace tavrinel::sample
