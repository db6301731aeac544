// The patch record readers against their writers, with more records than a reader's buffer
// holds: every record comes back by value, a record taken before a refill keeps its bytes, and a
// malformed file stops the reading with the reason.
#include "patch/patch_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/vector_sink.h"

namespace tavrinel::patch {
namespace {

using test::TempDir;
using test::write_file;

// Far more than the 4,096 records a fixed-size reader holds at once.
constexpr std::uint32_t kRecords = 10000;

TEST(PatchRecords, IndexAndMapRecordsComeBackByValueAcrossRefills) {
  TempDir dir;
  test::VectorSink index, map;
  std::array<std::uint8_t, kMapBlockSize> block{};
  for (std::uint32_t i = 0; i < kRecords; ++i) {
    const std::uint32_t b = 3 * i;
    if (i % 5 == 0) {
      write_removal_record(index, b);
    } else {
      write_change_record(index,
                          {static_cast<std::int32_t>(i), static_cast<std::int32_t>(i % 97),
                           static_cast<std::int32_t>(i * 7)},
                          b);
    }
    block.fill(static_cast<std::uint8_t>(i));
    write_map_record(map, b, block);
  }
  write_file(dir.file("index.pch"), index.bytes);
  write_file(dir.file("map.pch"), map.bytes);

  common::InputFile index_file(dir.file("index.pch"));
  IndexRecordReader index_records(index_file);
  common::InputFile map_file(dir.file("map.pch"));
  MapRecordReader map_records(map_file);
  // The first records stay as they were while the readers refill their buffers twice over.
  const std::optional<IndexRecord> first_index = index_records.next();
  const std::optional<MapRecord> first_map = map_records.next();
  ASSERT_TRUE(first_index && first_map);
  std::uint32_t count = 1;
  for (; count < kRecords; ++count) {
    SCOPED_TRACE(count);
    const auto r = index_records.next();
    const auto m = map_records.next();
    ASSERT_TRUE(r && m);
    EXPECT_EQ(r->block, 3 * count);
    EXPECT_EQ(r->removal(), count % 5 == 0);
    if (!r->removal()) {
      EXPECT_EQ(r->entry.extra, static_cast<std::int32_t>(count * 7));
    }
    EXPECT_EQ(m->block, 3 * count);
    EXPECT_EQ(m->bytes[195], static_cast<std::uint8_t>(count));
  }
  EXPECT_FALSE(index_records.next());
  EXPECT_FALSE(map_records.next());
  EXPECT_EQ(index_records.fault(), "");
  EXPECT_EQ(first_index->block, 0u);
  EXPECT_TRUE(first_index->removal());
  EXPECT_EQ(first_map->bytes[0], 0);
}

TEST(PatchRecords, FixedRecordsStopAtTheFirstMalformedOne) {
  TempDir dir;
  struct Case {
    std::vector<std::uint32_t> blocks;
    std::size_t tail;  // bytes of a partial record at the end
    std::uint32_t taken;
    std::string fault;
  } cases[] = {
      {{1, 2, 2}, 0, 2, "record 2 names block 2, not after block 2"},
      {{1, 0x60000}, 0, 1, "record 1 names block 393216, past the last block 393215"},
      {{4, 5}, 7, 2, "ends in a partial record of 7 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    test::VectorSink sink;
    for (std::uint32_t b : c.blocks) write_removal_record(sink, b);
    sink.bytes.resize(sink.bytes.size() + c.tail);
    write_file(dir.file("index.pch"), sink.bytes);
    common::InputFile file(dir.file("index.pch"));
    IndexRecordReader records(file);
    std::uint32_t taken = 0;
    while (records.next()) ++taken;
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(records.fault(), c.fault);
  }
}

TEST(PatchRecords, VerdataRecordsAndTheirDataInAnyPieces) {
  TempDir dir;
  test::VectorSink sink;
  std::uint32_t offset = 0;
  std::vector<std::uint8_t> data;
  // 10,000 records of 0 to 300 bytes: several times the reader's 64 KiB buffer.
  for (std::uint32_t i = 0; i < kRecords; ++i) {
    data.assign(i % 301, static_cast<std::uint8_t>(i));
    write_verdata_record(sink, {i, i + 1, offset, static_cast<std::uint32_t>(data.size()), i * 2},
                         data);
    offset += static_cast<std::uint32_t>(data.size());
  }
  write_file(dir.file("verdata.pch"), sink.bytes);
  for (const std::size_t piece : {std::size_t{7}, std::size_t{1} << 20}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    common::InputFile file(dir.file("verdata.pch"));
    VerdataRecordReader records(file);
    std::vector<std::uint8_t> buffer(piece);
    std::uint32_t count = 0;
    for (std::optional<VerdataEntry> e; (e = records.next()); ++count) {
      ASSERT_EQ(e->file_id, count);
      ASSERT_EQ(e->extra, count * 2);
      ASSERT_EQ(e->length, count % 301);
      // Every other record's data are passed over unread.
      if (count % 2 == 1) continue;
      std::uint32_t got = 0;
      for (std::size_t n; (n = records.read_data(buffer)) != 0;
           got += static_cast<std::uint32_t>(n)) {
        for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(buffer[k], static_cast<std::uint8_t>(count));
      }
      ASSERT_EQ(got, e->length);
    }
    EXPECT_EQ(count, kRecords);
    EXPECT_EQ(records.fault(), "");
  }

  // A record whose length reaches past the end stops the reading.
  sink.bytes.resize(sink.bytes.size() - 1);
  write_file(dir.file("cut.pch"), sink.bytes);
  common::InputFile cut(dir.file("cut.pch"));
  VerdataRecordReader records(cut);
  std::uint32_t count = 0;
  while (records.next()) ++count;
  EXPECT_EQ(count, kRecords - 1);
  EXPECT_NE(records.fault().find("reaches past the end of the file"), std::string::npos);
}

}  // namespace
}  // namespace tavrinel::patch
