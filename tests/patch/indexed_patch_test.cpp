#include "patch/indexed_patch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/index_entry.h"
#include "common/le32.h"
#include "patch/block_reader.h"
#include "support/vector_sink.h"
#include "support/run_fixture.h"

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

Buf records(const std::vector<common::PatchIndexRecord>& rs) {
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
  MemoryBlockReader base_reader(base_data);
  MemoryBlockReader patched_reader(patched_data);
  compare_index_entries(base_index, patched_index, first_block, blocks, base_reader,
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
    std::vector<common::PatchIndexRecord> records;
    Buf data;
    std::vector<std::uint32_t> totals;  // same, different, blocks, size, sum
  };
  const std::vector<Case> cases = {
      {"identical copies", {{0, 3, 1}, {-1, -1, 0}, {3, 2, 5}}, text("abcde"),
       {{0, 3, 1}, {-1, -1, 0}, {3, 2, 5}}, text("abcde"), {}, {}, {0, 0, 0, 0, 0}},
      {"a block that gains data", {{-1, -1, 0}}, {}, {{0, 3, 7}}, text("abc"),
       {common::change_record({0, 3, 7}, 0)}, text("abc"), {0, 1, 1, 3, 'a' + 'b' + 'c'}},
      {"a block that loses data", {{-1, 0, 0}, {0, 3, 9}}, text("abc"), {{-1, 0, 0}, {-1, 0, 4}}, {},
       {common::removal_record(1)}, {}, {0, 0, 0, 0, 0}},
      {"patched lookup -1 with two different lengths, base without data either", {{-1, 4, 0}}, {},
       {{-1, -1, 0}}, {}, {common::removal_record(0)}, {}, {0, 0, 0, 0, 0}},
      {"patched lookup -1 with equal lengths", {{0, 3, 0}, {-1, 2, 0}}, text("abc"),
       {{-1, 3, 0}, {-1, 2, 0}}, {}, {}, {}, {0, 0, 0, 0, 0}},
      {"moved data", {{0, 3, 0}}, text("abc"), {{2, 3, 0}}, text("zzabc"), {}, {}, {0, 0, 0, 0, 0}},
      {"extra field alone changed", {{0, 3, 1}}, text("abc"), {{0, 3, 2}}, text("abc"), {}, {},
       {0, 0, 0, 0, 0}},
      {"one differing byte sends the whole block", {{0, 4, 0}}, text("abcd"), {{1, 4, 6}},
       text("-abXd"), {common::change_record({1, 4, 6}, 0)}, text("abXd"),
       {1, 0, 1, 4, 'a' + 'b' + 'X' + 'd'}},
      {"equal lengths of 0", {{0, 0, 0}}, {}, {{7, 0, 0}}, {}, {}, {}, {0, 0, 0, 0, 0}},
      {"a change to length 0", {{0, 3, 0}}, text("abc"), {{3, 0, 9}}, text("abc"),
       {common::change_record({3, 0, 9}, 0)}, {}, {0, 1, 1, 0, 0}},
      {"01 02, 03, FF", {{0, 2, 0}, {-1, -1, 0}, {2, 1, 0}}, Buf{1, 1, 3, 3},
       {{0, 2, 0}, {2, 1, 0}, {3, 1, 0}}, Buf{1, 2, 3, 0xFF},
       {common::change_record({0, 2, 0}, 0), common::change_record({2, 1, 0}, 1),
        common::change_record({3, 1, 0}, 2)},
       Buf{1, 2, 3, 0xFF}, {2, 1, 3, 4, 261}},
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
  Pass p = compare(index_image({{0, 3, 0}}), text("abc"), index_image({{-1, 0, 0}}), {}, 1,
                   0x12345);
  EXPECT_EQ(p.index.bytes, (Buf{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x45,
                                0x23, 0x01, 0x00}));
}

TEST(CompareIndexEntries, EntriesThatTheIndexDoesNotHoldWholeHaveNoData) {
  // The base index ends within entry 1; the patched index ends after entry 0 and 4 bytes.
  Buf base_index = index_image({{0, 2, 0}, {2, 2, 0}});
  base_index.resize(12 + 5);
  Buf patched_index = index_image({{0, 2, 0}, {0, 2, 0}, {0, 2, 0}});
  Pass gained = compare(base_index, text("ab"), patched_index, text("ab"), 3);
  EXPECT_EQ(gained.index.bytes, records({common::change_record({0, 2, 0}, 1),
                                         common::change_record({0, 2, 0}, 2)}));
  expect_totals(gained.totals, {0, 2, 2, 4, 2 * ('a' + 'b')});

  Buf short_patched = index_image({{0, 2, 0}});
  short_patched.resize(12 + 4, 0);
  Pass lost = compare(index_image({{0, 2, 0}, {2, 2, 0}, {-1, -1, 0}}), text("abcd"),
                      short_patched, text("ab"), 3);
  EXPECT_EQ(lost.index.bytes, records({common::removal_record(1)}))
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
  EXPECT_EQ(p.index.bytes, records({common::change_record({0, 6, 0}, 4),
                                    common::change_record({6, 0, 0}, 5)}));
  EXPECT_EQ(p.data.bytes, text("uvwxyz"));
  EXPECT_EQ(p.issues.unreadable_patched, 4u);
  EXPECT_EQ(p.issues.unreadable_base, 0u);
  expect_totals(p.totals, {0, 2, 2, 6, 'u' + 'v' + 'w' + 'x' + 'y' + 'z'});
}

TEST(CompareIndexEntries, EqualLengthsWithAnUnreadableBaseBlockCountAsChanged) {
  const std::vector<IndexEntry> base = {{-1, 3, 0}, {2, 3, 0}, {-7, 3, 0}, {0, 3, 0}};
  const std::vector<IndexEntry> patched = {{0, 3, 0}, {0, 3, 0}, {0, 3, 0}, {0, 3, 0}};
  Pass p = compare(index_image(base), text("abc"), index_image(patched), text("abc"), 4);
  EXPECT_EQ(p.index.bytes,
            records({common::change_record({0, 3, 0}, 0), common::change_record({0, 3, 0}, 1),
                     common::change_record({0, 3, 0}, 2)}))
      << "block 3 reads the same bytes on both sides";
  EXPECT_EQ(p.data.bytes, text("abcabcabc"));
  EXPECT_EQ(p.issues.unreadable_base, 3u);
  expect_totals(p.totals, {3, 0, 3, 9, 3 * ('a' + 'b' + 'c')});
}

TEST(FileBlockReader, DeliversTheRequestedBytesWhereverTheyLie) {
  test::TempDir dir;
  constexpr std::size_t kWindow = FileBlockReader::kWindowSize;
  Buf content(3 * kWindow + 1000);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
  test::write_file(dir.file("data"), content);
  common::InputFile file(dir.file("data"));
  FileBlockReader reader(file);
  ASSERT_EQ(reader.size(), content.size());
  struct Fetch {
    std::uint64_t offset;
    std::size_t length;
  };
  const std::vector<Fetch> fetches = {
      {0, 10},                            // first fill
      {kWindow - 4, 8},                   // crosses the window's end
      {5, 3},                             // back into the first window
      {3 * kWindow + 500, 500},           // the file's last bytes
      {kWindow - 4, 0},                   // empty
      {100, 2 * kWindow + 17},            // longer than a window
      {kWindow + 1, kWindow},             // exactly a window long
      {content.size() - 1, 1},
  };
  for (const Fetch& f : fetches) {
    SCOPED_TRACE(std::to_string(f.offset) + "+" + std::to_string(f.length));
    common::Bytes got = reader.fetch(f.offset, f.length);
    ASSERT_EQ(got.size(), f.length);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), content.begin() + static_cast<long>(f.offset)));
  }
}

TEST(FileBlockReader, ReadsAscendingAndAppendedBlocksWithFewRefills) {
  test::TempDir dir;
  Buf content(4 << 20, 7);
  test::write_file(dir.file("data"), content);
  common::InputFile file(dir.file("data"));
  FileBlockReader reader(file);
  // Blocks in order through the first 3 MiB, each followed by a block appended near the end.
  for (std::uint64_t at = 0, tail = 3 << 20; at < (3u << 20); at += 300, tail += 100) {
    reader.fetch(at, 300);
    reader.fetch(tail, 100);
  }
  EXPECT_LE(reader.refills(), 12u);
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
    {"statics", "------------------ STATICS ------------------", "PatchStatics",
     &RunRequest::base_staidx, &RunRequest::base_statics, &RunRequest::patched_staidx,
     &RunRequest::patched_statics,
     "shard_staidx0.pch", "shard_statics0.pch", "PSStatic",
     {" StaticSameSizedBlocks : ", " StaticDifferentSizedBlocks ", " StaticPatchBlocks : ",
      " StaticPatchSize : "}},
    {"multi", "------------------ MULTIS ------------------", "PatchMulti",
     &RunRequest::base_multi_idx, &RunRequest::base_multi, &RunRequest::patched_multi_idx,
     &RunRequest::patched_multi,
     "shard_multiidx.pch", "shard_multi.pch", "PSMulti",
     {" MultiSameSizedBlocks : ", " MultiDifferentSizedBlocks ", " MultiPatchBlocks : ",
      " MultiPatchSize : "}},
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
              records({common::change_record({2, 3, 4}, 0), common::removal_record(1),
                       common::change_record({1, 2, 0}, common::kBlockCount - 1)}));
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
    Buf patched_index =
        index_image({{0, 2, 0}, {0, 2, 0}, {0, 2, 0}, {1, 9, 0}, {-3, 2, 0}});
    run.files(base_index, text("ab"), patched_index, text("ab"));
    run.run();
    EXPECT_EQ(run.index_patch(),
              records({common::change_record({0, 2, 0}, 1), common::change_record({0, 2, 0}, 2)}));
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
  for (std::size_t i = 0; i < base_data.size(); ++i) base_data[i] = static_cast<std::uint8_t>(i % 253);
  Buf patched_data = base_data;
  patched_data[kLarge - 1] ^= 1;  // the large block's last byte; the small block stays as it was
  Buf index = index_image({{kLarge, kSmall, 0}, {0, kLarge, 0}});
  run.files(index, base_data, index, patched_data);
  run.run();
  EXPECT_EQ(run.index_patch(), records({common::change_record({0, kLarge, 0}, 1)}));
  EXPECT_EQ(run.data_patch(), Buf(patched_data.begin(), patched_data.begin() + kLarge));
  Lines lines = run.lines_after_banner();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(Lines(lines.end() - 4, lines.end()), run.counts(1, 0, 1, kLarge));
}

}  // namespace
}  // namespace tavrinel::patch
