// The check core on small fixtures: how an updater applies each patch file, the judgement of an
// applied index block, and where a map block's cells land on the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "check/applied_compare.h"
#include "check/apply.h"
#include "check/change_map.h"
#include "check/relief.h"
#include "check/verify.h"
#include "check/verify_indexed.h"
#include "common/index_entry.h"
#include "common/le32.h"
#include "support/run_fixture.h"
#include "support/temp_dir.h"
#include "support/vector_sink.h"

namespace tavrinel::check {
namespace {

using Bytes = std::vector<std::uint8_t>;
using common::IndexEntry;
using test::write_file;

// Files in these tests are spelled out field by field from such four-byte pieces, so a wrong
// offset shows up as a byte difference.
Bytes le32(std::uint32_t v) {
  Bytes b(4);
  common::write_le32(b.data(), v);
  return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Twelve bytes of index entry. In an index patch a le32 block number follows them, which makes a
// record of 16 bytes.
Bytes entry(IndexEntry e) {
  Bytes b(12);
  common::encode_index_entry(e, b.data());
  return b;
}

// index_blocks_match gets the data comparison as a callback, so the table fixes both the answer
// and the circumstances in which the data may be asked for at all.
TEST(IndexBlocksMatch, JudgesAsTheRunsComparison) {
  const Bytes abc{1, 2, 3}, abd{1, 2, 4};
  struct Case {
    const char* name;
    IndexEntry applied;
    // nullopt stands for applied data that cannot be read. The callback then answers false, so a
    // match in such a case has to come from the entries alone.
    std::optional<common::Bytes> applied_data;
    IndexEntry patched;
    common::Bytes patched_data;
    bool match;
  };
  const Case cases[] = {
      {"same data elsewhere", {100, 3, 1}, abc, {7, 3, 9}, abc, true},
      {"one byte differs", {100, 3, 0}, abd, {7, 3, 0}, abc, false},
      {"other length", {100, 2, 0}, common::Bytes(abc).first(2), {7, 3, 0}, abc, false},
      {"applied unreadable", {100, 3, 0}, std::nullopt, {7, 3, 0}, abc, false},
      {"applied without data", {-1, 3, 0}, std::nullopt, {7, 3, 0}, abc, false},
      {"both without data", {-1, -1, 0}, std::nullopt, {-1, 5, 0}, {}, true},
      {"patched without data, same length kept", {100, 3, 0}, abc, {-1, 3, 0}, {}, true},
      {"patched without data, other length", {100, 3, 0}, abc, {-1, 4, 0}, {}, false},
      {"two empty blocks", {-1, 0, 0}, std::nullopt, {7, 0, 0}, {}, true},
      {"empty against data", {100, 3, 0}, abc, {7, 0, 0}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set by the callback, to tell an answer reached from the entries from one that needed the
    // data. The check below works one way only: a comparison asked for needlessly fails, while one
    // left out shows only through a wrong match.
    bool asked = false;
    const bool match = index_blocks_match(c.applied, c.patched, [&] {
      asked = true;
      return c.applied_data && common::bytes_equal(*c.applied_data, c.patched_data);
    });
    EXPECT_EQ(match, c.match);
    // The data are compared only where lengths and data decide.
    if (asked) {
      EXPECT_TRUE(c.patched.has_data() && c.patched.length > 0);
    }
  }
}

// Faults are compared as text so that a failing case prints them readably. A fault on the entry
// (100, 3, 0) with unreadable data gives "entry differ (100, 3, 0, unreadable); ", and an empty
// list gives an empty string. The order of the faults counts.
std::string fault_list(const std::vector<BlockFault>& faults) {
  // Indexed by the value of BlockFaultKind: the names have to stay in the order of the
  // enumerators, and a new kind needs its name here, or the lookup reads the wrong name or runs
  // past the array.
  static const char* const kNames[] = {"negative length", "record outside", "removal entry",
                                       "change entry",    "data differ",    "entry differ"};
  std::string text;
  for (const BlockFault& f : faults) {
    text += std::string(kNames[static_cast<int>(f.kind)]) + " (" + std::to_string(f.entry.lookup) +
            ", " + std::to_string(f.entry.length) + ", " + std::to_string(f.entry.extra) +
            (f.readable ? ")" : ", unreadable)") + "; ";
  }
  return text;
}

// judge_index_block is called on plain values, without files: the base side, the patched side and
// the patch's record for one block. Whether data lie inside their file, were taken whole or are
// equal is passed in as flags.
TEST(JudgeIndexBlock, EachRecordAgainstThePatchedBlock) {
  using Kind = BlockRecord::Kind;
  using enum BlockVerdict;
  using F = BlockFaultKind;
  // data and other_place differ only in their lookup, so a case pairing them shows that the place
  // of the data alone is no difference. longer keeps the place and changes the length, which is
  // one.
  const IndexEntry data{100, 3, 0};
  const IndexEntry other_place{7, 3, 0};
  const IndexEntry longer{100, 4, 0};
  const IndexEntry none{};
  // The flag beside the entry says whether the entry's data lie inside their data file.
  const BlockSide in{data, true};
  const BlockSide outside{data, false};
  const BlockSide patched_in{other_place, true};
  const BlockRecord no_record{};
  const BlockRecord removal{Kind::Removal, none};
  // A change record to other_place whose data were taken whole and equal the patched ones.
  const BlockRecord change{Kind::Change, other_place, true, true};
  struct Case {
    const char* name;
    BlockSide base, patched;
    BlockRecord record;
    BlockVerdict verdict;
    // Expected separately from the verdict, as neither follows from the other: "change elsewhere
    // with equal data" is Same and still has a ChangeEntry fault, while "kept, patched data
    // outside their file" is LeftOut with no fault.
    std::vector<BlockFault> faults;
  };
  const Case cases[] = {
      // Without a record the base block is the applied one.
      {"kept data are left to the caller", in, patched_in, no_record, CompareKept, {}},
      {"kept without data", {none, false}, {none, false}, no_record, Same, {}},
      {"kept, base data outside their file",
       outside,
       patched_in,
       no_record,
       Differs,
       {{F::EntryDiffer, data, false}}},
      {"kept, other length",
       {longer, true},
       patched_in,
       no_record,
       Differs,
       {{F::EntryDiffer, longer}}},
      {"kept, patched data outside their file", in, {other_place, false}, no_record, LeftOut, {}},
      {"kept, patched block emptied",
       in,
       {{7, 0, 0}, false},
       no_record,
       Differs,
       {{F::EntryDiffer, data}}},
      // A change record is applied with its data.
      {"change", in, patched_in, change, Same, {}},
      {"change, data differ",
       in,
       patched_in,
       {Kind::Change, other_place, true, false},
       Differs,
       {{F::DataDiffer, other_place}}},
      {"change, data patch ended",
       in,
       patched_in,
       {Kind::Change, other_place},
       Differs,
       {{F::EntryDiffer, other_place, false}}},
      {"change elsewhere with equal data",
       in,
       patched_in,
       {Kind::Change, {50, 3, 0}, true, true},
       Same,
       {{F::ChangeEntry, {50, 3, 0}}}},
      {"change, other length",
       in,
       patched_in,
       {Kind::Change, longer, true},
       Differs,
       {{F::ChangeEntry, longer}, {F::EntryDiffer, longer}}},
      {"change to an empty block",
       in,
       {{7, 0, 0}, false},
       {Kind::Change, {9, 0, 1}, true},
       Same,
       {{F::ChangeEntry, {9, 0, 1}}}},
      {"change, negative length",
       in,
       {{-1, -5, 0}, false},
       {Kind::Change, {100, -5, 0}},
       Same,
       {{F::NegativeLength, {100, -5, 0}}, {F::ChangeEntry, {100, -5, 0}}}},
      {"change, patched data outside their file",
       in,
       {other_place, false},
       change,
       LeftOut,
       {{F::RecordOutside, {}}}},
      {"change, negative length and patched data outside",
       in,
       {other_place, false},
       {Kind::Change, {7, -3, 0}},
       LeftOut,
       {{F::NegativeLength, {7, -3, 0}}, {F::RecordOutside, {}}}},
      // A removal record leaves the block without data.
      {"removal", in, {{-1, -1, 0}, false}, removal, Same, {}},
      {"removal where the patched block is empty",
       in,
       {{7, 0, 0}, false},
       removal,
       Differs,
       {{F::EntryDiffer, none}}},
      {"removal with a stray extra",
       in,
       {none, false},
       {Kind::Removal, {-1, 9, 4}},
       Same,
       {{F::RemovalEntry, {-1, 9, 4}}}},
      {"removal of a block the patched copy holds",
       in,
       patched_in,
       removal,
       Differs,
       {{F::EntryDiffer, none}}},
      {"removal, patched data outside their file",
       in,
       {other_place, false},
       removal,
       LeftOut,
       {{F::RecordOutside, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BlockJudgement judged = judge_index_block(c.base, c.patched, c.record);
    EXPECT_EQ(judged.verdict, c.verdict);
    EXPECT_EQ(fault_list(judged.faults), fault_list(c.faults));
    // The flags about data belong to change records, so the second judgement below is made for
    // those alone.
    if (c.record.kind != Kind::Change) continue;
    // Whether the change data equal the patched data counts only where they are compared.
    BlockRecord flipped = c.record;
    // The case is judged again with data_equal turned round. For "change" this gives exactly the
    // record of "change, data differ", so the verdict goes from Same to Differs.
    flipped.data_equal = !flipped.data_equal;
    const BlockJudgement other = judge_index_block(c.base, c.patched, flipped);
    const bool same =
        other.verdict == judged.verdict && fault_list(other.faults) == fault_list(judged.faults);
    // Ties change_data_compared to the judge: the flag may alter the result only if the data were
    // taken whole and the predicate says they are compared. If one of the two functions changes
    // without the other, this line fails.
    EXPECT_EQ(same, !c.record.data_whole || !change_data_compared(c.patched, c.record.entry));
  }
}

// GoogleTest builds a new fixture for each test, so the folder and both sinks start fresh. Within
// one test they are shared by successive calls, and the tests that repeat a refused call therefore
// do not look at the sinks' bytes.
class ApplyTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::VectorSink out, data_out;
};

TEST_F(ApplyTest, MapRecordsAreWrittenAtTheirBlocksAndExtendAShortBase) {
  write_file(dir.file("base"), Bytes(2 * 196, 0x11));
  // A map record is a le32 block number and the 196 bytes of the block, 200 in all. The base holds
  // blocks 0 and 1, so the first record replaces a block and the second lies past the end.
  write_file(dir.file("patch"), cat({le32(1), Bytes(196, 0x22), le32(3), Bytes(196, 0x33)}));
  common::InputFile base(dir.file("base")), patch(dir.file("patch"));
  EXPECT_EQ(apply_map_patch(base, patch, out).changed, 2u);
  // Block 0 is kept and block 1 replaced. Block 2, which neither the base nor the patch holds, is
  // filled with zeros so that block 3 lands at offset 3 * 196. The filler is not counted among the
  // changed blocks.
  EXPECT_EQ(out.bytes, cat({Bytes(196, 0x11), Bytes(196, 0x22), Bytes(196, 0), Bytes(196, 0x33)}));
}

TEST_F(ApplyTest, MalformedMapPatchFilesAreRefusedByName) {
  write_file(dir.file("base"), Bytes(4 * 196, 0));
  // Block numbers must rise strictly, so a repeated number is refused like a falling one. 0x60000
  // is 393216, one past the last block. The last case has 4 + 100 = 104 bytes where a record needs
  // 200.
  const std::pair<Bytes, std::string> cases[] = {
      {cat({le32(2), Bytes(196, 1), le32(1), Bytes(196, 1)}),
       "record 1 names block 1, not after block 2"},
      {cat({le32(2), Bytes(196, 1), le32(2), Bytes(196, 1)}),
       "record 1 names block 2, not after block 2"},
      {cat({le32(0x60000), Bytes(196, 1)}),
       "record 0 names block 393216, past the last block 393215"},
      {cat({le32(0), Bytes(100, 1)}), "ends in a partial record of 104 bytes"},
  };
  for (const auto& [records, message] : cases) {
    SCOPED_TRACE(message);
    // The patch file is rewritten for each case, so the inputs are opened after this and inside
    // the loop.
    write_file(dir.file("patch"), records);
    common::InputFile base(dir.file("base")), patch(dir.file("patch"));
    try {
      apply_map_patch(base, patch, out);
      ADD_FAILURE() << "no error";
    } catch (const ApplyError& e) {
      // The message starts with the patch file's path, so that a user with several patches can
      // tell which one was refused. An exception of another type is not caught here and fails the
      // test.
      EXPECT_EQ(std::string(e.what()), dir.file("patch") + ": " + message);
    }
  }
}

TEST_F(ApplyTest, IndexRecordsAppendTheirDataAndSetTheirEntries) {
  write_file(dir.file("bi"), cat({entry({0, 4, 5}), entry({4, 4, 6})}));
  write_file(dir.file("bd"), Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  // Block 0 changes, block 1 loses its data, block 3 (past the base index) gains an empty block.
  write_file(dir.file("ip"), cat({entry({50, 3, 7}), le32(0), entry({-1, -1, 0}), le32(1),
                                  entry({60, 0, 9}), le32(3)}));
  write_file(dir.file("dp"), Bytes{0xA, 0xB, 0xC});
  common::InputFile bi(dir.file("bi")), bd(dir.file("bd")), ip(dir.file("ip")), dp(dir.file("dp"));
  // The lookups 50 and 60 in the records are not used as places: the data are taken from the data
  // patch one after another, by the records' lengths, and appended to the base data.
  const ApplyCounts counts = apply_indexed_patch(bi, bd, ip, dp, out, data_out);
  EXPECT_EQ(counts.changed, 2u);
  EXPECT_EQ(counts.removed, 1u);
  // Block 0's three bytes go to offset 8, the end of the base data, and the empty block 3 gets the
  // next place, 8 + 3 = 11. Block 2, which no record names, is written as an entry without data.
  // Extras come from the records.
  EXPECT_EQ(out.bytes,
            cat({entry({8, 3, 7}), entry({-1, -1, 0}), entry({-1, -1, 0}), entry({11, 0, 9})}));
  // The base data stay whole, including bytes 1 to 4 of the replaced block 0 and bytes 5 to 8 of
  // the removed block 1, so offsets of kept entries remain valid.
  EXPECT_EQ(data_out.bytes, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0xA, 0xB, 0xC}));
}

// The one record calls for two bytes. A data patch of one byte ends too early and one of three
// leaves a byte over; both are refused, so the lengths must use up the data patch exactly.
TEST_F(ApplyTest, AnIndexPatchWhoseDataDoNotAddUpIsRefused) {
  write_file(dir.file("bi"), entry({0, 0, 0}));
  write_file(dir.file("bd"), Bytes{});
  write_file(dir.file("ip"), cat({entry({0, 2, 0}), le32(0)}));
  for (const Bytes& data : {Bytes{1}, Bytes{1, 2, 3}}) {
    write_file(dir.file("dp"), data);
    common::InputFile bi(dir.file("bi")), bd(dir.file("bd")), ip(dir.file("ip")),
        dp(dir.file("dp"));
    EXPECT_THROW(apply_indexed_patch(bi, bd, ip, dp, out, data_out), ApplyError);
  }
}

TEST_F(ApplyTest, VerdataBaseEntriesThenPatchEntriesWithTheirDataLaidOutAnew) {
  // Base: one good entry (data "xy") and one whose data lie outside the file.
  const Bytes base = cat({le32(2), le32(1), le32(10), le32(44), le32(2), le32(0x55), le32(1),
                          le32(11), le32(900), le32(4), le32(0), Bytes{'x', 'y'}});
  // Patch: a record of length 3 and one of length 0.
  const Bytes patch = cat({le32(2), le32(20), le32(0), le32(3), le32(0x66), Bytes{'a', 'b', 'c'},
                           le32(3), le32(30), le32(3), le32(0), le32(0x77)});
  write_file(dir.file("base"), base);
  write_file(dir.file("patch"), patch);
  common::InputFile base_file(dir.file("base")), patch_file(dir.file("patch"));
  const ApplyCounts counts = apply_verdata_patch(base_file, patch_file, out);
  EXPECT_EQ(counts.changed, 2u);
  EXPECT_EQ(counts.dropped, 1u);
  // The new table has three entries, one kept and two from the patch, since the entry pointing at
  // offset 900 is dropped. Data therefore start at 4 + 3 * 20 = 64, and the entries point at 64,
  // 66 and 69, the last with length 0.
  const std::uint32_t data = 4 + 3 * 20;
  EXPECT_EQ(out.bytes, cat({le32(3), le32(1), le32(10), le32(data), le32(2), le32(0x55), le32(2),
                            le32(20), le32(data + 2), le32(3), le32(0x66), le32(3), le32(30),
                            le32(data + 5), le32(0), le32(0x77), Bytes{'x', 'y', 'a', 'b', 'c'}}));
  // The patch is 20 + 3 + 20 = 43 bytes long. Without its last byte the second record's entry is
  // incomplete, and the patch is refused.
  write_file(dir.file("cut"), Bytes(patch.begin(), patch.end() - 1));
  common::InputFile cut(dir.file("cut"));
  EXPECT_THROW(apply_verdata_patch(base_file, cut, out), ApplyError);
}

// A statics pair whose data files keep their blocks in opposite orders (base ascending, patched
// descending), among them blocks larger than the 1 MiB that verify holds of one block at once:
// verify passes, and a wrong byte in the second mebibyte of a changed block's data fails it.
TEST(Verify, BlocksInAnotherOrderAndBlocksLargerThanAPieceVerify) {
  test::RunFixture f;
  f.set("PatchStatics", "1");
  f.set("Shardname", "s");
  constexpr std::uint32_t kBlocks = 40;
  constexpr std::size_t kLarge = (std::size_t{3} << 20) / 2;  // 1.5 MiB
  // Small blocks take 12 to 48 bytes in steps of 12; blocks 5 and 9 take 1.5 MiB. Block 5 stays
  // unchanged, so a large block is also verified where no record touches it.
  const auto length_of = [](std::uint32_t b) {
    return b == 5 || b == 9 ? kLarge : std::size_t{12} * (1 + b % 4);
  };
  const auto data_of = [&](std::uint32_t b, bool patched) {
    Bytes data(length_of(b));
    // The first byte is b * 31 modulo 256, which differs for all 40 blocks, so data taken from
    // another block's place cannot pass for the right ones.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(b * 31 + i);
    // Blocks 9 (large) and 17 change: one byte in the second mebibyte, one in the middle.
    if (patched && b == 9) data[kLarge - 100] ^= 0x40;
    if (patched && b == 17) data[data.size() / 2] ^= 0x40;
    return data;
  };
  for (const bool patched : {false, true}) {
    Bytes index(std::size_t{kBlocks} * 12);
    Bytes data;
    for (std::uint32_t k = 0; k < kBlocks; ++k) {
      // Only the order of the data is reversed: the patched file starts with block 39. The index
      // entry still goes to b * 12, the block's own slot.
      const std::uint32_t b = patched ? kBlocks - 1 - k : k;
      const Bytes d = data_of(b, patched);
      // The lookup is the size of the data so far, so the entry has to be written before the
      // block's bytes are appended.
      common::encode_index_entry(
          {static_cast<std::int32_t>(data.size()), static_cast<std::int32_t>(d.size()), 0},
          index.data() + std::size_t{b} * 12);
      data.insert(data.end(), d.begin(), d.end());
    }
    const std::string side = patched ? "patched" : "base";
    write_file(f.dir.file(side + ".idx"), index);
    write_file(f.dir.file(side + ".mul"), data);
  }
  f.request.base_staidx = f.dir.file("base.idx");
  f.request.base_statics = f.dir.file("base.mul");
  f.request.patched_staidx = f.dir.file("patched.idx");
  f.request.patched_statics = f.dir.file("patched.mul");
  ASSERT_EQ(f.run_error(), "(no error)");

  const patch::RunRequest request = f.full_request();
  VerifyReport report = verify_run(request);
  ASSERT_TRUE(report.ok()) << report_lines(report)[0];
  // Only blocks 9 and 17 count as changed, although the reversed order moves data about: a new
  // lookup with equal data is not a change.
  EXPECT_EQ(report.kinds[0].changed, 2u);
  // The count covers the whole map's blocks, including those past the 40 in the fixture's index
  // files.
  EXPECT_EQ(report.kinds[0].compared, common::kBlockCount);

  // The data patch holds block 9's data first (records in block order): its byte kLarge - 99
  // lies in the second piece.
  Bytes data_patch = test::read_bytes(f.dir.file("s_statics0.pch"));
  // The data patch holds just the two changed blocks: 1.5 MiB for block 9 and 12 * (1 + 17 % 4) =
  // 24 bytes for block 17. The check guards the offset used next.
  ASSERT_EQ(data_patch.size(), kLarge + length_of(17));
  // This is the neighbour of the byte that the patched side changed, so base and patched agree on
  // it and only the patch is wrong there. The length stays the same, so block 17's data still
  // begin at the right place.
  data_patch[kLarge - 99] ^= 0x01;
  write_file(f.dir.file("s_statics0.pch"), data_patch);
  report = verify_run(request);
  EXPECT_FALSE(report.ok());
  EXPECT_EQ(report.kinds[0].differing, 1u);
  ASSERT_EQ(report.kinds[0].faults.size(), 1u);
  EXPECT_NE(report.kinds[0].faults[0].first.find("block 9"), std::string::npos)
      << report.kinds[0].faults[0].first;
}

// A verdata file of the given entries {file id, block id, data}, the data after the table in
// the order of the entries.
Bytes verdata_file(
    const std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, Bytes>>& entries) {
  Bytes table = le32(static_cast<std::uint32_t>(entries.size()));
  Bytes data;
  // Offsets count from the start of the file, past the count and the table. With three entries of
  // 8, 6 and 5 bytes the data stand at 64, 72 and 78.
  std::uint32_t at = 4 + 20 * static_cast<std::uint32_t>(entries.size());
  for (const auto& [numbers, bytes] : entries) {
    const auto length = static_cast<std::uint32_t>(bytes.size());
    table =
        cat({table, le32(numbers.first), le32(numbers.second), le32(at), le32(length), le32(0)});
    data.insert(data.end(), bytes.begin(), bytes.end());
    at += length;
  }
  return cat({table, data});
}

// Damaged verdata records are counted as entries in the verdict, as the kind's counts line does;
// each damaged record also leaves a fault in the patch file and one in the patched file.
TEST(Verify, TheVerdictCountsVerdataDamageInEntries) {
  test::RunFixture f;
  f.set("PatchVerdata", "1");
  f.set("Shardname", "s");
  // This entry is in both files with equal data, at offset 24 in the base and 64 in the patched
  // file. It gives no patch record, which the size checked below confirms.
  const Bytes kept(8, 0x11);
  write_file(f.dir.file("base.mul"), verdata_file({{{1, 1}, kept}}));
  write_file(f.dir.file("patched.mul"),
             verdata_file({{{1, 1}, kept}, {{1, 2}, Bytes(6, 0x22)}, {{1, 3}, Bytes(5, 0x33)}}));
  f.request.base_verdata = f.dir.file("base.mul");
  f.request.patched_verdata = f.dir.file("patched.mul");
  ASSERT_EQ(f.run_error(), "(no error)");
  const patch::RunRequest request = f.full_request();
  // The untouched patch has to pass first; otherwise the failure at the end could have another
  // cause than the damage.
  ASSERT_TRUE(verify_run(request).ok());

  // Records of 20 bytes of entry, then the data: one byte of each record's data changed.
  Bytes records = test::read_bytes(f.dir.file("s_verdata.pch"));
  ASSERT_EQ(records.size(), 20u + 6 + 20 + 5);
  // Only data bytes are altered, at 20 and at 46. The entries with their lengths stay intact, so
  // both records are still read at their proper places.
  records[20] ^= 0x01;
  records[20 + 6 + 20] ^= 0x01;
  write_file(f.dir.file("s_verdata.pch"), records);
  const std::vector<std::string> lines = report_lines(verify_run(request));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "verify: FAILED: verdata (2 entries, files)");
}

// The applied copies against the patched ones: map blocks past the first read chunk, an applied
// map cut short, and index blocks whose data lie elsewhere in the applied data file.
TEST(CompareApplied, NamesTheFirstDifferingBlockAndCountsThemAll) {
  constexpr std::size_t kBlock = 196;
  constexpr std::uint32_t kMapBlocks = 5000;  // more than one chunk of the map's reader
  struct Case {
    const char* what;
    // Applied to the map after the patched file has been written, so it alters the applied copy
    // only.
    std::function<void(Bytes&)> damage;
    std::uint32_t differing;
    std::string first;
  };
  const std::vector<Case> cases = {
      {"the same blocks", [](Bytes&) {}, 0, ""},
      {"two blocks changed, one past the first chunk",
       [](Bytes& m) {
         // Byte 3 of block 7 and byte 0 of block 4500: a difference anywhere in a block counts
         // that block once, and the lower number is the one reported.
         m[7 * kBlock + 3] ^= 1;
         m[4500 * kBlock] ^= 1;
       },
       2, "block 7"},
      {"the applied map cut short", [](Bytes& m) { m.resize(4200 * kBlock + 10); }, 800,
       "block 4200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    Bytes map(kMapBlocks * kBlock);
    // From one block to the next the value moves on by about 196 * 7 / 5 = 274, which is 18 modulo
    // 256, so a block compared with its neighbour would not match.
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<std::uint8_t>(i * 7 / 5);
    write_file(dir.file("patched.map"), map);
    c.damage(map);
    std::filesystem::create_directory(dir.file("applied"));
    // An applied copy bears the base file's name inside the applied folder. The base map itself is
    // never written here, so the comparison has to manage without it.
    write_file(dir.file("applied/base.map"), map);
    patch::RunRequest request;
    request.patch_map = true;
    request.base_map = dir.file("base.map");
    request.patched_map = dir.file("patched.map");
    const std::vector<AppliedKind> kinds = compare_applied(request, dir.file("applied/"));
    ASSERT_EQ(kinds.size(), 1u);
    // The count follows the patched map even where the applied one is short. The cut leaves 10
    // bytes of block 4200, so that partial block and the 799 after it all differ.
    EXPECT_EQ(kinds[0].compared, kMapBlocks);
    EXPECT_EQ(kinds[0].differing, c.differing);
    EXPECT_EQ(kinds[0].first, c.first);
  }

  // Statics: the applied data laid out anew, block 2's data changed and block 3 without data.
  test::TempDir dir;
  const Bytes a(12, 0x41), b(5, 0x42), d(3, 0x43);
  write_file(dir.file("patched.idx"),
             cat({entry({0, 12, 0}), entry({12, 5, 1}), entry({17, 3, 0}), entry({-1, -1, 0})}));
  write_file(dir.file("patched.mul"), cat({a, b, d}));
  std::filesystem::create_directory(dir.file("applied"));
  write_file(dir.file("applied/base.idx"),
             cat({entry({8, 12, 0}), entry({3, 5, 1}), entry({0, 3, 0}), entry({-1, -1, 0})}));
  // The data are stored in reverse: block 2's at 0, b at 3 and a at 8. Block 2 ends in 0x44
  // instead of 0x43, the only real difference; the other lookups differ as well but do not count.
  write_file(dir.file("applied/base.mul"), cat({Bytes{0x43, 0x43, 0x44}, b, a}));
  patch::RunRequest request;
  request.patch_statics = true;
  request.base_staidx = dir.file("base.idx");
  request.base_statics = dir.file("base.mul");
  request.patched_staidx = dir.file("patched.idx");
  request.patched_statics = dir.file("patched.mul");
  const std::vector<AppliedKind> kinds = compare_applied(request, dir.file("applied/"));
  ASSERT_EQ(kinds.size(), 1u);
  // Block 3, without data on both sides, is compared too and found equal.
  EXPECT_EQ(kinds[0].compared, 4u);
  EXPECT_EQ(kinds[0].differing, 1u);
  EXPECT_EQ(kinds[0].first, "block 2");
}

TEST(HeightGrid, EachCellLandsAtItsBlocksColumnAndRow) {
  // Block 513 stands at column 1, row 1; its cell (x 3, y 5) is cell 43, height byte 4 + 43 * 3
  // + 2.
  Bytes block(196, 0);
  // Heights are signed bytes: -7 is stored as 249 and has to be read back as -7 to give the sums
  // below.
  block[4 + 43 * 3 + 2] = static_cast<std::uint8_t>(-7);
  block[4 + 0 * 3 + 2] = 20;
  struct Case {
    unsigned scale;
    std::uint32_t x, y;
    int sum;
  };
  // The scale is the number of pixels along a block's side. At 8 each cell has its own pixel. At 2
  // a pixel sums 4 by 4 cells, so cell (3, 5) falls in column 0, row 1 of the block, at (2, 3). At
  // 1 the whole block is one pixel, 20 - 7 = 13.
  const Case cases[] = {{8, 8 + 3, 8 + 5, -7}, {8, 8, 8, 20}, {2, 2, 2 + 1, -7}, {1, 1, 1, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE("scale " + std::to_string(c.scale));
    HeightGrid grid(c.scale);
    EXPECT_EQ(grid.width, 768u * c.scale);
    grid.add_block(513, block);
    EXPECT_EQ(grid.sums[std::size_t{c.y} * grid.width + c.x], c.sum);
    // Block 0 was never added, so its pixel keeps the marker, which tells a place without a block
    // from one whose heights sum to zero.
    EXPECT_EQ(grid.sums[0], HeightGrid::kNoHeight);
  }
}

TEST(ChangeMap, MarksBothPatchesBlocksAndCountsEachColour) {
  test::TempDir dir;
  // The map patch's third record names a block past the last: it and what follows mark nothing.
  write_file(dir.file("map.pch"), cat({le32(5), Bytes(196), le32(9), Bytes(196), le32(0x70000),
                                       Bytes(196), le32(20), Bytes(196)}));
  write_file(dir.file("staidx.pch"),
             cat({entry({0, 1, 0}), le32(9), entry({-1, -1, 0}), le32(12)}));
  const ChangeMap changes = read_change_map(dir.file("map.pch"), dir.file("staidx.pch"));
  // Block 20 has a well-formed record, but it stands behind the one for 0x70000, at which reading
  // stopped.
  EXPECT_EQ(changes.flags[20], 0);
  const ChangeCounts counts = count_changes(changes);
  // Block 5 is in the map patch only, 12 in the statics patch only and 9 in both. The record for
  // 12 is a removal, which marks its block as a change does.
  EXPECT_EQ(counts.map_only, 1u);
  EXPECT_EQ(counts.statics_only, 1u);
  EXPECT_EQ(counts.both, 1u);

  HeightGrid grid(1);
  const RgbImage image = render_relief(grid, changes);
  // Blocks are numbered down the columns, so blocks 5, 9, 12 and 13 lie in column 0 at rows of the
  // same number. No heights were added to the grid: a marked block gets its colour all the same,
  // and the unmarked block 13 shows as no block.
  EXPECT_EQ(image.at(0, 5), kMapChangeColour);
  EXPECT_EQ(image.at(0, 9), kBothChangeColour);
  EXPECT_EQ(image.at(0, 12), kStaticsChangeColour);
  EXPECT_EQ(image.at(0, 13), kNoBlockColour);
}

}  // namespace
}  // namespace tavrinel::check
