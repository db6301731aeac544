#include "patch/verdata_patch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/byte_sum.h"
#include "common/le32.h"
#include "support/run_fixture.h"
#include "support/vector_sink.h"

namespace tavrinel::patch {
namespace {

using Buf = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

using test::VectorSink;

Buf text(std::string_view s) { return Buf(s.begin(), s.end()); }

void put32(Buf& out, std::uint32_t v) {
  out.resize(out.size() + 4);
  common::write_le32(out.data() + out.size() - 4, v);
}

struct Entry {
  std::uint32_t file_id;
  std::uint32_t block_id;
  Buf data;
  std::uint32_t extra = 0;
};

// A well-formed verdata image: count, entry table, then lead filler bytes and the data of the
// entries in table order.
Buf verdata(const std::vector<Entry>& entries, std::size_t lead = 0) {
  Buf out;
  put32(out, static_cast<std::uint32_t>(entries.size()));
  auto at = static_cast<std::uint32_t>(4 + 20 * entries.size() + lead);
  for (const Entry& e : entries) {
    for (std::uint32_t v :
         {e.file_id, e.block_id, at, static_cast<std::uint32_t>(e.data.size()), e.extra}) {
      put32(out, v);
    }
    at += static_cast<std::uint32_t>(e.data.size());
  }
  out.resize(out.size() + lead, 0xEE);
  for (const Entry& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
  return out;
}

// A verdata image written field by field: header count, raw entries, then the tail bytes.
Buf raw_verdata(std::uint32_t count, const std::vector<std::array<std::uint32_t, 5>>& entries,
                const Buf& tail) {
  Buf out;
  put32(out, count);
  for (const auto& e : entries) {
    for (std::uint32_t v : e) put32(out, v);
  }
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// The patch record of an entry written at data offset `offset`.
Buf record(const Entry& e, std::uint32_t offset) {
  Buf out;
  for (std::uint32_t v :
       {e.file_id, e.block_id, offset, static_cast<std::uint32_t>(e.data.size()), e.extra}) {
    put32(out, v);
  }
  out.insert(out.end(), e.data.begin(), e.data.end());
  return out;
}

Buf join(const std::vector<Buf>& parts) {
  Buf out;
  for (const Buf& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Compared {
  VectorSink sink;
  VerdataTotals totals;
  VerdataIssues issues;
};

Compared compare(const Buf& base, const Buf& patched) {
  Compared c;
  c.totals = compare_verdata(base, patched, c.sink, c.issues);
  return c;
}

const Entry kA{1, 2, text("abc"), 5};
const Entry kB{1, 3, text("defg")};
const Entry kC{7, 2, text("abc")};

TEST(CompareVerdata, WritesEveryPatchedEntryWithoutAnIdenticalBaseEntry) {
  struct Case {
    const char* name;
    Buf base;
    Buf patched;
    Buf patch;
    std::uint32_t different;
    std::uint32_t same;
  };
  const Entry a_other_extra{1, 2, text("abc"), 99};
  const Entry a_longer{1, 2, text("abcd"), 5};
  const Entry a_one_byte{1, 2, text("abX"), 5};
  const Entry empty{4, 4, {}, 1};
  const std::vector<Case> cases = {
      {"identical files", verdata({kA, kB, kC}), verdata({kA, kB, kC}), {}, 0, 3},
      {"a base count of 0", verdata({}), verdata({kA, empty, kB}),
       join({record(kA, 0), record(empty, 3), record(kB, 3)}), 3, 0},
      {"another lookup and extra field still match",
       verdata({kA}),
       verdata({a_other_extra}, 7),
       {},
       0,
       1},
      {"another length or one differing byte", verdata({kA}), verdata({a_longer, a_one_byte}),
       join({record(a_longer, 0), record(a_one_byte, 4)}), 2, 0},
      {"reordered and repeated entries",
       verdata({kA, kB, kC}),
       verdata({kC, kA, kA, kB, kA}, 3),
       {},
       0,
       5},
      {"base entries sharing ids and length but not data",
       verdata({kA, a_one_byte, kB}),
       verdata({a_one_byte, kA}),
       {},
       0,
       2},
      {"empty entries match on their numbers",
       verdata({empty}),
       verdata({Entry{4, 4, {}, 8}}),
       {},
       0,
       1},
      {"an unmatched empty entry moves no data offset", verdata({kB}), verdata({empty, kA}),
       join({record(empty, 0), record(kA, 0)}), 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Compared r = compare(c.base, c.patched);
    EXPECT_EQ(r.sink.bytes, c.patch);
    EXPECT_EQ(r.totals.different, c.different);
    EXPECT_EQ(r.totals.same, c.same);
    EXPECT_EQ(r.totals.base_count, common::read_le32(c.base.data()));
    EXPECT_EQ(r.totals.patched_count, c.different + c.same);
    EXPECT_EQ(r.totals.byte_sum, common::add_byte_sum(0, c.patched));
  }
}

TEST(CompareVerdata, EntriesOf100And30BytesGiveA170BytePatch) {
  Entry first{0x11, 0x22, Buf(100, 0xA1), 0x33};
  Entry second{0x44, 0x55, Buf(30, 0xB2), 0x66};
  Compared r = compare(verdata({kA}), verdata({first, second}));
  Buf expected;
  for (std::uint32_t v : {0x11u, 0x22u, 0u, 100u, 0x33u}) put32(expected, v);
  expected.resize(120, 0xA1);
  for (std::uint32_t v : {0x44u, 0x55u, 100u, 30u, 0x66u}) put32(expected, v);
  expected.resize(170, 0xB2);
  EXPECT_EQ(r.sink.bytes, expected);
  EXPECT_EQ(r.totals.data_offset, 130u);
}

TEST(CompareVerdata, MalformedFilesAreReadOnlyWithinTheirBytes) {
  const Buf good = verdata({kA, kB});
  {
    SCOPED_TRACE("a base file shorter than 4 bytes holds no entries");
    Compared r = compare(Buf{5, 0, 0}, good);
    EXPECT_TRUE(r.issues.base.no_header);
    EXPECT_EQ(r.totals.base_count, 0u);
    EXPECT_EQ(r.sink.bytes, join({record(kA, 0), record(kB, 3)}));
  }
  {
    SCOPED_TRACE("a patched file shorter than 4 bytes");
    Compared r = compare(good, Buf{1, 2});
    EXPECT_TRUE(r.issues.patched.no_header);
    EXPECT_EQ(r.totals.patched_count, 0u);
    EXPECT_TRUE(r.sink.bytes.empty());
    EXPECT_EQ(r.totals.byte_sum, 3u);
  }
  {
    SCOPED_TRACE("entry counts beyond the entry table");
    // Data of kA ("abc") sits in the tail; the last entry of each table is cut short.
    Buf base = raw_verdata(9, {{1, 2, 48, 3, 0}, {1, 3, 0, 4, 0}}, Buf{0, 0, 0, 0});
    base.insert(base.end(), {'a', 'b', 'c'});  // entry 2 would begin here: 7 of its 20 bytes
    Buf patched = raw_verdata(1000, {{1, 2, 24, 3, 5}}, text("abc1234567890"));
    Compared r = compare(base, patched);
    EXPECT_EQ(r.issues.base.entries_held, 2u);
    EXPECT_EQ(r.issues.patched.entries_held, 1u);
    EXPECT_EQ(r.totals.base_count, 9u);
    EXPECT_EQ(r.totals.patched_count, 1000u);
    EXPECT_EQ(r.totals.same, 1u);
    EXPECT_TRUE(r.sink.bytes.empty());
  }
  {
    SCOPED_TRACE("data ranges outside the file");
    const std::uint32_t size = 4 + 3 * 20 + 3;
    Buf base = raw_verdata(
        3, {{1, 2, size - 3, 3, 0}, {1, 2, size - 2, 3, 0}, {1, 3, 0xFFFFFFFF, 2, 0}}, text("abc"));
    // Base entries 1 and 2 reach past the end; the patched entry {1,3,"ab"} cannot match entry 2.
    Buf patched = raw_verdata(
        3, {{1, 3, size - 3, 2, 0}, {9, 9, size - 1, 2, 0}, {1, 2, size - 3, 3, 0}}, text("abc"));
    Compared r = compare(base, patched);
    EXPECT_EQ(r.issues.base.outside, 2u);
    EXPECT_EQ(r.issues.patched.outside, 1u);
    EXPECT_EQ(r.sink.bytes, record(Entry{1, 3, text("ab")}, 0));
    EXPECT_EQ(r.totals.different, 1u);
    EXPECT_EQ(r.totals.same, 1u);
  }
}

// The plain search that the table replaces: each patched entry against every base entry, in
// file order.
Buf linear_patch(const Buf& base, const Buf& patched) {
  auto count = [](const Buf& f) {
    return std::min<std::size_t>(common::read_le32(f.data()), (f.size() - 4) / 20);
  };
  auto field = [](const Buf& f, std::size_t k, std::size_t i) {
    return common::read_le32(f.data() + 4 + 20 * k + 4 * i);
  };
  auto inside = [&](const Buf& f, std::size_t k) {
    return std::uint64_t{field(f, k, 2)} + field(f, k, 3) <= f.size();
  };
  Buf out;
  std::uint32_t offset = 0;
  for (std::size_t p = 0; p < count(patched); ++p) {
    if (!inside(patched, p)) continue;
    const std::uint32_t length = field(patched, p, 3);
    const auto data = patched.begin() + field(patched, p, 2);
    bool matched = false;
    for (std::size_t b = 0; b < count(base) && !matched; ++b) {
      matched = inside(base, b) && field(base, b, 0) == field(patched, p, 0) &&
                field(base, b, 1) == field(patched, p, 1) && field(base, b, 3) == length &&
                std::equal(data, data + length, base.begin() + field(base, b, 2));
    }
    if (matched) continue;
    for (std::uint32_t v :
         {field(patched, p, 0), field(patched, p, 1), offset, length, field(patched, p, 4)}) {
      put32(out, v);
    }
    out.insert(out.end(), data, data + length);
    offset += length;
  }
  return out;
}

TEST(CompareVerdata, GivesWhatTheLinearSearchGivesOnManyCollidingEntries) {
  // Few file ids, block ids and lengths, so that many entries share all three numbers; some
  // entries point outside their file.
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  auto make = [&](std::size_t entries) {
    std::vector<Entry> list;
    for (std::size_t k = 0; k < entries; ++k) {
      Buf data(next() % 4);
      for (auto& b : data) b = static_cast<std::uint8_t>(next() % 3);
      list.push_back(Entry{next() % 3, next() % 3, data, next()});
    }
    Buf image = verdata(list);
    for (std::size_t k = 0; k < entries; k += 7)
      common::write_le32(image.data() + 4 + 20 * k + 8, 0xFFFFFFF0u);
    return image;
  };
  // From 100 base entries on, some three numbers are shared by more entries than a search by the
  // numbers walks, and the comparison goes by content.
  for (std::size_t base_entries : {0u, 1u, 15u, 16u, 17u, 30u, 100u, 1000u}) {
    for (std::size_t patched_entries : {1u, 16u, 33u, 150u}) {
      SCOPED_TRACE(std::to_string(base_entries) + " base, " + std::to_string(patched_entries) +
                   " patched");
      const Buf base = make(base_entries);
      const Buf patched = make(patched_entries);
      Compared r = compare(base, patched);
      EXPECT_EQ(r.sink.bytes, linear_patch(base, patched));
      EXPECT_EQ(r.totals.different + r.totals.same + r.issues.patched.outside, patched_entries);
      if (base_entries >= 100 && patched_entries >= 33) {
        EXPECT_GT(r.totals.same, 0u) << "the fixture must hold matches";
      }
    }
  }
}

// An entry without data may point at byte 0 of its file, and files whose order is lost are
// searched through an index of the base entries: such an entry must be found there like any.
TEST(CompareVerdata, FindsAnEntryWithoutDataAtByte0InAFileOutOfOrder) {
  std::vector<Entry> entries;
  for (std::uint32_t k = 0; k < 1000; ++k) entries.push_back({1, k, Buf(1 + k % 3, 7)});
  entries.push_back({0, 0, {}});
  Buf base = verdata(entries);
  common::write_le32(base.data() + 4 + 20 * 1000 + 8, 0);
  std::reverse(entries.begin(), entries.end());
  const Buf patched = verdata(entries);
  Compared r = compare(base, patched);
  EXPECT_TRUE(r.sink.bytes.empty());
  EXPECT_EQ(r.totals.same, 1001u);
}

// Patched files made from their base the way a shard edits one: entries kept in their order,
// some with changed data or length, some new, some dropped, some moved far away or repeated; and
// files whose order is lost part-way. Many entries share their numbers, and some data ranges lie
// outside the file.
TEST(CompareVerdata, GivesWhatTheLinearSearchGivesOnFilesMadeFromTheirBase) {
  std::uint32_t seed = 777;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  auto entry = [&] {
    Buf data(next() % 6);
    for (auto& b : data) b = static_cast<std::uint8_t>(next() % 2);
    return Entry{next() % 4, next() % 4, data, next()};
  };
  struct Shape {
    const char* name;
    std::uint32_t edit_one_in;  // entries edited: one in this many
    std::size_t scramble_from;  // entries from this fraction (in eighths) on are shuffled
  };
  for (const Shape shape :
       {Shape{"few edits", 40, 8}, Shape{"many edits", 3, 8},
        Shape{"order lost in the last half", 30, 4}, Shape{"order lost from the start", 30, 0}}) {
    for (std::size_t base_entries : {0u, 1u, 7u, 300u, 3000u}) {
      SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(base_entries) + " base");
      std::vector<Entry> base_list;
      for (std::size_t k = 0; k < base_entries; ++k) base_list.push_back(entry());
      std::vector<Entry> patched_list;
      for (const Entry& e : base_list) {
        switch (next() % shape.edit_one_in) {
          case 0:
            patched_list.push_back(entry());
            break;  // replaced by a new entry
          case 1:
            break;  // dropped
          case 2:
            patched_list.push_back(e);
            patched_list.push_back(entry());
            break;   // one added
          case 3: {  // changed data, same numbers
            Entry changed = e;
            if (changed.data.empty()) {
              changed.data.push_back(1);  // and so another length
            } else {
              changed.data[0] ^= 1;
            }
            patched_list.push_back(changed);
            break;
          }
          case 4:
            patched_list.insert(patched_list.begin() + next() % (patched_list.size() + 1), e);
            break;  // moved
          case 5:
            patched_list.push_back(e);
            patched_list.push_back(e);
            break;  // repeated
          default:
            patched_list.push_back(e);
        }
      }
      const std::size_t from = patched_list.size() * shape.scramble_from / 8;
      for (std::size_t k = patched_list.size(); k > from + 1; --k) {
        std::swap(patched_list[k - 1], patched_list[from + next() % (k - from)]);
      }
      Buf base = verdata(base_list);
      Buf patched = verdata(patched_list, 5);
      for (std::size_t k = 0; k < base_list.size(); k += 97)
        common::write_le32(base.data() + 4 + 20 * k + 8, 0xFFFFFFF0u);
      for (std::size_t k = 5; k < patched_list.size(); k += 89)
        common::write_le32(patched.data() + 4 + 20 * k + 8, 0xFFFFFFF0u);
      Compared r = compare(base, patched);
      EXPECT_EQ(r.sink.bytes, linear_patch(base, patched));
      EXPECT_EQ(r.totals.different + r.totals.same + r.issues.patched.outside, patched_list.size());
      EXPECT_EQ(r.issues.base.outside, (base_list.size() + 96) / 97);
    }
  }
}

// ---- The generator over files ----

const std::string kVerdataBanner = "------------------ VERDATA ------------------";

struct VerdataRun : test::GeneratorRun {
  VerdataRun()
      : GeneratorRun("PatchVerdata", {{&RunRequest::base_verdata, "base.mul"},
                                      {&RunRequest::patched_verdata, "patched.mul"}}) {}
  void files(const Buf& base, const Buf& patched) {
    test::write_file(dir.file("base.mul"), base);
    test::write_file(dir.file("patched.mul"), patched);
  }
  Lines lines_after_banner() const { return lines_after(kVerdataBanner); }
};

TEST(VerdataPatch, WritesThePatchFileTheSumAndSixLinesAndLeavesTheGaugeAt0) {
  VerdataRun run;
  Buf patched = verdata({kC, kA, kB}, 2);
  run.files(verdata({kA}), patched);
  run.observer.gauge = 1234;
  run.run();
  EXPECT_EQ(test::read_bytes(run.dir.file("shard_verdata.pch")),
            join({record(kC, 0), record(kB, 3)}));
  EXPECT_EQ(run.lines_after_banner(),
            (Lines{"Loading base Verdata into memory...", "Loading patched Verdata into memory...",
                   "Total basics Blocks 1", "Total patched Blocks 3", "Different Blocks found : 2",
                   "Same Blocks found : 1"}));
  EXPECT_EQ(run.descriptor("PSVerdata"), std::to_string(common::add_byte_sum(0, patched)));
  EXPECT_EQ(run.descriptor("PatchVerdata"), "1");
  EXPECT_EQ(run.observer.gauge, 0);
}

// A long comparison reports its load in steps of many entries, rising to its whole, so that a
// front end can keep painting; the result is the same with or without a listener. Also where the
// walk in file order gives up half-way and the search starts over.
TEST(CompareVerdata, ReportsItsLoadInStepsUpToTheWhole) {
  std::vector<Entry> base_entries;
  for (std::uint32_t k = 0; k < 200'000; ++k) base_entries.push_back({k % 7, k, Buf(k % 5, 1)});
  const Buf base = verdata(base_entries);
  std::vector<Entry> in_order = base_entries;
  in_order[5].data.push_back(2);
  std::vector<Entry> half_turned = in_order;
  std::reverse(half_turned.begin() + 150'000, half_turned.end());
  for (const auto& patched_entries : {in_order, half_turned}) {
    SCOPED_TRACE(&patched_entries == &in_order ? "in order" : "last quarter reversed");
    const Buf patched = verdata(patched_entries);
    test::VectorSink quiet;
    test::VectorSink heard;
    VerdataIssues issues;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> steps;
    const VerdataTotals plain = compare_verdata(base, patched, quiet, issues);
    const VerdataTotals stepped = compare_verdata(
        base, patched, heard, issues,
        [&](std::uint64_t done, std::uint64_t total) { steps.emplace_back(done, total); });
    EXPECT_EQ(heard.bytes, quiet.bytes);
    EXPECT_EQ(heard.bytes, record(in_order[5], 0));
    EXPECT_EQ(stepped.different, plain.different);
    // A patched file this large has its byte sum taken beside the comparison.
    EXPECT_EQ(stepped.byte_sum, common::add_byte_sum(0, patched));
    ASSERT_GE(steps.size(), 5u);
    EXPECT_LE(steps.size(), 20u);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(steps[i].second, 400'000u);
      if (i > 0) {
        EXPECT_GT(steps[i].first, steps[i - 1].first);
      }
    }
    EXPECT_EQ(steps.back().first, 400'000u);
  }
}

TEST(VerdataPatch, MalformedFilesGetOneLineEachNamingTheFile) {
  VerdataRun run;
  // {1, 3} points at byte 1 of each file, a 0 in both headers.
  Buf base = raw_verdata(4, {{1, 2, 1000, 3, 0}, {1, 3, 1, 1, 0}}, {});
  Buf patched = raw_verdata(7, {{1, 2, 0, 3, 0}, {5, 5, 60, 9, 0}, {1, 3, 1, 1, 0}}, {});
  run.files(base, patched);
  run.run();
  EXPECT_EQ(run.lines_after_banner(),
            (Lines{"Loading base Verdata into memory...", "Loading patched Verdata into memory...",
                   "Base verdata " + run.dir.file("base.mul") +
                       " is short: it holds 2 of the 4 entries that its header counts; the other 2 "
                       "take no part",
                   "Base verdata " + run.dir.file("base.mul") +
                       ": 1 entries with data outside the file match no patched entry",
                   "Patched verdata " + run.dir.file("patched.mul") +
                       " is short: it holds 3 of the 7 entries that its header counts; the other 4 "
                       "take no part",
                   "Patched verdata " + run.dir.file("patched.mul") +
                       ": 1 entries with data outside the file are left out of the patch",
                   "Total basics Blocks 4", "Total patched Blocks 7", "Different Blocks found : 1",
                   "Same Blocks found : 1"}));
  EXPECT_EQ(test::read_bytes(run.dir.file("shard_verdata.pch")),
            record(Entry{1, 2, Buf(patched.begin(), patched.begin() + 3)}, 0));
}

TEST(VerdataPatch, AFileShorterThanItsCountNamesIt) {
  struct Case {
    Buf base;
    std::string line;
    std::string total;
  };
  const std::vector<Case> cases = {
      {Buf{1, 2}, " is shorter than 4 bytes and holds no entries", "Total basics Blocks 0"},
      // A header alone that counts 5 entries holds none of them.
      {Buf{5, 0, 0, 0},
       " is short: it holds 0 of the 5 entries that its header counts; the other 5 take no part",
       "Total basics Blocks 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    VerdataRun run;
    run.files(c.base, verdata({kA}));
    run.run();
    Lines lines = run.lines_after_banner();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2], "Base verdata " + run.dir.file("base.mul") + c.line);
    EXPECT_EQ(lines[3], c.total);
    EXPECT_EQ(test::read_bytes(run.dir.file("shard_verdata.pch")), record(kA, 0));
  }
}

}  // namespace
}  // namespace tavrinel::patch
