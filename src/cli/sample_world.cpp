/*
 * Writes a sample world to make patches from: a base and a patched version of a map, two index and
 * data pairs and a verdata file, plus the settings that point at them. Each generator builds
 * random content in memory, writes it under base, changes some picked blocks or entries and writes
 * the result under patched. One Random feeds the generators in turn, so the order of the calls and
 * of the draws decides what a seed produces. One Writer stores the data files and adds up their
 * count and bytes; the settings file is not counted.
 */
#include "cli/sample_world.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <vector>

#include "common/file.h"
#include "common/index_entry.h"
#include "common/le32.h"
#include "settings/ini_file.h"
#include "settings/settings_keys.h"

namespace tavrinel::cli {
namespace {

using Buffer = std::vector<std::uint8_t>;

constexpr std::size_t kMapBlock = 196;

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
  // Gives 0 to n - 1. n must not be 0, since it divides.
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
  void fill(std::uint8_t* p, std::size_t n) {
    // Eight bytes come from each draw, and each byte of the tail costs a draw of its own: 10 bytes
    // take 3 draws. Another split would shift every later number of the seed.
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
  // A partial shuffle: step i swaps a random one of the numbers not yet taken into place i. Since
  // i stays below count and count is at most n, below() gets at least 1.
  for (std::uint32_t i = 0; i < count; ++i) std::swap(all[i], all[i + random.below(n - i)]);
  all.resize(count);
  return all;
}

class Writer {
 public:
  explicit Writer(SampleSummary& summary) : summary_(summary) {}
  void write(const std::string& path, const Buffer& bytes) {
    common::OutputFile out(path, 1 << 20);
    out.write(bytes);
    out.close();
    // Counted after close(), which throws on failure, so the summary holds only files that took
    // their names.
    summary_.bytes_written += bytes.size();
    ++summary_.files;
  }

 private:
  SampleSummary& summary_;
};

// One block of an indexed file pair as the generator of the world sees it.
struct Block {
  Buffer data;
  // Kept apart from data.empty(): a block may have data of length zero, which lay_out() indexes
  // differently from a block without data.
  bool has_data = false;
  std::int32_t extra = 0;
};

// Lays the blocks out back to back in block order and returns the index and the data file.
std::pair<Buffer, Buffer> lay_out(const std::vector<Block>& blocks) {
  Buffer index(blocks.size() * common::kIndexEntrySize);
  std::size_t data_size = 0;
  for (const Block& b : blocks) data_size += b.data.size();
  Buffer data;
  data.reserve(data_size);
  for (std::size_t n = 0; n < blocks.size(); ++n) {
    const Block& b = blocks[n];
    // A block without data keeps -1 for lookup and length, while an empty one gets the current
    // offset and length 0. Blocks of 14 bytes, none and 7 bytes get the lookups 0, -1 and 14.
    common::IndexEntry e{-1, -1, b.extra};
    if (b.has_data) {
      e.lookup = static_cast<std::int32_t>(data.size());
      e.length = static_cast<std::int32_t>(b.data.size());
      data.insert(data.end(), b.data.begin(), b.data.end());
    }
    common::encode_index_entry(e, index.data() + n * common::kIndexEntrySize);
  }
  return {std::move(index), std::move(data)};
}

// Gives 1 to max_records whole records, never none: with records of 7 bytes and a maximum of 24, 7
// to 168 bytes.
Buffer random_records(Random& random, std::size_t record_size, std::uint32_t max_records) {
  Buffer b(record_size * (1 + random.below(max_records)));
  random.fill(b.data(), b.size());
  return b;
}

// The kinds of change that the index comparison tells apart, dealt out in turn.
void change_blocks(Random& random, std::vector<Block>& blocks, std::uint32_t changes,
                   std::size_t record_size, std::uint32_t max_records) {
  const auto n = static_cast<std::uint32_t>(blocks.size());
  std::uint32_t kind = 0;
  // pick() returns distinct numbers, so no block is changed twice, and a count above n means every
  // block. The kinds follow the counter: 8 changes deal out cases 0 to 5 and then 0 and 1 again.
  for (std::uint32_t b : pick(random, n, changes)) {
    Block& block = blocks[b];
    switch (kind++ % 6) {
      case 0:  // changed bytes, same length
        if (block.has_data && !block.data.empty()) {
          block.data[random.below(static_cast<std::uint32_t>(block.data.size()))] ^= 0x5A;
          break;
        }
        [[fallthrough]];
      case 1:  // added, or grown
        block.has_data = true;
        {
          Buffer more = random_records(random, record_size, max_records);
          block.data.insert(block.data.end(), more.begin(), more.end());
        }
        break;
      case 2:  // shrunk, or emptied to a zero-length block
        // Half the length, rounded down to whole records: 21 bytes of 7-byte records become 7, and
        // a single record becomes 0. has_data stays true, so the emptied block keeps a lookup.
        if (block.has_data) block.data.resize(block.data.size() / 2 / record_size * record_size);
        break;
      case 3:  // removed
        // Resets extra to 0 along with the data.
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

void write_indexed_pair(Random& random, Writer& writer, const std::string& dir,
                        const std::string& index_name, const std::string& data_name,
                        std::uint32_t blocks, std::uint32_t with_data_percent,
                        std::size_t record_size, std::uint32_t max_records, std::uint32_t changes) {
  std::vector<Block> base(blocks);
  for (Block& b : base) {
    if (random.below(100) < with_data_percent) {
      b.has_data = true;
      b.data = random_records(random, record_size, max_records);
    }
  }
  auto [base_index, base_data] = lay_out(base);
  writer.write(dir + "/base/" + index_name, base_index);
  writer.write(dir + "/base/" + data_name, base_data);
  // Changes the blocks in place, so the base pair must be laid out before this. What is not picked
  // stays identical in both versions apart from its offset.
  change_blocks(random, base, changes, record_size, max_records);
  auto [patched_index, patched_data] = lay_out(base);
  writer.write(dir + "/patched/" + index_name, patched_index);
  writer.write(dir + "/patched/" + data_name, patched_data);
}

struct VerdataEntry {
  std::uint32_t file_id = 0;
  std::uint32_t block_id = 0;
  std::uint32_t extra = 0;
  Buffer data;
};

Buffer lay_out_verdata(const std::vector<VerdataEntry>& entries) {
  // The file starts with a 4-byte count and 20 bytes per entry; the data follow in entry order.
  // Two entries with 10 and 5 bytes make a table of 44 bytes, lookups 44 and 54 and a file of 59
  // bytes.
  const std::size_t table = 4 + 20 * entries.size();
  Buffer file(table);
  common::write_le32(file.data(), static_cast<std::uint32_t>(entries.size()));
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const VerdataEntry& e = entries[k];
    // Computed anew for each entry, and used up before the insert below, because growing the
    // vector may move its memory.
    std::uint8_t* p = file.data() + 4 + 20 * k;
    common::write_le32(p, e.file_id);
    common::write_le32(p + 4, e.block_id);
    // The current end of the file is where this entry's data will land, so the insert must come
    // after this line.
    common::write_le32(p + 8, static_cast<std::uint32_t>(file.size()));
    common::write_le32(p + 12, static_cast<std::uint32_t>(e.data.size()));
    common::write_le32(p + 16, e.extra);
    file.insert(file.end(), e.data.begin(), e.data.end());
  }
  return file;
}

void write_verdata(Random& random, Writer& writer, const std::string& dir, std::uint32_t entries,
                   std::uint32_t changes) {
  std::vector<VerdataEntry> base(entries);
  for (std::uint32_t k = 0; k < entries; ++k) {
    base[k].file_id = random.below(32);
    base[k].block_id = k;
    base[k].extra = random.below(4);
    // About one entry in 64 is empty; the others hold 1 to 400 bytes.
    base[k].data.resize(random.below(64) == 0 ? 0 : 1 + random.below(400));
    random.fill(base[k].data.data(), base[k].data.size());
  }
  writer.write(dir + "/base/verdata.mul", lay_out_verdata(base));

  std::vector<VerdataEntry> patched = base;
  std::uint32_t kind = 0;
  // Only the original entries are picked, so those appended below are never changed themselves.
  for (std::uint32_t k : pick(random, entries, changes)) {
    VerdataEntry& e = patched[k];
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
        // The copy's block_id moves past the base range, which keeps it unique: with 200 entries,
        // a copy of block 7 becomes block 207. push_back may move the vector's memory, so e must
        // not be used after it.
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
    // Place i - 1 swaps with any place up to and including itself. The whole entry moves, so its
    // data stay with its ids.
    std::swap(patched[i - 1], patched[random.below(static_cast<std::uint32_t>(i))]);
  }
  writer.write(dir + "/patched/verdata.mul", lay_out_verdata(patched));
}

void write_map(Random& random, Writer& writer, const std::string& dir, std::uint32_t blocks,
               std::uint32_t changes) {
  Buffer map(std::size_t{blocks} * kMapBlock);
  random.fill(map.data(), map.size());
  writer.write(dir + "/base/map0.mul", map);
  for (std::uint32_t b : pick(random, blocks, changes)) {
    // Changes stay within the picked block and hit at most 8 of its bytes, so the map keeps its
    // size.
    std::uint8_t* block = map.data() + std::size_t{b} * kMapBlock;
    const std::uint32_t bytes = 1 + random.below(8);
    for (std::uint32_t i = 0; i < bytes; ++i) block[random.below(kMapBlock)] ^= 0xA5;
  }
  writer.write(dir + "/patched/map0.mul", map);
}

void write_settings(const std::string& dir) {
  namespace key = settings::key;
  const std::string path = dir + "/" + std::string(settings::kSettingsFileName);
  // Removed first, so that keys from an earlier file do not survive into the new one; a file that
  // does not exist is no error here. The data paths below are relative to dir.
  std::filesystem::remove(path);
  settings::IniFile ini(path);
  const std::pair<std::string_view, std::string_view> values[] = {
      {key::kShardname, "Sample"},
      {key::kIP, "127.0.0.1:2593"},
      {key::kVersion, "1"},
      {key::kPatchStatics, "1"},
      {key::kPatchMap, "1"},
      {key::kPatchMulti, "1"},
      {key::kPatchVerdata, "1"},
      {key::kOStaidx, "base/staidx0.mul"},
      {key::kOStatics, "base/statics0.mul"},
      {key::kPStaidx, "patched/staidx0.mul"},
      {key::kPStatics, "patched/statics0.mul"},
      {key::kOMap, "base/map0.mul"},
      {key::kPMap, "patched/map0.mul"},
      {key::kOMultiIdx, "base/multi.idx"},
      {key::kOMulti, "base/multi.mul"},
      {key::kPMultiIdx, "patched/multi.idx"},
      {key::kPMulti, "patched/multi.mul"},
      {key::kOVerdata, "base/verdata.mul"},
      {key::kPVerdata, "patched/verdata.mul"},
      {key::kAutoUpdate, "1"},
      {key::kAutoUpdateInfo, "https://example.org/patches/Sample.inf"},
      {key::kAutoUpdateData, "https://example.org/patches/Sample-1.zip"},
      {key::kLVersion, "1"},
  };
  for (const auto& [k, v] : values) ini.write_string(settings::kSection, k, v);
}

}  // namespace

SampleSummary write_sample_world(const std::string& dir, const SampleOptions& options) {
  std::error_code ec;
  std::filesystem::create_directories(dir + "/base", ec);
  std::filesystem::create_directories(dir + "/patched", ec);
  if (ec) throw common::FileError("Cannot create file " + dir + "/base");

  SampleSummary summary;
  Writer writer(summary);
  Random random(options.seed);
  // A small world is short: the generators walk every block number and read past its end.
  const std::uint32_t blocks = options.small ? 4096 : common::kBlockCount;
  write_map(random, writer, dir, blocks, options.changes);
  write_indexed_pair(random, writer, dir, "staidx0.mul", "statics0.mul", blocks, 70, 7, 24,
                     options.changes);
  write_indexed_pair(random, writer, dir, "multi.idx", "multi.mul", blocks, 25, 12, 10,
                     options.changes);
  // A small world caps the verdata entries at 200 but keeps a lower number that was asked for.
  write_verdata(random, writer, dir, options.small ? std::min(options.verdata_entries, 200u)
                                                   : options.verdata_entries,
                options.changes);
  write_settings(dir);
  return summary;
}

}  // namespace tavrinel::cli
