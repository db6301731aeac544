// Seeded round trips: a sample world is patched, the patch files are applied to the base
// copies the way a player's updater would, and the result must hold what the patched copies hold.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "common/index_entry.h"
#include "common/le32.h"
#include "patch/patch_records.h"
#include "patch/patch_run.h"
#include "sample/sample_world.h"
#include "settings/ini_file.h"
#include "settings/settings_keys.h"
#include "support/recording_observer.h"
#include "support/temp_dir.h"

namespace tavrinel::check {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::read_bytes;

// A block's content as a client sees it through its index: its data, or none.
using Content = std::optional<Bytes>;

// Gives none for an entry with a negative lookup or length, or with a range that ends past the
// data. The sign checks come before the casts because a negative value cast to std::size_t turns
// huge. A range that ends exactly at the end of the data still counts.
Content content_of(const common::IndexEntry& e, const Bytes& data) {
  if (e.lookup == -1 || e.lookup < 0 || e.length < 0 ||
      std::size_t(e.lookup) + std::size_t(e.length) > data.size()) {
    return std::nullopt;
  }
  return Bytes(data.begin() + e.lookup, data.begin() + e.lookup + e.length);
}

// The place in the result is the block number, so entry 3 is read from byte 36 of the index. A
// tail shorter than 12 bytes is ignored.
std::vector<Content> contents(const Bytes& index, const Bytes& data) {
  std::vector<Content> blocks;
  for (std::size_t at = 0; at + 12 <= index.size(); at += 12) {
    blocks.push_back(content_of(common::decode_index_entry(index.data() + at), data));
  }
  return blocks;
}

// Compares what the blocks hold and not the bytes of the files, so patched data may lie at other
// offsets than in the patched copy. A failed ASSERT leaves only this function; the calling test
// goes on.
void expect_indexed_round_trip(const std::string& dir, const std::string& index_name,
                               const std::string& data_name, const std::string& index_patch,
                               const std::string& data_patch) {
  SCOPED_TRACE(index_name);
  auto applied =
      contents(read_bytes(dir + "base/" + index_name), read_bytes(dir + "base/" + data_name));
  const auto wanted =
      contents(read_bytes(dir + "patched/" + index_name), read_bytes(dir + "patched/" + data_name));
  const Bytes records = read_bytes(dir + index_patch);
  const Bytes patch_data = read_bytes(dir + data_patch);
  ASSERT_EQ(records.size() % patch::kPatchIndexRecordSize, 0u);
  std::size_t offset = 0;
  // The data patch has no positions of its own here: each record with data takes the next
  // entry.length bytes, in record order. Should a block come twice, the later record wins.
  for (std::size_t at = 0; at < records.size(); at += patch::kPatchIndexRecordSize) {
    const auto entry = common::decode_index_entry(records.data() + at);
    const std::uint32_t block = common::read_le32(records.data() + at + 12);
    ASSERT_LT(block, applied.size());
    // A lookup of -1 empties the block and takes nothing from the data patch, so offset must stay
    // where it is.
    if (entry.lookup == -1) {
      applied[block] = std::nullopt;
      continue;
    }
    ASSERT_LE(offset + std::size_t(entry.length), patch_data.size());
    applied[block] = Bytes(patch_data.begin() + offset, patch_data.begin() + offset + entry.length);
    offset += std::size_t(entry.length);
  }
  // Bytes left over would mean data that no record claims.
  EXPECT_EQ(offset, patch_data.size());
  ASSERT_EQ(applied.size(), wanted.size());
  for (std::size_t n = 0; n < wanted.size(); ++n) {
    // A block without data and one of length 0 look alike to a client.
    const bool applied_empty = !applied[n] || applied[n]->empty();
    const bool wanted_empty = !wanted[n] || wanted[n]->empty();
    // As optionals, none and an empty vector compare unequal, so without this skip the comparison
    // below would fail on them.
    if (applied_empty && wanted_empty) continue;
    ASSERT_EQ(applied[n], wanted[n]) << "block " << n;
  }
}

using VerdataKey = std::tuple<std::uint32_t, std::uint32_t, Bytes>;  // file id, block id, data

// A multiset keeps repeated entries and ignores their order in the file. The lookup is used to
// fetch the data but left out of the key, so an entry that merely moved still compares equal.
std::multiset<VerdataKey> verdata_entries(const Bytes& file) {
  std::multiset<VerdataKey> entries;
  const std::uint32_t count = common::read_le32(file.data());
  for (std::uint32_t k = 0; k < count; ++k) {
    // The count takes the first 4 bytes and each entry 20, so entry 2 starts at 4 + 40 = 44. Its
    // lookup counts from the start of the file.
    const std::uint8_t* e = file.data() + 4 + 20 * std::size_t{k};
    const std::uint32_t lookup = common::read_le32(e + 8), length = common::read_le32(e + 12);
    entries.emplace(common::read_le32(e), common::read_le32(e + 4),
                    Bytes(file.begin() + lookup, file.begin() + lookup + length));
  }
  return entries;
}

TEST(RoundTrip, ApplyingThePatchFilesToTheBaseCopiesGivesThePatchedCopies) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    test::TempDir dir;
    sample::write_sample_world(
        dir.path(), {.seed = seed, .changes = 300, .verdata_entries = 150, .small = true});
    settings::IniFile ini(dir.file("tavrinel.ini"));
    test::RecordingObserver observer;
    const auto request = patch::request_from_settings(ini.snapshot(), dir.path());
    ASSERT_FALSE(patch::run_patch(request, observer).input_missing());

    Bytes map = read_bytes(dir.file("base/map0.mul"));
    const Bytes map_patch = read_bytes(dir.file("Sample_map0.pch"));
    ASSERT_EQ(map_patch.size() % 200, 0u);
    for (std::size_t at = 0; at < map_patch.size(); at += 200) {
      // A record is a 4-byte block number and the 196 bytes of that block: block 2 overwrites
      // bytes 392 to 587 of the map. Blocks have fixed places, so the whole files can be compared
      // afterwards.
      const std::size_t block = common::read_le32(map_patch.data() + at);
      ASSERT_LE((block + 1) * 196, map.size());
      std::copy(map_patch.begin() + at + 4, map_patch.begin() + at + 200,
                map.begin() + block * 196);
    }
    EXPECT_EQ(map, read_bytes(dir.file("patched/map0.mul")));

    expect_indexed_round_trip(dir.path(), "staidx0.mul", "statics0.mul", "Sample_staidx0.pch",
                              "Sample_statics0.pch");
    expect_indexed_round_trip(dir.path(), "multi.idx", "multi.mul", "Sample_multiidx.pch",
                              "Sample_multi.pch");

    // Every patched verdata entry is in the base copy or in the patch, and the patch holds
    // nothing the base copy already had.
    const auto base = verdata_entries(read_bytes(dir.file("base/verdata.mul")));
    const auto patched = verdata_entries(read_bytes(dir.file("patched/verdata.mul")));
    const Bytes records = read_bytes(dir.file("Sample_verdata.pch"));
    std::multiset<VerdataKey> shipped;
    std::uint32_t offset = 0;
    for (std::size_t at = 0; at < records.size();) {
      ASSERT_LE(at + 20, records.size());
      const std::uint32_t lookup = common::read_le32(records.data() + at + 8);
      const std::uint32_t length = common::read_le32(records.data() + at + 12);
      // The lookup counts data bytes only, without the 20-byte headers between them. With lengths
      // 10 and 6 the lookups are 0 and 10, though the second record starts at byte 30.
      EXPECT_EQ(lookup, offset);
      ASSERT_LE(at + 20 + length, records.size());
      shipped.emplace(common::read_le32(records.data() + at),
                      common::read_le32(records.data() + at + 4),
                      Bytes(records.begin() + at + 20, records.begin() + at + 20 + length));
      offset += length;
      at += 20 + length;
    }
    // Only presence is checked, not how many times an entry occurs.
    for (const auto& entry : patched) {
      EXPECT_TRUE(base.count(entry) > 0 || shipped.count(entry) > 0);
    }
    for (const auto& entry : shipped) EXPECT_EQ(base.count(entry), 0u);
  }
}

}  // namespace
}  // namespace tavrinel::check
