/*
 * Tests the map patch from its parts up to whole runs. The comparison is fed byte vectors in
 * memory and its records are collected in a sink, from which block numbers and bytes are read
 * back. The choice of a read size and the reading in chunks are tested apart from it. The tests of
 * whole runs write a base and a patched map to a temporary directory, run the generator, and then
 * look at the patch file, the sum in the descriptor, the log and the gauge, so the maps must be in
 * place before the run starts.
 */
#include "patch/map_patch.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/byte_sum.h"
#include "common/index_entry.h"
#include "common/le32.h"
#include "patch/client_files.h"
#include "support/run_fixture.h"
#include "support/vector_sink.h"

namespace tavrinel::patch {
namespace {

using Map = std::vector<std::uint8_t>;
// 393,216 blocks of 196 bytes make 77,070,336 bytes; a run ignores whatever follows them.
constexpr std::size_t kFullMap = std::size_t{common::kBlockCount} * kMapBlockSize;

using test::VectorSink;

Map pattern_map(std::size_t bytes) {
  Map m(bytes);
  // The term i / 196 adds the block number, so a byte differs from the same place one block on by
  // 7 * 196 + 1 = 1373, or 93 modulo 256. As 93 is odd, blocks less than 256 apart are never
  // equal, and a record holding the wrong neighbour's bytes is noticed.
  for (std::size_t i = 0; i < bytes; ++i) m[i] = static_cast<std::uint8_t>(i * 7 + i / 196);
  return m;
}

std::uint32_t block_number_at(const std::vector<std::uint8_t>& patch, std::size_t record) {
  // A record is the block number in four little-endian bytes followed by the 196 bytes of the
  // block, 200 in all. The caller must make sure that the record exists, since nothing is checked
  // here.
  return common::read_le32(patch.data() + record * kMapRecordSize);
}

const std::string kMapBanner = "------------------   MAP   ------------------";

// A generator run with PatchMap as its switch and two map files as its inputs. Call maps() before
// run(), and patch() and sum() only after it, as they read what the run left on disk.
struct MapRun : test::GeneratorRun {
  MapRun()
      : GeneratorRun("PatchMap", {{&RunRequest::base_map, "base.mul"},
                                  {&RunRequest::patched_map, "patched.mul"}}) {}
  void maps(const Map& base, const Map& patched) {
    test::write_file(dir.file("base.mul"), base);
    test::write_file(dir.file("patched.mul"), patched);
  }
  std::vector<std::uint8_t> patch() { return test::read_bytes(dir.file("shard_map0.pch")); }
  std::string sum() const { return descriptor("PSMap"); }
};

TEST(CompareMapBlocks, WritesEachDifferingBlockAfterItsNumber) {
  Map base = pattern_map(4 * kMapBlockSize);
  Map patched = base;
  // XOR with a value other than zero changes the byte whatever it was. The second change hits byte
  // 195, the last of its block, so a comparison that stops short would miss it.
  patched[1 * kMapBlockSize + 5] ^= 0xFF;
  patched[3 * kMapBlockSize + 195] ^= 0x01;
  VectorSink sink;
  MapTotals totals;
  // 0x120 is the number of the first block passed in, so the changed blocks 1 and 3 must come out
  // as 0x121 and 0x123.
  compare_map_blocks(base, patched, 0x120, sink, totals);
  ASSERT_EQ(sink.bytes.size(), 2 * kMapRecordSize);
  EXPECT_EQ(block_number_at(sink.bytes, 0), 0x121u);
  EXPECT_EQ(block_number_at(sink.bytes, 1), 0x123u);
  EXPECT_TRUE(std::equal(sink.bytes.begin() + 4, sink.bytes.begin() + 200,
                         patched.begin() + kMapBlockSize));
  EXPECT_EQ(totals.patch_blocks, 2u);
  // The sum covers all of the patched map, including the blocks that did not change and got no
  // record.
  EXPECT_EQ(totals.byte_sum, common::add_byte_sum(0, patched));
}

TEST(CompareMapBlocks, BlocksMissingFromEitherSide) {
  Map patched = pattern_map(3 * kMapBlockSize + 100);               // block 3 is not whole
  // The 10 bytes that the base has of block 1 equal the patched ones, yet the block is written: a
  // block counts as unchanged only against a whole base block. The patched map's own partial block
  // 3 gets no record, but its 100 bytes are summed.
  Map base(patched.begin(), patched.begin() + kMapBlockSize + 10);  // block 1 is not whole
  VectorSink sink;
  MapTotals totals;
  compare_map_blocks(base, patched, 0, sink, totals);
  ASSERT_EQ(sink.bytes.size(), 2 * kMapRecordSize) << "blocks 1 and 2 lack a whole base block";
  EXPECT_EQ(block_number_at(sink.bytes, 0), 1u);
  EXPECT_EQ(block_number_at(sink.bytes, 1), 2u);
  EXPECT_EQ(totals.byte_sum, common::add_byte_sum(0, patched)) << "every byte read is summed";
}

// Blocks are compared many at once first: changes at either edge of such a group, next to each
// other, and a base that ends inside a group are each found, in block order.
TEST(CompareMapBlocks, ChangesAnywhereAmongManyBlocksAreEachWritten) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> changed;
    std::size_t base_blocks;
    std::vector<std::uint32_t> expected;
  };
  // The first case puts changes on both sides of the multiples of 16, at 15 and 16 and at 31 and
  // 32, and in the first and last of the 50 blocks. In the third the base stops after block 19,
  // between 16 and 32, so every block from 20 on is written besides the changed block 3.
  const Case cases[] = {
      {"group edges", {0, 15, 16, 31, 32, 49}, 50, {0, 15, 16, 31, 32, 49}},
      {"none", {}, 50, {}},
      {"base ends in a group", {3}, 20, {3,  20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                         30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
                                         41, 42, 43, 44, 45, 46, 47, 48, 49}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Map patched = pattern_map(50 * kMapBlockSize);
    // The base is copied before the changes are made, so they end up in the patched map alone.
    Map base(patched.begin(), patched.begin() + static_cast<long>(c.base_blocks * kMapBlockSize));
    // The changed byte moves with the block number: byte 15 in block 15, byte 49 in block 49. The
    // changes thus do not all sit at the same place in a block.
    for (std::uint32_t b : c.changed) patched[b * kMapBlockSize + b % kMapBlockSize] ^= 0x80;
    VectorSink sink;
    MapTotals totals;
    compare_map_blocks(base, patched, 7, sink, totals);
    std::vector<std::uint32_t> written;
    for (std::size_t r = 0; r < sink.bytes.size() / kMapRecordSize; ++r) {
      // Takes off the first block number, 7, that was passed to the comparison, so the list can be
      // compared with plain block indexes.
      written.push_back(block_number_at(sink.bytes, r) - 7);
    }
    EXPECT_EQ(written, c.expected);
    EXPECT_EQ(totals.patch_blocks, c.expected.size());
  }
}

TEST(MapPatch, IdenticalMapsGiveAnEmptyPatchAndTheWrappedSumOfTheFirst393216Blocks) {
  MapRun run;
  // Both maps are one block longer than a full map. Had that block been summed too, the total
  // would be off from the expected one.
  Map base(kFullMap + kMapBlockSize, 0xFF);
  Map patched = base;
  patched[kFullMap + 3] = 0x00;  // beyond the last block: ignored
  run.maps(base, patched);
  run.run();
  EXPECT_TRUE(run.patch().empty());
  // 255 * 393,216 * 196 = 19,652,935,680, which is 2,473,066,496 modulo 2^32.
  EXPECT_EQ(run.sum(), "2473066496");
  EXPECT_EQ(settings::IniFile(run.dir.file("shard.ini")).read_string("Custom", "PatchMap", ""),
            "1");
  const std::vector<std::string> expected_tail = {"------------------   MAP   ------------------",
                                                  " MapPatchBlocks : 0", " MapPatchSize : 0"};
  // The three lines must follow one another directly, but may stand anywhere in the log, since
  // other lines come before and after them.
  EXPECT_TRUE(std::search(run.observer.log.begin(), run.observer.log.end(), expected_tail.begin(),
                          expected_tail.end()) != run.observer.log.end());
}

TEST(MapPatch, ChangedBlocksBecomeRecordsInBlockOrder) {
  MapRun run;
  Map base = pattern_map(kFullMap);
  Map patched = base;
  patched[0x123 * kMapBlockSize + 17] ^= 0x40;
  // The last byte of a full map belongs to block 393,215, or 0x5FFFF, which stands in the record
  // as FF FF 05 00.
  patched[kFullMap - 1] ^= 0x01;
  run.maps(base, patched);
  run.run();
  auto patch = run.patch();
  ASSERT_EQ(patch.size(), 2 * kMapRecordSize);
  EXPECT_EQ((std::vector<std::uint8_t>(patch.begin(), patch.begin() + 4)),
            (std::vector<std::uint8_t>{0x23, 0x01, 0x00, 0x00}));
  EXPECT_TRUE(
      std::equal(patch.begin() + 4, patch.begin() + 200, patched.begin() + 0x123 * kMapBlockSize));
  EXPECT_EQ((std::vector<std::uint8_t>(patch.begin() + 200, patch.begin() + 204)),
            (std::vector<std::uint8_t>{0xFF, 0xFF, 0x05, 0x00}));
  EXPECT_EQ(run.sum(), std::to_string(common::add_byte_sum(0, patched)));
  // The logged size counts block bytes only, 2 * 196 = 392, while the patch file has 400 bytes
  // with the two block numbers.
  EXPECT_EQ(run.lines_after(kMapBanner),
            (std::vector<std::string>{" MapPatchBlocks : 2", " MapPatchSize : 392"}));
  EXPECT_EQ(run.observer.gauge, 0x60000) << "the gauge ends full after the map";
}

TEST(MapPatch, ShortMapsAreNamedInTheLogAndNoUnreadByteIsUsed) {
  MapRun run;
  // Patched has 12 whole blocks and 50 bytes, the base 10 blocks. Blocks 10 and 11 become records;
  // block 12 is not whole, so the log names it as lacking, though its 50 bytes still enter the
  // sum.
  Map patched = pattern_map(12 * kMapBlockSize + 50);
  Map base(patched.begin(), patched.begin() + 10 * kMapBlockSize);
  run.maps(base, patched);
  run.run();
  auto patch = run.patch();
  ASSERT_EQ(patch.size(), 2 * kMapRecordSize);
  EXPECT_EQ(block_number_at(patch, 0), 10u);
  EXPECT_EQ(block_number_at(patch, 1), 11u);
  EXPECT_EQ(run.sum(), std::to_string(common::add_byte_sum(0, patched)));
  const auto& log = run.observer.log;
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "Base map " + run.dir.file("base.mul") +
                          " is short: it lacks block 10 and every block after it"),
            log.end());
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "Patched map " + run.dir.file("patched.mul") +
                          " is short: it lacks block 12 and every block after it"),
            log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), " MapPatchBlocks : 2"), log.end());
}

// Reads of any size fit the progress step; sizes between the powers of two take the one below.
TEST(MapReadBlocks, TheLargestPowerOfTwoThatFitsTheRead) {
  // 10 MiB would hold over 53,000 blocks but is held to 4096. 256 KiB holds 1337 whole blocks and
  // gives 1024, 128 KiB holds 668 and gives 512, and a single byte falls back to the least read.
  const std::pair<std::size_t, std::uint32_t> cases[] = {{std::size_t{10} << 20, 4096},
                                                         {4096 * 196, 4096},
                                                         {4096 * 196 - 1, 2048},
                                                         {256 << 10, 1024},
                                                         {128 << 10, 512},
                                                         {1, kMapLeastReadBlocks}};
  for (const auto& [bytes, blocks] : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(map_read_blocks(bytes), blocks);
  }
}

TEST(MapChunkReader, SmallChunksStandForEveryBlockAndHoldOnlyTheFilesBytes) {
  test::TempDir dir;
  const Map bytes = pattern_map(300 * kMapBlockSize + 10);
  test::write_file(dir.file("map.mul"), bytes);
  common::InputFile file(dir.file("map.mul"));
  // With 128 blocks to a chunk, the file's 300 blocks and 10 bytes end in the third chunk, which
  // holds 44 blocks and 10 bytes. The later chunks are empty but still report 128 blocks each, up
  // to 3072 chunks for the full map.
  MapChunkReader reader(file, 128);
  Map seen;
  std::uint32_t chunks = 0;
  std::uint32_t next_first = 0;
  while (reader.next()) {
    ASSERT_EQ(reader.first_block(), next_first);
    ASSERT_EQ(reader.blocks(), 128u);
    // Every chunk must start at an address divisible by 4096, the empty ones past the end of the
    // file included.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(reader.chunk().data()) % 4096, 0u);
    seen.insert(seen.end(), reader.chunk().begin(), reader.chunk().end());
    next_first += reader.blocks();
    ++chunks;
  }
  EXPECT_EQ(chunks, common::kBlockCount / 128);
  EXPECT_EQ(seen, bytes);
  EXPECT_EQ(reader.bytes_read(), bytes.size());
}

// The map is read in pieces smaller than the step in which the run reports: two maps that end in
// different pieces of one step are still named base first, as one read of the step named them.
TEST(MapPatch, MapsEndingInOneProgressStepAreNamedBaseFirst) {
  MapRun run;
  Map base = pattern_map(3000 * kMapBlockSize);
  // The patched map ends long before the base, yet the base must be named first. Blocks 500 to
  // 2999, which only the base has whole, give no record, so the changed block 7 is the only one in
  // the patch.
  Map patched(base.begin(), base.begin() + 500 * kMapBlockSize + 3);
  patched[7 * kMapBlockSize] ^= 0x10;
  run.maps(base, patched);
  run.run();
  auto patch = run.patch();
  ASSERT_EQ(patch.size(), kMapRecordSize);
  EXPECT_EQ(block_number_at(patch, 0), 7u);
  EXPECT_EQ(run.lines_after(kMapBanner),
            (std::vector<std::string>{"Base map " + run.dir.file("base.mul") +
                                          " is short: it lacks block 3000 and every block after it",
                                      "Patched map " + run.dir.file("patched.mul") +
                                          " is short: it lacks block 500 and every block after it",
                                      " MapPatchBlocks : 1", " MapPatchSize : 196"}));
  EXPECT_EQ(run.observer.gauge, 0x60000);
}

TEST(MapPatch, EmptyShardNameNamesThePatchFileAfterItsSuffixAlone) {
  MapRun run;
  run.set("Shardname", "");
  // Each map is one block, of ones in the base and twos in the patched map, so the patch holds
  // exactly one record.
  run.maps(Map(196, 1), Map(196, 2));
  run.run();
  EXPECT_EQ(test::read_bytes(run.dir.file("_map0.pch")).size(), kMapRecordSize);
  EXPECT_TRUE(test::exists(run.dir.file(".ini")));
}

}  // namespace
}  // namespace tavrinel::patch
