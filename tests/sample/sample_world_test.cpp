/*
 * Checks generated sample worlds by writing them into temporary folders and reading the raw bytes
 * back. Each test fills a SampleOptions, calls write_sample_world, then examines the base and
 * patched folders it produced. Index files are decoded as 12-byte records whose offset and length
 * select a slice of the matching data file; map files are treated as fixed 196-byte blocks. The
 * layout test decodes through blocks_of, so it can compare block contents apart from where they
 * are stored.
 */
#include "sample/sample_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "common/le32.h"
#include "settings/ini_file.h"
#include "support/temp_dir.h"

namespace tavrinel::sample {
namespace {

using test::read_bytes;
using test::TempDir;

const char* kFiles[] = {"map0.mul",  "staidx0.mul", "statics0.mul",
                        "multi.idx", "multi.mul",   "verdata.mul"};

TEST(SampleWorld, TheSameSeedGivesTheSameWorldAndAnotherSeedAnother) {
  TempDir dir;
  SampleOptions options{.seed = 5, .changes = 40, .verdata_entries = 100, .small = true};
  write_sample_world(dir.file("a"), options);
  write_sample_world(dir.file("b"), options);
  // Only the seed changes between b and c, so any difference in c comes from the seed alone.
  options.seed = 6;
  write_sample_world(dir.file("c"), options);
  for (const char* name : kFiles) {
    SCOPED_TRACE(name);
    for (const char* side : {"/base/", "/patched/"}) {
      auto a = read_bytes(dir.file("a") + side + name);
      EXPECT_EQ(a, read_bytes(dir.file("b") + side + name));
      EXPECT_NE(a, read_bytes(dir.file("c") + side + name));
    }
    // The patched side must differ from the base in all six files, so a file copied over unchanged
    // fails here.
    EXPECT_NE(read_bytes(dir.file("a/base/") + name), read_bytes(dir.file("a/patched/") + name));
  }
}

TEST(SampleWorld, WritesWellFormedFilesAndASettingsFileNamingThem) {
  TempDir dir;
  write_sample_world(dir.file("w"),
                     {.seed = 1, .changes = 30, .verdata_entries = 50, .small = true});
  auto map = read_bytes(dir.file("w/base/map0.mul"));
  EXPECT_EQ(map.size(), 4096u * 196u);
  auto index = read_bytes(dir.file("w/patched/staidx0.mul"));
  auto data = read_bytes(dir.file("w/patched/statics0.mul"));
  // Fatal on purpose: the loop below reads eight bytes from each of 4096 records and relies on
  // this size.
  ASSERT_EQ(index.size(), 4096u * 12u);
  for (std::size_t n = 0; n < 4096; ++n) {
    auto lookup = static_cast<std::int32_t>(common::read_le32(index.data() + 12 * n));
    auto length = static_cast<std::int32_t>(common::read_le32(index.data() + 12 * n + 4));
    // An offset of -1 marks a block without data, so its length is not examined.
    if (lookup == -1) continue;
    ASSERT_EQ(length % 7, 0) << "statics blocks are 7-byte records";
    ASSERT_LE(std::size_t(lookup) + std::size_t(length), data.size());
  }
  auto verdata = read_bytes(dir.file("w/base/verdata.mul"));
  EXPECT_EQ(common::read_le32(verdata.data()), 50u);

  settings::IniFile ini(dir.file("w/tavrinel.ini"));
  // The fallback is false, so a missing key fails just as a disabled one does.
  for (const char* key : {"PatchStatics", "PatchMap", "PatchMulti", "PatchVerdata"}) {
    EXPECT_TRUE(ini.read_bool("Custom", key, false)) << key;
  }
  EXPECT_EQ(ini.read_string("Custom", "OMap", ""), "base/map0.mul");
  EXPECT_EQ(ini.read_string("Custom", "PVerdata", ""), "patched/verdata.mul");
  EXPECT_EQ(ini.read_string("Custom", "Shardname", ""), "Sample");
}

// Every block's bytes, in block order, as the index finds them in the data file.
std::vector<std::vector<std::uint8_t>> blocks_of(const std::string& index_path,
                                                 const std::string& data_path,
                                                 std::vector<std::int64_t>& lookups) {
  auto index = read_bytes(index_path);
  auto data = read_bytes(data_path);
  std::vector<std::vector<std::uint8_t>> blocks;
  // A trailing partial record is ignored: 30 bytes yield two entries, at 0 and 12.
  for (std::size_t at = 0; at + 12 <= index.size(); at += 12) {
    auto lookup = static_cast<std::int32_t>(common::read_le32(index.data() + at));
    auto length = static_cast<std::int32_t>(common::read_le32(index.data() + at + 4));
    // Recorded before the -1 test, so lookups gets one element per index entry and stays parallel
    // to the returned blocks. Elements are appended, so the caller passes an empty vector.
    lookups.push_back(lookup);
    if (lookup == -1) {
      // An empty placeholder keeps each later block at its own block number.
      blocks.emplace_back();
      continue;
    }
    EXPECT_LE(std::size_t(lookup) + std::size_t(length), data.size());
    blocks.emplace_back(data.begin() + lookup, data.begin() + lookup + length);
  }
  return blocks;
}

TEST(SampleWorld, LayoutsHoldTheSameBlocksInTheirOwnOrder) {
  TempDir dir;
  SampleOptions options{.seed = 3, .changes = 60, .verdata_entries = 20, .small = true};
  write_sample_world(dir.file("ascending"), options);
  struct Layout {
    const char* name;
    BlockLayout layout;
  };
  for (const Layout& l :
       {Layout{"rowmajor", BlockLayout::RowMajor}, Layout{"descending", BlockLayout::Descending},
        Layout{"shuffled", BlockLayout::Shuffled}}) {
    SCOPED_TRACE(l.name);
    options.layout = l.layout;
    write_sample_world(dir.file(l.name), options);
    // The layout affects only indexed files; the map has no index, so its bytes must stay
    // identical.
    EXPECT_EQ(read_bytes(dir.file(l.name) + "/base/map0.mul"),
              read_bytes(dir.file("ascending/base/map0.mul")));
    for (const char* side : {"/base/", "/patched/"}) {
      for (auto [index, data] :
           {std::pair{"staidx0.mul", "statics0.mul"}, std::pair{"multi.idx", "multi.mul"}}) {
        std::vector<std::int64_t> lookups, ascending_lookups;
        auto blocks =
            blocks_of(dir.file(l.name) + side + index, dir.file(l.name) + side + data, lookups);
        auto expected = blocks_of(dir.file("ascending") + side + index,
                                  dir.file("ascending") + side + data, ascending_lookups);
        EXPECT_EQ(blocks, expected) << side << index;
        // Equal blocks with unequal offsets show that the data really moved and the index followed
        // it.
        EXPECT_NE(lookups, ascending_lookups) << side << index;
      }
    }
  }
  // 1536 blocks make three columns of 512, so the first row is 0, 512, 1024 and the second starts
  // at 1.
  const std::vector<std::uint32_t> row_major = block_order(BlockLayout::RowMajor, 1536, 1);
  EXPECT_EQ(std::vector<std::uint32_t>(row_major.begin(), row_major.begin() + 4),
            (std::vector<std::uint32_t>{0, 512, 1024, 1}))
      << "row by row of a grid whose columns are 512 blocks long";
  std::vector<std::uint32_t> shuffled = block_order(BlockLayout::Shuffled, 1536, 1);
  // Sorting removes the shuffle; equality with the ascending order then proves that no block is
  // lost or repeated.
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, block_order(BlockLayout::Ascending, 1536, 1));
}

TEST(SampleWorld, TheMapIsSmoothTerrainAndItsChangesGatherInAFewRegions) {
  TempDir dir;
  write_sample_world(dir.file("w"),
                     {.seed = 3, .changes = 200, .verdata_entries = 50, .small = true});
  const auto base = read_bytes(dir.file("w/base/map0.mul"));
  const auto patched = read_bytes(dir.file("w/patched/map0.mul"));
  auto height = [](const std::vector<std::uint8_t>& map, std::size_t block, std::size_t cell) {
    // A block is a 4-byte header and 64 cells of 3 bytes, the last being a signed height. Block 1,
    // cell 2 reads byte 196 + 4 + 6 + 2 = 208; a stored 246 means -10.
    return static_cast<int>(static_cast<std::int8_t>(map[block * 196 + 4 + cell * 3 + 2]));
  };
  // Neighbouring cells differ by a few height units; the sea lies flat at its water line.
  int lowest = 127, highest = -128, steepest = 0;
  for (std::size_t block = 0; block < 4096; ++block) {
    for (std::size_t cell = 0; cell < 64; ++cell) {
      lowest = std::min(lowest, height(base, block, cell));
      highest = std::max(highest, height(base, block, cell));
      // Cells run in rows of eight. Cell 7 ends a row and cell 8 starts the next, so that pair is
      // not adjacent; slopes across rows and block borders are not measured.
      if (cell % 8 != 7)
        steepest =
            std::max(steepest, std::abs(height(base, block, cell) - height(base, block, cell + 1)));
    }
  }
  EXPECT_EQ(lowest, -10);
  EXPECT_GT(highest, 20);
  EXPECT_LE(steepest, 8);

  // Almost every changed block has another changed block within three blocks on the grid.
  std::vector<std::uint32_t> changed;
  for (std::uint32_t block = 0; block < 4096; ++block) {
    if (!std::equal(base.begin() + block * 196, base.begin() + block * 196 + 196,
                    patched.begin() + block * 196)) {
      changed.push_back(block);
    }
  }
  // Exactly 200 differing blocks means that each requested change landed on a block of its own and
  // altered it.
  ASSERT_EQ(changed.size(), 200u);
  std::size_t near = 0;
  for (std::uint32_t a : changed) {
    for (std::uint32_t b : changed) {
      // Block numbers run down columns of 512, so block 513 is column 1, row 1. The casts come
      // before the subtraction because unsigned differences would wrap instead of going negative.
      const int dx = int(a / 512) - int(b / 512), dy = int(a % 512) - int(b % 512);
      if (a != b && std::abs(dx) <= 3 && std::abs(dy) <= 3) {
        ++near;
        // Stops at the first neighbour, so a block counts once and near cannot exceed 200; the
        // bound below allows ten isolated blocks.
        break;
      }
    }
  }
  EXPECT_GE(near, 190u);
}

}  // namespace
}  // namespace tavrinel::sample
