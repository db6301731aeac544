#include "patch/indexed_patch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/byte_sum.h"
#include "common/index_entry.h"
#include "common/le32.h"
#include "patch/block_reader.h"
#include "patch/patch_records.h"
#include "support/run_fixture.h"
#include "support/vector_sink.h"

namespace tavrinel::patch {
namespace {

using common::IndexEntry;
using Buf = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

constexpr std::size_t kFullIndex = std::size_t{common::kBlockCount} * common::kIndexEntrySize;

using test::VectorSink;

Buf index_image(const std::vector<IndexEntry>& entries) {
  Buf out(entries.size() * common::kIndexEntrySize);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    common::encode_index_entry(entries[i], out.data() + i * common::kIndexEntrySize);
  }
  return out;
}

Buf text(std::string_view s) { return Buf(s.begin(), s.end()); }

Buf records(const std::vector<patch::PatchIndexRecord>& rs) {
  Buf out;
  for (const auto& r : rs) out.insert(out.end(), r.begin(), r.end());
  return out;
}

struct Pass {
  VectorSink index;
  VectorSink data;
  IndexedPatchTotals totals;
  IndexedPatchIssues issues;
};

// One pass of the comparison over in-memory images, walking blocks block numbers.
Pass compare(const Buf& base_index, const Buf& base_data, const Buf& patched_index,
             const Buf& patched_data, std::uint32_t blocks, std::uint32_t first_block = 0) {
  Pass pass;
  MemoryBlockReader base_entries(base_index), patched_entries(patched_index);
  MemoryBlockReader base_reader(base_data);
  MemoryBlockReader patched_reader(patched_data);
  compare_index_entries(base_entries, patched_entries, first_block, blocks, base_reader,
                        patched_reader, pass.index, pass.data, pass.totals, pass.issues);
  return pass;
}

void expect_totals(const IndexedPatchTotals& t, std::vector<std::uint32_t> expected) {
  EXPECT_EQ((std::vector<std::uint32_t>{t.same_sized, t.different_sized, t.patch_blocks,
                                        t.patch_size, t.byte_sum}),
            expected)
      << "same-sized, different-sized, patch blocks, patch size, byte sum";
}

TEST(CompareIndexEntries, DecidesByLengthsAndDataBytesAlone) {
  struct Case {
    const char* name;
    std::vector<IndexEntry> base;
    Buf base_data;
    std::vector<IndexEntry> patched;
    Buf patched_data;
    std::vector<patch::PatchIndexRecord> records;
    Buf data;
    std::vector<std::uint32_t> totals;  // same, different, blocks, size, sum
  };
  const std::vector<Case> cases = {
      {"identical copies",
       {{0, 3, 1}, {-1, -1, 0}, {3, 2, 5}},
       text("abcde"),
       {{0, 3, 1}, {-1, -1, 0}, {3, 2, 5}},
       text("abcde"),
       {},
       {},
       {0, 0, 0, 0, 0}},
      {"a block that gains data",
       {{-1, -1, 0}},
       {},
       {{0, 3, 7}},
       text("abc"),
       {patch::change_record({0, 3, 7}, 0)},
       text("abc"),
       {0, 1, 1, 3, 'a' + 'b' + 'c'}},
      {"a block that loses data",
       {{-1, 0, 0}, {0, 3, 9}},
       text("abc"),
       {{-1, 0, 0}, {-1, 0, 4}},
       {},
       {patch::removal_record(1)},
       {},
       {0, 0, 0, 0, 0}},
      {"patched lookup -1 with two different lengths, base without data either",
       {{-1, 4, 0}},
       {},
       {{-1, -1, 0}},
       {},
       {patch::removal_record(0)},
       {},
       {0, 0, 0, 0, 0}},
      {"patched lookup -1 with equal lengths",
       {{0, 3, 0}, {-1, 2, 0}},
       text("abc"),
       {{-1, 3, 0}, {-1, 2, 0}},
       {},
       {},
       {},
       {0, 0, 0, 0, 0}},
      {"moved data", {{0, 3, 0}}, text("abc"), {{2, 3, 0}}, text("zzabc"), {}, {}, {0, 0, 0, 0, 0}},
      {"extra field alone changed",
       {{0, 3, 1}},
       text("abc"),
       {{0, 3, 2}},
       text("abc"),
       {},
       {},
       {0, 0, 0, 0, 0}},
      {"one differing byte sends the whole block",
       {{0, 4, 0}},
       text("abcd"),
       {{1, 4, 6}},
       text("-abXd"),
       {patch::change_record({1, 4, 6}, 0)},
       text("abXd"),
       {1, 0, 1, 4, 'a' + 'b' + 'X' + 'd'}},
      {"equal lengths of 0", {{0, 0, 0}}, {}, {{7, 0, 0}}, {}, {}, {}, {0, 0, 0, 0, 0}},
      {"a change to length 0",
       {{0, 3, 0}},
       text("abc"),
       {{3, 0, 9}},
       text("abc"),
       {patch::change_record({3, 0, 9}, 0)},
       {},
       {0, 1, 1, 0, 0}},
      {"01 02, 03, FF",
       {{0, 2, 0}, {-1, -1, 0}, {2, 1, 0}},
       Buf{1, 1, 3, 3},
       {{0, 2, 0}, {2, 1, 0}, {3, 1, 0}},
       Buf{1, 2, 3, 0xFF},
       {patch::change_record({0, 2, 0}, 0), patch::change_record({2, 1, 0}, 1),
        patch::change_record({3, 1, 0}, 2)},
       Buf{1, 2, 3, 0xFF},
       {2, 1, 3, 4, 261}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pass p = compare(index_image(c.base), c.base_data, index_image(c.patched), c.patched_data,
                     static_cast<std::uint32_t>(c.patched.size()));
    EXPECT_EQ(p.index.bytes, records(c.records));
    EXPECT_EQ(p.data.bytes, c.data);
    expect_totals(p.totals, c.totals);
    EXPECT_EQ(p.issues.unreadable_base + p.issues.unreadable_patched, 0u);
  }
}

TEST(CompareIndexEntries, RecordsCarryTheirBlockNumberAndTheRemovalRecordIsExact) {
  Pass p =
      compare(index_image({{0, 3, 0}}), text("abc"), index_image({{-1, 0, 0}}), {}, 1, 0x12345);
  EXPECT_EQ(p.index.bytes, (Buf{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x45,
                                0x23, 0x01, 0x00}));
}

TEST(CompareIndexEntries, EntriesThatTheIndexDoesNotHoldWholeHaveNoData) {
  // The base index ends within entry 1; the patched index ends after entry 0 and 4 bytes.
  Buf base_index = index_image({{0, 2, 0}, {2, 2, 0}});
  base_index.resize(12 + 5);
  Buf patched_index = index_image({{0, 2, 0}, {0, 2, 0}, {0, 2, 0}});
  Pass gained = compare(base_index, text("ab"), patched_index, text("ab"), 3);
  EXPECT_EQ(gained.index.bytes,
            records({patch::change_record({0, 2, 0}, 1), patch::change_record({0, 2, 0}, 2)}));
  expect_totals(gained.totals, {0, 2, 2, 4, 2 * ('a' + 'b')});

  Buf short_patched = index_image({{0, 2, 0}});
  short_patched.resize(12 + 4, 0);
  Pass lost = compare(index_image({{0, 2, 0}, {2, 2, 0}, {-1, -1, 0}}), text("abcd"), short_patched,
                      text("ab"), 3);
  EXPECT_EQ(lost.index.bytes, records({patch::removal_record(1)}))
      << "block 2 has no data on either side";
  EXPECT_TRUE(lost.data.bytes.empty());
}

TEST(CompareIndexEntries, PatchedDataOutsideItsFileGetsNoRecordAndLaterBlocksStayInStep) {
  const std::vector<IndexEntry> patched = {
      {2, 5, 0},           // reaches past the end of the 6 data bytes
      {-2, 3, 0},          // negative lookup
      {0, -3, 0},          // negative length, lengths differ
      {0x7FFFFFFF, 4, 0},  // far past the end
      {0, 6, 0},           // whole file: the one block that is written
      {6, 0, 0},           // empty block at the very end: nothing to read, still a change
  };
  Pass p = compare(index_image({{0, 4, 0}, {0, 3, 0}, {0, 2, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}}),
                   text("abcd"), index_image(patched), text("uvwxyz"), 6);
  EXPECT_EQ(p.index.bytes,
            records({patch::change_record({0, 6, 0}, 4), patch::change_record({6, 0, 0}, 5)}));
  EXPECT_EQ(p.data.bytes, text("uvwxyz"));
  EXPECT_EQ(p.issues.unreadable_patched, 4u);
  EXPECT_EQ(p.issues.unreadable_base, 0u);
  expect_totals(p.totals, {0, 2, 2, 6, 'u' + 'v' + 'w' + 'x' + 'y' + 'z'});
}

// A patched entry of length 0 has no data to read, wherever its lookup points: with a length
// that differs from the base's it is a change record without data, also at or far past the end
// of the patched data file, whether a chunk's data are compared in place or lie scattered.
TEST(CompareIndexEntries, AnEmptyPatchedBlockPastTheEndOfTheDataIsAChange) {
  Buf base_data(20'000);
  for (std::size_t i = 0; i < base_data.size(); ++i) base_data[i] = static_cast<std::uint8_t>(i);
  Buf patched_data = base_data;
  patched_data[19'995] ^= 0xFF;
  const std::vector<IndexEntry> base = {
      {0, 10, 0}, {19'990, 10, 0}, {0, 3, 0}, {-1, -1, 0}, {0, 5, 0}, {0, 0, 0}, {0, 4, 0},
  };
  const std::vector<IndexEntry> patched = {
      {0, 10, 0},          // same data
      {19'990, 10, 0},     // one byte changed, 20,000 bytes from block 0's data
      {20'000, 0, 7},      // empty, at the end of the patched data
      {20'001, 0, 8},      // empty, just past it
      {0x7FFFFFFF, 0, 9},  // empty, far past it
      {50'000, 0, 0},      // empty on both sides: equal
      {30'000, 4, 0},      // data past the end: no record
  };
  for (const IndexedPatchLimits limits : {IndexedPatchLimits{}, IndexedPatchLimits{4096, 1000}}) {
    SCOPED_TRACE(limits.window == 4096 ? "scattered" : "in place");
    Pass p;
    const Buf base_index = index_image(base);
    const Buf patched_index = index_image(patched);
    MemoryBlockReader base_entries(base_index), patched_entries(patched_index);
    MemoryBlockReader base_reader(base_data), patched_reader(patched_data);
    compare_index_entries(base_entries, patched_entries, 0, 7, base_reader, patched_reader, p.index,
                          p.data, p.totals, p.issues, {}, limits);
    EXPECT_EQ(p.index.bytes,
              records({patch::change_record(patched[1], 1), patch::change_record(patched[2], 2),
                       patch::change_record(patched[3], 3), patch::change_record(patched[4], 4)}));
    EXPECT_EQ(p.data.bytes, Buf(patched_data.begin() + 19'990, patched_data.end()));
    expect_totals(p.totals, {1, 3, 4, 10,
                             common::add_byte_sum(
                                 0, Buf(patched_data.begin() + 19'990, patched_data.end()))});
    EXPECT_EQ(p.issues.unreadable_patched, 1u);
    EXPECT_EQ(p.issues.unreadable_base, 0u);
  }
}

TEST(CompareIndexEntries, EqualLengthsWithAnUnreadableBaseBlockCountAsChanged) {
  const std::vector<IndexEntry> base = {{-1, 3, 0}, {2, 3, 0}, {-7, 3, 0}, {0, 3, 0}};
  const std::vector<IndexEntry> patched = {{0, 3, 0}, {0, 3, 0}, {0, 3, 0}, {0, 3, 0}};
  Pass p = compare(index_image(base), text("abc"), index_image(patched), text("abc"), 4);
  EXPECT_EQ(p.index.bytes,
            records({patch::change_record({0, 3, 0}, 0), patch::change_record({0, 3, 0}, 1),
                     patch::change_record({0, 3, 0}, 2)}))
      << "block 3 reads the same bytes on both sides";
  EXPECT_EQ(p.data.bytes, text("abcabcabc"));
  EXPECT_EQ(p.issues.unreadable_base, 3u);
  expect_totals(p.totals, {3, 0, 3, 9, 3 * ('a' + 'b' + 'c')});
}

// A memory image that counts the views taken of it and the bytes they hold, and keeps the
// largest length asked for in one view.
class CountingReader : public BlockReader {
 public:
  explicit CountingReader(const Buf& data) : inner_(data) {}
  std::uint64_t size() const override { return inner_.size(); }
  common::Bytes view(std::uint64_t offset, std::size_t length) override {
    ++reads;
    largest = std::max(largest, length);
    const common::Bytes got = inner_.view(offset, length);
    bytes += got.size();
    return got;
  }
  std::string name() const override { return "counted"; }
  std::size_t reads = 0;
  std::size_t bytes = 0;
  std::size_t largest = 0;

 private:
  MemoryBlockReader inner_;
};

TEST(ForEachInFileOrder, DeliversEveryRangeWholeInFewReads) {
  Buf image(10'000);
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
  const std::vector<ByteRange> ranges = {
      {0, 10},      // the first view takes in the ranges up to its largest size
      {5, 3},       // overlaps the one before
      {20, 0},      // empty: not visited
      {100, 2500},  // longer than the largest view
      {2700, 50},   // read with the end of the one before
      {7000, 10},   // past the merge gap: a read of its own
      {9990, 20},   // runs past the end of the data
  };
  CountingReader reader(image);
  std::vector<Buf> got(ranges.size());
  std::vector<std::size_t> short_at(ranges.size(), SIZE_MAX);
  for_each_in_file_order(
      reader, ranges.size(), [&](std::size_t k) { return ranges[k]; }, 1000,
      [&](std::size_t k, std::size_t at, common::Bytes piece) {
        ASSERT_EQ(at, got[k].size()) << "pieces come in order";
        if (piece.empty()) short_at[k] = at;
        got[k].insert(got[k].end(), piece.begin(), piece.end());
      });
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    SCOPED_TRACE(k);
    const std::size_t whole =
        std::min<std::size_t>(ranges[k].length, image.size() - ranges[k].offset);
    EXPECT_EQ(got[k], Buf(image.begin() + static_cast<long>(ranges[k].offset),
                          image.begin() + static_cast<long>(ranges[k].offset + whole)));
    EXPECT_EQ(short_at[k], k + 1 == ranges.size() ? std::size_t{10} : SIZE_MAX);
  }
  // 0..1000, 1000..2000, 2000..2750, 7000..7010, 9990..10000 (the next range lies beyond the
  // view's reach), and the empty view at the end.
  EXPECT_EQ(reader.reads, 6u);
  EXPECT_EQ(reader.bytes, 2750u + 20u);
}

// ---- The comparison whatever the layout of the data files ----

// What the comparison must give for one block, decided block by block from whole images.
Pass oracle(const Buf& base_index, const Buf& base_data, const Buf& patched_index,
            const Buf& patched_data, std::uint32_t blocks) {
  Pass pass;
  auto entry = [](const Buf& index, std::size_t i) {
    return (i + 1) * 12 <= index.size() ? common::decode_index_entry(index.data() + i * 12)
                                        : IndexEntry{};
  };
  auto bytes_of = [](const IndexEntry& e, const Buf& data) -> std::optional<Buf> {
    if (e.lookup < 0 || e.length < 0 || std::size_t(e.lookup) + std::size_t(e.length) > data.size())
      return std::nullopt;
    return Buf(data.begin() + e.lookup, data.begin() + e.lookup + e.length);
  };
  for (std::uint32_t b = 0; b < blocks; ++b) {
    const IndexEntry base = entry(base_index, b);
    const IndexEntry patched = entry(patched_index, b);
    const bool same = base.length == patched.length;
    if (!patched.has_data()) {
      if (!same) pass.index.write(patch::removal_record(b));
      continue;
    }
    if (same && patched.length == 0) continue;
    const auto patched_bytes = patched.length == 0 ? Buf{} : bytes_of(patched, patched_data);
    if (!patched_bytes) {
      ++pass.issues.unreadable_patched;
      continue;
    }
    if (same) {
      const auto base_bytes = base.has_data() ? bytes_of(base, base_data) : std::nullopt;
      if (!base_bytes) ++pass.issues.unreadable_base;
      if (base_bytes && *base_bytes == *patched_bytes) continue;
      ++pass.totals.same_sized;
    } else {
      ++pass.totals.different_sized;
    }
    ++pass.totals.patch_blocks;
    pass.totals.patch_size += static_cast<std::uint32_t>(patched.length);
    pass.index.write(patch::change_record(patched, b));
    pass.data.write(*patched_bytes);
    pass.totals.byte_sum = common::add_byte_sum(pass.totals.byte_sum, *patched_bytes);
  }
  return pass;
}

// The blocks of one small world, to be laid out in any order.
struct SmallWorld {
  static constexpr std::uint32_t kBlocks = 3000;
  std::vector<Buf> base, patched;  // empty optional: no data
  std::vector<bool> base_has, patched_has;
  std::vector<std::int32_t> patched_extra;

  SmallWorld()
      : base(kBlocks),
        patched(kBlocks),
        base_has(kBlocks),
        patched_has(kBlocks),
        patched_extra(kBlocks) {
    std::mt19937 random(5);
    for (std::uint32_t b = 0; b < kBlocks; ++b) {
      base_has[b] = random() % 10 != 0;
      // Mostly short blocks, some empty, a few longer than the test's window of 4,096 bytes.
      const std::size_t length = b % 97 == 0   ? 4096 + random() % 6000
                                 : b % 13 == 0 ? 0
                                               : random() % 300;
      base[b].resize(base_has[b] ? length : 0);
      for (auto& byte : base[b]) byte = static_cast<std::uint8_t>(random());
      patched[b] = base[b];
      patched_has[b] = base_has[b];
      switch (random() % 12) {
        case 0:  // one byte changed
          if (!patched[b].empty()) patched[b][random() % patched[b].size()] ^= 0x10;
          break;
        case 1:  // another length
          patched[b].resize(random() % 400);
          patched_has[b] = true;
          break;
        case 2:  // removed
          patched_has[b] = false;
          patched[b].clear();
          break;
        case 3:  // extra only
          patched_extra[b] = 1;
          break;
        default:
          break;
      }
      if (b % 97 == 0 && b % 2 == 0 && !patched[b].empty()) patched[b].back() ^= 1;
    }
  }

  // The index and data file of one side with the blocks' data in the given order.
  static void lay_out(const std::vector<Buf>& blocks, const std::vector<bool>& has,
                      const std::vector<std::int32_t>& extra,
                      const std::vector<std::uint32_t>& order, Buf& index, Buf& data) {
    std::vector<IndexEntry> entries(blocks.size());
    data.clear();
    for (std::uint32_t b : order) {
      if (!has[b]) {
        entries[b] = {-1, -1, extra[b]};
        continue;
      }
      entries[b] = {static_cast<std::int32_t>(data.size()),
                    static_cast<std::int32_t>(blocks[b].size()), extra[b]};
      data.insert(data.end(), blocks[b].begin(), blocks[b].end());
    }
    index = index_image(entries);
  }
};

std::vector<std::uint32_t> layout(const std::string& name, std::uint32_t n) {
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  if (name == "descending") std::reverse(order.begin(), order.end());
  if (name == "rowmajor") {
    std::stable_sort(order.begin(), order.end(),
                     [](std::uint32_t a, std::uint32_t b) { return a % 64 < b % 64; });
  }
  if (name == "shuffled") std::shuffle(order.begin(), order.end(), std::mt19937(9));
  return order;
}

TEST(CompareIndexEntries, GivesTheSameOutputsWhateverTheLayoutOfTheDataFiles) {
  const SmallWorld world;
  const std::vector<std::int32_t> no_extra(SmallWorld::kBlocks, 0);
  std::optional<Pass> ascending;
  struct Layouts {
    const char* base;
    const char* patched;
  };
  for (const Layouts& l : {Layouts{"ascending", "ascending"}, Layouts{"rowmajor", "rowmajor"},
                           Layouts{"descending", "descending"}, Layouts{"shuffled", "shuffled"},
                           Layouts{"ascending", "shuffled"}}) {
    SCOPED_TRACE(std::string(l.base) + " / " + l.patched);
    Buf base_index, base_data, patched_index, patched_data;
    SmallWorld::lay_out(world.base, world.base_has, no_extra, layout(l.base, SmallWorld::kBlocks),
                        base_index, base_data);
    SmallWorld::lay_out(world.patched, world.patched_has, world.patched_extra,
                        layout(l.patched, SmallWorld::kBlocks), patched_index, patched_data);
    for (const IndexedPatchLimits limits : {IndexedPatchLimits{}, IndexedPatchLimits{4096, 1000}}) {
      SCOPED_TRACE("window " + std::to_string(limits.window));
      Pass pass;
      CountingReader base_reader(base_data), patched_reader(patched_data);
      MemoryBlockReader base_entries(base_index), patched_entries(patched_index);
      std::vector<std::uint32_t> reports;
      compare_index_entries(
          base_entries, patched_entries, 0, SmallWorld::kBlocks, base_reader, patched_reader,
          pass.index, pass.data, pass.totals, pass.issues,
          [&](std::uint32_t done) { reports.push_back(done); }, limits);
      Pass expected =
          oracle(base_index, base_data, patched_index, patched_data, SmallWorld::kBlocks);
      EXPECT_EQ(pass.index.bytes, expected.index.bytes);
      EXPECT_EQ(pass.data.bytes, expected.data.bytes);
      expect_totals(pass.totals, {expected.totals.same_sized, expected.totals.different_sized,
                                  expected.totals.patch_blocks, expected.totals.patch_size,
                                  expected.totals.byte_sum});
      EXPECT_GT(expected.totals.same_sized, 10u);
      EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
      EXPECT_EQ(reports.back(), SmallWorld::kBlocks);
      // Across layouts only the lookups in the change records differ.
      for (std::size_t at = 0; at < pass.index.bytes.size(); at += 16) {
        std::fill_n(pass.index.bytes.begin() + static_cast<long>(at), 4, 0);
      }
      if (!ascending) ascending = pass;
      EXPECT_EQ(pass.index.bytes, ascending->index.bytes);
      EXPECT_EQ(pass.data.bytes, ascending->data.bytes);
      // Blocks longer than the window are read a view at a time: no view exceeds the window.
      EXPECT_LE(base_reader.largest, limits.window);
      EXPECT_LE(patched_reader.largest, limits.window);
      if (limits.window == IndexedPatchLimits{}.window) {
        // Whole images fit the window: each data file is read in a few dozen large pieces
        // rather than one a block; the base data file once (twice at most when the first
        // chunk's data lie close together and the rest's do not), the patched one once more
        // for the changed blocks' data, which in a world this small lie close together.
        EXPECT_LE(base_reader.bytes, 2 * base_data.size());
        EXPECT_LE(patched_reader.bytes, 3 * patched_data.size());
        EXPECT_LE(base_reader.reads + patched_reader.reads, 80u);
      }
    }
  }
}

// Files written in block order put the data of neighbouring blocks next to each other, which the
// comparison takes together: every kind of block among such neighbours, and changes at any place
// in a stretch of them, give what deciding block by block gives.
TEST(CompareIndexEntries, BlocksAmongNeighboursInBlockOrderAreEachDecidedAsAlone) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    constexpr std::uint32_t kBlocks = 300;
    std::vector<IndexEntry> base_entries(kBlocks);
    std::vector<IndexEntry> patched_entries(kBlocks);
    Buf base_data;
    Buf patched_data;
    auto append = [&](Buf& data, const Buf& bytes) {
      const auto at = static_cast<std::int32_t>(data.size());
      data.insert(data.end(), bytes.begin(), bytes.end());
      return at;
    };
    for (std::uint32_t b = 0; b < kBlocks; ++b) {
      Buf bytes(random() % 40 + 1);
      for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
      Buf patched = bytes;
      const auto length = static_cast<std::int32_t>(bytes.size());
      IndexEntry& be = base_entries[b];
      IndexEntry& pe = patched_entries[b];
      // Mostly equal neighbours, so that long stretches form, with the odd other block.
      switch (random() % 24) {
        case 0:  // one byte changed, at either end or inside
          patched[random() % 3 == 0 ? 0 : random() % patched.size()] ^= 0x20;
          break;
        case 1:  // another length
          patched.push_back(7);
          break;
        case 2:  // removed
          be = {append(base_data, bytes), length, 0};
          pe = {-1, -1, 0};
          continue;
        case 3:  // no data on either side
          be = pe = {-1, -1, 0};
          continue;
        case 4:  // empty on both sides, with a lookup
          be = {static_cast<std::int32_t>(base_data.size()), 0, 0};
          pe = {static_cast<std::int32_t>(patched_data.size()), 0, 0};
          continue;
        case 5:  // patched data past the end of its file
          be = {append(base_data, bytes), length, 0};
          pe = {1 << 24, length, 0};
          continue;
        case 6:  // base data past the end of its file
          be = {1 << 24, length, 0};
          pe = {append(patched_data, patched), length, 0};
          continue;
        case 7:  // the same data as the block before, on both sides
          if (b > 0 && base_entries[b - 1].length > 0 && patched_entries[b - 1].length > 0 &&
              base_entries[b - 1].length == patched_entries[b - 1].length) {
            be = base_entries[b - 1];
            pe = patched_entries[b - 1];
            continue;
          }
          break;
        case 8:  // removed, with no data on either side
          be = {-1, -1, 0};
          pe = {-1, 0, 0};
          continue;
        case 9:  // an empty block that had no data
          be = {-1, -1, 0};
          pe = {static_cast<std::int32_t>(patched_data.size()), 0, 0};
          continue;
        default:
          break;
      }
      be = {append(base_data, bytes), length, 0};
      pe = {append(patched_data, patched), static_cast<std::int32_t>(patched.size()), 0};
    }
    const Buf base_index = index_image(base_entries);
    const Buf patched_index = index_image(patched_entries);
    const Pass pass = compare(base_index, base_data, patched_index, patched_data, kBlocks);
    const Pass expected = oracle(base_index, base_data, patched_index, patched_data, kBlocks);
    EXPECT_EQ(pass.index.bytes, expected.index.bytes);
    EXPECT_EQ(pass.data.bytes, expected.data.bytes);
    expect_totals(pass.totals, {expected.totals.same_sized, expected.totals.different_sized,
                                expected.totals.patch_blocks, expected.totals.patch_size,
                                expected.totals.byte_sum});
    EXPECT_EQ(pass.issues.unreadable_base, expected.issues.unreadable_base);
    EXPECT_EQ(pass.issues.unreadable_patched, expected.issues.unreadable_patched);
  }
}

// Blocks a little shorter than the window, whose base data start within one view's stretch of
// each other, could together reach past the window: no view of either data file does.
TEST(CompareIndexEntries, BlocksNearlyAsLongAsTheWindowNeverMakeAViewLongerThanIt) {
  const IndexedPatchLimits limits{4096, 1000};
  struct Case {
    const char* what;
    std::vector<IndexEntry> base, patched;
  } cases[] = {
      {"patched data close together",
       {{0, 3500, 0}, {900, 3500, 0}, {9000, 1, 0}},
       {{0, 3500, 0}, {500, 3500, 0}, {9000, 1, 0}}},
      {"patched data far apart",
       {{0, 3500, 0}, {900, 3500, 0}, {9000, 1, 0}},
       {{0, 3500, 0}, {6000, 3500, 0}, {9000, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Buf base_data(10'000), patched_data(10'000);
    for (std::size_t i = 0; i < base_data.size(); ++i) {
      base_data[i] = static_cast<std::uint8_t>(i * 7);
      patched_data[i] = static_cast<std::uint8_t>(i * 7);
    }
    // Each block's patched data copied from its base data (a later copy may overwrite some of an
    // earlier one where they overlap), then one byte of block 1 changed.
    for (std::size_t k = 0; k < 2; ++k) {
      for (std::int32_t i = 0; i < 3500; ++i) {
        patched_data[static_cast<std::size_t>(c.patched[k].lookup + i)] =
            base_data[static_cast<std::size_t>(c.base[k].lookup + i)];
      }
    }
    patched_data[500 + 3499] ^= 1;
    const Buf base_index = index_image(c.base);
    const Buf patched_index = index_image(c.patched);
    MemoryBlockReader base_entries(base_index), patched_entries(patched_index);
    CountingReader base_reader(base_data), patched_reader(patched_data);
    Pass pass;
    compare_index_entries(base_entries, patched_entries, 0, 3, base_reader, patched_reader,
                          pass.index, pass.data, pass.totals, pass.issues, {}, limits);
    Pass expected = oracle(base_index, base_data, patched_index, patched_data, 3);
    EXPECT_EQ(pass.index.bytes, expected.index.bytes);
    EXPECT_EQ(pass.data.bytes, expected.data.bytes);
    EXPECT_LE(base_reader.largest, limits.window);
    EXPECT_LE(patched_reader.largest, limits.window);
  }
}

TEST(CompareIndexEntries, ReportsProgressOncePerChunkInBlockOrderWhenTheDataLieScattered) {
  // 20,000 one-byte blocks in shuffled order: no chunk's data lie within the 4,096-byte window.
  constexpr std::uint32_t kBlocks = 20'000;
  std::vector<std::uint32_t> order = layout("shuffled", kBlocks);
  std::vector<IndexEntry> entries(kBlocks);
  for (std::uint32_t at = 0; at < kBlocks; ++at) entries[order[at]] = {std::int32_t(at), 1, 0};
  Buf index = index_image(entries);
  Buf base_data(kBlocks, 'a'), patched_data(kBlocks, 'a');
  patched_data[static_cast<std::size_t>(entries[12'345].lookup)] = 'X';
  Pass pass;
  MemoryBlockReader base_entries(index), patched_entries(index);
  MemoryBlockReader base_reader(base_data), patched_reader(patched_data);
  std::vector<std::uint32_t> reports;
  compare_index_entries(base_entries, patched_entries, 0, kBlocks, base_reader, patched_reader,
                        pass.index, pass.data, pass.totals, pass.issues,
                        [&](std::uint32_t done) { reports.push_back(done); }, {4096, 1000});
  std::vector<std::uint32_t> chunks;
  for (std::uint32_t done = 2048; done < kBlocks; done += 2048) chunks.push_back(done);
  chunks.push_back(kBlocks);
  EXPECT_EQ(reports, chunks);
  EXPECT_EQ(pass.index.bytes, records({patch::change_record(entries[12'345], 12'345)}));
  EXPECT_EQ(pass.data.bytes, text("X"));
}

// ---- The statics and multi generators over files ----

struct Generator {
  const char* name;
  const char* banner;
  const char* switch_key;
  InputRole base_index, base_data, patched_index, patched_data;
  const char* index_patch;
  const char* data_patch;
  const char* sum_key;
  Lines count_labels;
};

const std::vector<Generator> kGenerators = {
    {"statics",
     "------------------ STATICS ------------------",
     "PatchStatics",
     &RunRequest::base_staidx,
     &RunRequest::base_statics,
     &RunRequest::patched_staidx,
     &RunRequest::patched_statics,
     "shard_staidx0.pch",
     "shard_statics0.pch",
     "PSStatic",
     {" StaticSameSizedBlocks : ", " StaticDifferentSizedBlocks ",
      " StaticPatchBlocks : ", " StaticPatchSize : "}},
    {"multi",
     "------------------ MULTIS ------------------",
     "PatchMulti",
     &RunRequest::base_multi_idx,
     &RunRequest::base_multi,
     &RunRequest::patched_multi_idx,
     &RunRequest::patched_multi,
     "shard_multiidx.pch",
     "shard_multi.pch",
     "PSMulti",
     {" MultiSameSizedBlocks : ", " MultiDifferentSizedBlocks ",
      " MultiPatchBlocks : ", " MultiPatchSize : "}},
};

struct IndexedRun : test::GeneratorRun {
  const Generator& g;
  explicit IndexedRun(const Generator& generator)
      : GeneratorRun(generator.switch_key, {{generator.base_index, "base.idx"},
                                            {generator.base_data, "base.mul"},
                                            {generator.patched_index, "patched.idx"},
                                            {generator.patched_data, "patched.mul"}}),
        g(generator) {}
  void files(const Buf& base_index, const Buf& base_data, const Buf& patched_index,
             const Buf& patched_data) {
    test::write_file(dir.file("base.idx"), base_index);
    test::write_file(dir.file("base.mul"), base_data);
    test::write_file(dir.file("patched.idx"), patched_index);
    test::write_file(dir.file("patched.mul"), patched_data);
  }
  Buf index_patch() { return test::read_bytes(dir.file(g.index_patch)); }
  Buf data_patch() { return test::read_bytes(dir.file(g.data_patch)); }
  // The generator's lines after its banner, without the closing line and the later banners.
  Lines lines_after_banner() const { return lines_after(g.banner); }
  Lines counts(std::uint32_t same, std::uint32_t different, std::uint32_t blocks,
               std::uint32_t size) {
    return {g.count_labels[0] + std::to_string(same), g.count_labels[1] + std::to_string(different),
            g.count_labels[2] + std::to_string(blocks), g.count_labels[3] + std::to_string(size)};
  }
};

// A full-size index whose every entry points at a 2-byte block, with the data to match.
Buf full_index(std::vector<IndexEntry> head, std::size_t extra_entries = 0) {
  std::vector<IndexEntry> entries(common::kBlockCount + extra_entries, IndexEntry{0, 2, 0});
  std::copy(head.begin(), head.end(), entries.begin());
  return index_image(entries);
}

TEST(IndexedPatch, IdenticalFullSizeCopiesGiveEmptyPatchFiles) {
  for (const Generator& g : kGenerators) {
    SCOPED_TRACE(g.name);
    IndexedRun run(g);
    Buf index = full_index({});
    run.files(index, text("ab"), index, text("ab"));
    run.observer.gauge = 77;
    run.run();
    EXPECT_TRUE(test::exists(run.dir.file(g.index_patch)));
    EXPECT_TRUE(run.index_patch().empty());
    EXPECT_TRUE(run.data_patch().empty());
    EXPECT_EQ(run.lines_after_banner(), run.counts(0, 0, 0, 0));
    EXPECT_EQ(run.descriptor(g.sum_key), "0");
    EXPECT_EQ(run.descriptor(g.switch_key), "1");
    EXPECT_EQ(run.observer.gauge, 0x60000) << "one step per block number, from 0";
  }
}

TEST(IndexedPatch, ChangedBlocksReachBothPatchFilesAndEntriesPast393216AreNeverRead) {
  for (const Generator& g : kGenerators) {
    SCOPED_TRACE(g.name);
    IndexedRun run(g);
    Buf base_index = full_index({{-1, -1, 0}, {0, 2, 0}}, 3);
    Buf patched_index = full_index({{2, 3, 4}, {-1, -1, 0}}, 3);
    // Entries past the first 393,216 differ, and would be removals or changes if read.
    common::encode_index_entry({-1, 9, 0}, patched_index.data() + kFullIndex);
    common::encode_index_entry({2, 3, 0}, patched_index.data() + kFullIndex + 12);
    common::encode_index_entry({1, 2, 0}, patched_index.data() + (common::kBlockCount - 1) * 12);
    run.files(base_index, text("ab"), patched_index, text("abXYZ"));
    run.run();
    EXPECT_EQ(run.index_patch(),
              records({patch::change_record({2, 3, 4}, 0), patch::removal_record(1),
                       patch::change_record({1, 2, 0}, common::kBlockCount - 1)}));
    EXPECT_EQ(run.data_patch(), text("XYZbX"));
    EXPECT_EQ(run.lines_after_banner(), run.counts(1, 1, 2, 5));
    EXPECT_EQ(run.descriptor(g.sum_key), std::to_string('X' + 'Y' + 'Z' + 'b' + 'X'));
  }
}

TEST(IndexedPatch, UnreadableBlocksAndShortIndexFilesGetOneLineEachNamingTheFile) {
  for (const Generator& g : kGenerators) {
    SCOPED_TRACE(g.name);
    IndexedRun run(g);
    // Base index: 3 entries and a piece of a 4th; patched index: 5 entries.
    Buf base_index = index_image({{0, 2, 0}, {-1, 2, 0}, {9, 2, 0}, {0, 2, 0}});
    base_index.resize(3 * 12 + 7);
    Buf patched_index = index_image({{0, 2, 0}, {0, 2, 0}, {0, 2, 0}, {1, 9, 0}, {-3, 2, 0}});
    run.files(base_index, text("ab"), patched_index, text("ab"));
    run.run();
    EXPECT_EQ(run.index_patch(),
              records({patch::change_record({0, 2, 0}, 1), patch::change_record({0, 2, 0}, 2)}));
    EXPECT_EQ(run.data_patch(), text("abab"));
    Lines expected = {
        "Base index " + run.dir.file("base.idx") +
            " is short: it lacks entry 3 and every entry after it; those 393213 blocks count as "
            "blocks without data",
        "Base data " + run.dir.file("base.mul") +
            ": 2 blocks of unchanged length cannot be read from it and count as changed",
        "Patched index " + run.dir.file("patched.idx") +
            " is short: it lacks entry 5 and every entry after it; those 393211 blocks count as "
            "blocks without data",
        "Patched data " + run.dir.file("patched.mul") +
            ": 2 blocks with data outside the file are left out of the patch",
    };
    Lines counts = run.counts(2, 0, 2, 4);
    expected.insert(expected.end(), counts.begin(), counts.end());
    EXPECT_EQ(run.lines_after_banner(), expected);
    EXPECT_EQ(run.observer.gauge, 0x60000);
  }
}

TEST(IndexedPatch, BlocksLongerThanTheUsualBufferAreComparedAndPatchedWhole) {
  IndexedRun run(kGenerators[0]);
  // Blocks of 300,000 and 1,500,000 bytes, laid out in descending order in the files.
  constexpr std::int32_t kSmall = 300'000;
  constexpr std::int32_t kLarge = 1'500'000;
  Buf base_data(kSmall + kLarge);
  for (std::size_t i = 0; i < base_data.size(); ++i)
    base_data[i] = static_cast<std::uint8_t>(i % 253);
  Buf patched_data = base_data;
  patched_data[kLarge - 1] ^= 1;  // the large block's last byte; the small block stays as it was
  Buf index = index_image({{kLarge, kSmall, 0}, {0, kLarge, 0}});
  run.files(index, base_data, index, patched_data);
  run.run();
  EXPECT_EQ(run.index_patch(), records({patch::change_record({0, kLarge, 0}, 1)}));
  EXPECT_EQ(run.data_patch(), Buf(patched_data.begin(), patched_data.begin() + kLarge));
  Lines lines = run.lines_after_banner();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(Lines(lines.end() - 4, lines.end()), run.counts(1, 0, 1, kLarge));
}

}  // namespace
}  // namespace tavrinel::patch
