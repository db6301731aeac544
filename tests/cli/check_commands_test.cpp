// apply, verify and picture end to end: seeded sample worlds are run with the real binary, then
// applied, verified and drawn; single bytes of the results are spoilt to see verify fail.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <png.h>
#include <sys/stat.h>
#endif

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "check/picture_key.h"
#include "check/relief.h"
#include "common/index_entry.h"
#include "common/le32.h"
#include "common/run_lock.h"
#include "sample/sample_world.h"
#include "settings/ini_file.h"
#include "support/child_process.h"
#include "support/cli_run.h"
#include "support/ended_process.h"
#include "support/png_decoder.h"
#include "support/temp_dir.h"

namespace tavrinel::cli {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::read_bytes;
using test::TempDir;
using test::write_file;

using test::cli;
using test::Result;

// A small sample world in dir, run with every generator on.
void run_sample(const TempDir& dir, std::uint64_t seed) {
  sample::write_sample_world(dir.path(),
                             {.seed = seed, .changes = 300, .verdata_entries = 150, .small = true});
  const Result run = cli(dir, "run");
  ASSERT_EQ(run.code, 0) << run.err;
}

void flip_byte(const std::string& path, std::size_t at) {
  Bytes bytes = read_bytes(path);
  ASSERT_LT(at, bytes.size()) << path;
  bytes[at] ^= 0x01;
  write_file(path, bytes);
}

// A block's content as a client reads it through its index: no data and length 0 look alike.
std::vector<Bytes> index_contents(const std::string& index_path, const std::string& data_path) {
  const Bytes index = read_bytes(index_path), data = read_bytes(data_path);
  std::vector<Bytes> blocks;
  for (std::size_t at = 0; at + 12 <= index.size(); at += 12) {
    const common::IndexEntry e = common::decode_index_entry(index.data() + at);
    if (!e.has_data() || e.length <= 0) {
      blocks.emplace_back();
      continue;
    }
    EXPECT_LE(std::size_t(e.lookup) + std::size_t(e.length), data.size());
    blocks.emplace_back(data.begin() + e.lookup, data.begin() + e.lookup + e.length);
  }
  while (!blocks.empty() && blocks.back().empty()) blocks.pop_back();
  return blocks;
}

using VerdataEntry = std::tuple<std::uint32_t, std::uint32_t, Bytes>;  // file id, block id, data

std::set<VerdataEntry> verdata_entries(const std::string& path) {
  const Bytes file = read_bytes(path);
  std::set<VerdataEntry> entries;
  for (std::uint32_t k = 0; k < common::read_le32(file.data()); ++k) {
    const std::uint8_t* e = file.data() + 4 + 20 * std::size_t{k};
    const std::uint32_t lookup = common::read_le32(e + 8), length = common::read_le32(e + 12);
    EXPECT_LE(std::size_t{lookup} + length, file.size());
    entries.emplace(common::read_le32(e), common::read_le32(e + 4),
                    Bytes(file.begin() + lookup, file.begin() + lookup + length));
  }
  return entries;
}

TEST(CheckCommands, SeededRoundTripsApplyToThePatchedCopiesAndVerify) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir dir;
    run_sample(dir, seed);
    const Result verify = cli(dir, "verify");
    EXPECT_EQ(verify.code, 0) << verify.out;
    EXPECT_NE(verify.out.find("map: 4096 blocks compared, "), std::string::npos) << verify.out;
    EXPECT_EQ(verify.out.find("FAILED"), std::string::npos) << verify.out;
    EXPECT_NE(verify.out.find("\nverify: OK (4 kinds)\n"), std::string::npos) << verify.out;

    const Result apply = cli(dir, "apply out");
    ASSERT_EQ(apply.code, 0) << apply.err;
    EXPECT_EQ(read_bytes(dir.file("out/map0.mul")), read_bytes(dir.file("patched/map0.mul")));
    EXPECT_EQ(index_contents(dir.file("out/staidx0.mul"), dir.file("out/statics0.mul")),
              index_contents(dir.file("patched/staidx0.mul"), dir.file("patched/statics0.mul")));
    EXPECT_EQ(index_contents(dir.file("out/multi.idx"), dir.file("out/multi.mul")),
              index_contents(dir.file("patched/multi.idx"), dir.file("patched/multi.mul")));
    // Every patched entry is in the applied verdata; the applied one also keeps base entries
    // that the patched copy replaced, as the run's comparison by content intends.
    const auto applied = verdata_entries(dir.file("out/verdata.mul"));
    for (const auto& entry : verdata_entries(dir.file("patched/verdata.mul"))) {
      EXPECT_EQ(applied.count(entry), 1u);
    }
    // The inputs are untouched: a second verify still holds.
    EXPECT_EQ(cli(dir, "verify").code, 0);
  }
}

TEST(CheckCommands, ASingleChangedByteInAnyPatchFileFailsVerifyAndNamesTheFile) {
  TempDir dir;
  run_sample(dir, 4);
  struct Case {
    const char* file;
    std::vector<std::size_t> offsets;
  };
  std::vector<std::size_t> first_index_record;
  for (std::size_t i = 0; i < 16; ++i) first_index_record.push_back(i);
  std::vector<std::size_t> first_verdata_record;
  for (std::size_t i = 0; i < 21; ++i) first_verdata_record.push_back(i);
  const Case cases[] = {
      {"Sample_map0.pch", {0, 1, 2, 3, 4, 5, 100, 199, 200 * 7 + 3}},
      {"Sample_staidx0.pch", first_index_record},
      {"Sample_statics0.pch", {0, 50}},
      {"Sample_multiidx.pch", first_index_record},
      {"Sample_multi.pch", {0, 77}},
      {"Sample_verdata.pch", first_verdata_record},
  };
  for (const Case& c : cases) {
    const Bytes original = read_bytes(dir.file(c.file));
    std::vector<std::size_t> offsets = c.offsets;
    offsets.push_back(original.size() - 1);
    for (std::size_t at : offsets) {
      SCOPED_TRACE(std::string(c.file) + " byte " + std::to_string(at));
      flip_byte(dir.file(c.file), at);
      const Result r = cli(dir, "verify");
      EXPECT_EQ(r.code, 1) << r.out;
      EXPECT_NE(r.out.find(std::string("\n  ") + c.file + ": "), std::string::npos) << r.out;
      write_file(dir.file(c.file), original);
    }
  }
  // A removal record's every field counts too.
  const Bytes records = read_bytes(dir.file("Sample_staidx0.pch"));
  std::size_t removal = records.size();
  for (std::size_t at = 0; at < records.size(); at += 16) {
    if (common::read_le32(records.data() + at) == 0xFFFFFFFFu) {
      removal = at;
      break;
    }
  }
  ASSERT_LT(removal, records.size());
  for (std::size_t i = 4; i < 12; ++i) {
    SCOPED_TRACE("removal record byte " + std::to_string(i));
    flip_byte(dir.file("Sample_staidx0.pch"), removal + i);
    EXPECT_EQ(cli(dir, "verify").code, 1);
    write_file(dir.file("Sample_staidx0.pch"), records);
  }
  EXPECT_EQ(cli(dir, "verify").code, 0);
}

TEST(CheckCommands, AWrongByteSumInTheDescriptorFailsVerify) {
  TempDir dir;
  run_sample(dir, 5);
  for (const char* key : {"PSStatic", "PSMap", "PSMulti", "PSVerdata"}) {
    SCOPED_TRACE(key);
    settings::IniFile descriptor(dir.file("Sample.ini"));
    const std::string sum = descriptor.read_string("Custom", key, "");
    descriptor.write_string("Custom", key, std::to_string(std::stoul(sum) + 1));
    const Result r = cli(dir, "verify");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find(std::string(key) + "=" + std::to_string(std::stoul(sum) + 1)),
              std::string::npos)
        << r.out;
    descriptor.write_string("Custom", key, sum);
  }
  settings::IniFile descriptor(dir.file("Sample.ini"));
  descriptor.write_string("Custom", "PSMap", "12x");
  EXPECT_EQ(cli(dir, "verify").code, 1);
}

TEST(CheckCommands, APatchedCopyChangedAfterTheRunFailsVerifyAndNamesIt) {
  TempDir dir;
  run_sample(dir, 6);
  // A byte of the data of the first block that has data in the patched copy.
  // The first entry with data in a patched index: where it stands, and where its data stand.
  auto first_with_data = [&](const char* index) {
    const Bytes bytes = read_bytes(dir.file(index));
    for (std::size_t at = 0; at + 12 <= bytes.size(); at += 12) {
      const common::IndexEntry e = common::decode_index_entry(bytes.data() + at);
      if (e.has_data() && e.length > 0) return std::pair{at, std::size_t(e.lookup)};
    }
    return std::pair{std::size_t{0}, std::size_t{0}};
  };
  const Bytes verdata = read_bytes(dir.file("patched/verdata.mul"));
  const std::pair<const char*, std::size_t> cases[] = {
      {"patched/map0.mul", 196 * 2000 + 50},
      {"patched/staidx0.mul", first_with_data("patched/staidx0.mul").first + 4},
      {"patched/statics0.mul", first_with_data("patched/staidx0.mul").second},
      {"patched/multi.idx", first_with_data("patched/multi.idx").first + 4},
      {"patched/multi.mul", first_with_data("patched/multi.idx").second},
      {"patched/verdata.mul", verdata.size() - 1},
  };
  for (const auto& [file, at] : cases) {
    SCOPED_TRACE(file);
    const Bytes original = read_bytes(dir.file(file));
    flip_byte(dir.file(file), at);
    const Result r = cli(dir, "verify");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(std::string("  ") + file + ": "), std::string::npos) << r.out;
    write_file(dir.file(file), original);
  }
}

TEST(CheckCommands, BlocksTheRunLeavesOutForMalformedInputAreCountedNotFailed) {
  TempDir dir;
  // Two blocks: block 0 changes; block 1's patched data lie outside the patched data file, and
  // the patched map lacks the base map's second block.
  Bytes base_index(24), patched_index(24);
  common::encode_index_entry({0, 4, 0}, base_index.data());
  common::encode_index_entry({4, 4, 0}, base_index.data() + 12);
  common::encode_index_entry({0, 4, 0}, patched_index.data());
  common::encode_index_entry({100, 4, 0}, patched_index.data() + 12);
  write_file(dir.file("bi"), base_index);
  write_file(dir.file("bd"), Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  write_file(dir.file("pi"), patched_index);
  write_file(dir.file("pd"), Bytes{9, 2, 3, 4});
  write_file(dir.file("bm"), Bytes(196 * 2, 1));
  write_file(dir.file("pm"), Bytes(196, 2));
  // The patched verdata's second entry points past the end of the file.
  auto le = [](std::uint32_t v) {
    Bytes b(4);
    common::write_le32(b.data(), v);
    return b;
  };
  Bytes verdata = le(2);
  for (std::uint32_t v : {1u, 2u, 44u, 2u, 0u, 1u, 3u, 1000u, 5u, 0u}) {
    const Bytes b = le(v);
    verdata.insert(verdata.end(), b.begin(), b.end());
  }
  verdata.push_back('a');
  verdata.push_back('b');
  write_file(dir.file("bv"), le(0));
  write_file(dir.file("pv"), verdata);
  write_file(dir.file("tavrinel.ini"),
             "[Custom]\nShardname=s\nPatchStatics=1\nPatchMap=1\nPatchVerdata=1\nOStaidx=bi\n"
             "OStatics=bd\nPStaidx=pi\nPStatics=pd\nOMap=bm\nPMap=pm\nOVerdata=bv\nPVerdata=pv\n");
  ASSERT_EQ(cli(dir, "run").code, 0);
  const Result r = cli(dir, "verify");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find(
                "statics: 393215 blocks compared, 1 changed and 0 removed by the patch, 1 left out "
                "for malformed input, 0 blocks differ"),
            std::string::npos)
      << r.out;
  EXPECT_NE(
      r.out.find("map: 1 blocks compared, 1 changed by the patch, 1 left out for malformed input"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  left out: block 1: its data in pd (lookup 100, length 4, extra 0) lie "
                       "outside the file\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  left out: block 1: pm does not hold it whole\n"), std::string::npos)
      << r.out;
  EXPECT_NE(
      r.out.find(
          "verdata: 1 patched entries compared, 0 found in the base, 1 records in the patch, 1 "
          "left out for malformed input, 0 entries missing"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  left out: entry 1: its data lie outside pv\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("multi: switched off, not checked"), std::string::npos) << r.out;
}

TEST(CheckCommands, ApplyRefusesTheWorkingDirectoryAndFoldersHoldingAnInput) {
  TempDir dir;
  run_sample(dir, 7);
  const std::set<std::string> before = {"base/map0.mul", "patched/map0.mul"};
  for (const char* target : {".", "base", "patched", "./base/"}) {
    SCOPED_TRACE(target);
    const Bytes base_map = read_bytes(dir.file("base/map0.mul"));
    const Result r = cli(dir, std::string("apply ") + target);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("name another folder"), std::string::npos) << r.err;
    EXPECT_EQ(read_bytes(dir.file("base/map0.mul")), base_map);
  }
  EXPECT_EQ(cli(dir, "apply").code, 2);
  {
    TempDir empty;
    write_file(empty.file("tavrinel.ini"), "[Custom]\n");
    const Result nothing = cli(empty, "verify");
    EXPECT_EQ(nothing.code, 1);
    EXPECT_NE(nothing.out.find("nothing to verify"), std::string::npos) << nothing.out;
  }
  EXPECT_EQ(cli(dir, "verify extra").code, 2);
  EXPECT_EQ(cli(dir, "picture p.png --scale 3").code, 2);
}

TEST(CheckCommands, ApplyStopsAtAMalformedPatchFileAndLeavesNoHalfCopy) {
  TempDir dir;
  run_sample(dir, 8);
  Bytes records = read_bytes(dir.file("Sample_map0.pch"));
  ASSERT_GE(records.size(), 400u);
  std::swap_ranges(records.begin(), records.begin() + 200, records.begin() + 200);  // descending
  write_file(dir.file("Sample_map0.pch"), records);
  const Result r = cli(dir, "apply out");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Sample_map0.pch: record 1 names block"), std::string::npos) << r.err;
  EXPECT_FALSE(test::exists(dir.file("out/map0.mul")));
}

struct DecodedPng {
  std::uint32_t width = 0, height = 0;
  Bytes pixels;
  check::Rgb at(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* p = pixels.data() + (std::size_t{y} * width + x) * 3;
    return {p[0], p[1], p[2]};
  }
};

DecodedPng decode_png(const std::string& path) {
#ifdef _WIN32
  // stb_image; libpng is not in the Windows build.
  DecodedPng result;
  const std::string bytes = test::read_file(path);
  test::DecodedRgb image = test::decode_png_rgb(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!image.error.empty()) {
    ADD_FAILURE() << path << ": " << image.error;
    return result;
  }
  result.width = image.width;
  result.height = image.height;
  result.pixels = std::move(image.pixels);
  return result;
#else
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  DecodedPng result;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    ADD_FAILURE() << path << ": " << image.message;
    return result;
  }
  image.format = PNG_FORMAT_RGB;
  result.width = image.width;
  result.height = image.height;
  result.pixels.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << path << ": " << image.message;
  }
  return result;
#endif
}

std::set<std::uint32_t> record_blocks(const std::string& path, std::size_t size,
                                      std::size_t block_at) {
  const Bytes bytes = read_bytes(path);
  std::set<std::uint32_t> blocks;
  for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
    blocks.insert(common::read_le32(bytes.data() + at + block_at));
  }
  return blocks;
}

TEST(CheckCommands, ThePictureDecodesToItsSizeWithTheChangedBlocksInTheirColours) {
  TempDir dir;
  run_sample(dir, 9);
  const Result r = cli(dir, "picture changes.png");
  ASSERT_EQ(r.code, 0) << r.err;
  const DecodedPng png = decode_png(dir.file("changes.png"));
  ASSERT_EQ(png.width, 768u);
  ASSERT_GT(png.height, 512u);

  const auto map_blocks = record_blocks(dir.file("Sample_map0.pch"), 200, 0);
  const auto statics_blocks = record_blocks(dir.file("Sample_staidx0.pch"), 16, 12);
  std::map<std::string, std::uint32_t> counts;
  for (std::uint32_t block = 0; block < 4096 + 512; ++block) {
    const bool map = map_blocks.count(block) > 0, statics = statics_blocks.count(block) > 0;
    const check::Rgb pixel = png.at(block / 512, block % 512);
    if (map && statics) {
      EXPECT_EQ(pixel, check::kBothChangeColour) << block;
      ++counts["both"];
    } else if (map) {
      EXPECT_EQ(pixel, check::kMapChangeColour) << block;
      ++counts["map"];
    } else if (statics) {
      EXPECT_EQ(pixel, check::kStaticsChangeColour) << block;
      ++counts["statics"];
    } else {
      EXPECT_TRUE(pixel != check::kMapChangeColour && pixel != check::kStaticsChangeColour &&
                  pixel != check::kBothChangeColour)
          << block;
    }
  }
  EXPECT_GT(counts["map"], 0u);
  EXPECT_GT(counts["statics"], 0u);
  // The small world holds 4096 blocks; the rest of the grid is drawn as no land.
  EXPECT_EQ(png.at(767, 511), check::kNoBlockColour);
  EXPECT_NE(r.out.find("map patch (red): " + std::to_string(counts["map"]) + " blocks\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("statics patch (cyan): " + std::to_string(counts["statics"]) + " blocks\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("both (yellow): " + std::to_string(counts["both"]) + " blocks\n"),
            std::string::npos)
      << r.out;

  // Below the map, the colour key that the desktop programs' saved picture carries.
  const check::RgbImage key =
      check::key_strip(768, {counts["map"], counts["statics"], counts["both"]});
  ASSERT_EQ(png.height, 512u + key.height);
  EXPECT_TRUE(std::equal(key.pixels.begin(), key.pixels.end(),
                         png.pixels.begin() + std::ptrdiff_t{768} * 512 * 3));

  ASSERT_EQ(cli(dir, "picture cells.png --scale 8").code, 0);
  const DecodedPng cells = decode_png(dir.file("cells.png"));
  EXPECT_EQ(cells.width, 6144u);
  EXPECT_EQ(cells.height, 4096u + check::key_strip(6144, {}).height);
}

// Every file in a folder, by name, with its content.
std::map<std::string, std::string> folder_files(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = test::read_file(entry.path().string());
  }
  return files;
}

bool holds_temporary_file(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".tavrinel-tmp-")) return true;
  }
  return false;
}

// The applied copies in out hold what the patched copies hold, as a client reads them.
void expect_applied_as_patched(const TempDir& dir, const std::string& out) {
  EXPECT_EQ(read_bytes(dir.file(out + "/map0.mul")), read_bytes(dir.file("patched/map0.mul")));
  EXPECT_EQ(index_contents(dir.file(out + "/staidx0.mul"), dir.file(out + "/statics0.mul")),
            index_contents(dir.file("patched/staidx0.mul"), dir.file("patched/statics0.mul")));
  EXPECT_EQ(index_contents(dir.file(out + "/multi.idx"), dir.file(out + "/multi.mul")),
            index_contents(dir.file("patched/multi.idx"), dir.file("patched/multi.mul")));
  const auto applied = verdata_entries(dir.file(out + "/verdata.mul"));
  for (const auto& entry : verdata_entries(dir.file("patched/verdata.mul"))) {
    EXPECT_EQ(applied.count(entry), 1u);
  }
}

TEST(CheckCommands, FullSizeWorldsRoundTripInEveryLayout) {
  struct Case {
    const char* changes;
    const char* layout;
  };
  std::vector<Case> cases = {{"5000", "ascending"},   {"5000", "rowmajor"},
                             {"5000", "descending"},  {"5000", "shuffled"},
                             {"50000", "ascending"},  {"50000", "rowmajor"},
                             {"50000", "descending"}, {"50000", "shuffled"}};
#if defined(__SANITIZE_ADDRESS__) || defined(_WIN32)
  // Eight full-size worlds take minutes under the sanitizers and under wine; the Linux dev build
  // runs them all, and the Windows build's bytes are compared with Linux's on a full-size world.
  cases = {{"5000", "shuffled"}};
#endif
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.changes) + " changes, " + c.layout);
    const Result sample =
        cli(dir, std::string("sample . --force --changes ") + c.changes + " --layout " + c.layout);
    ASSERT_EQ(sample.code, 0) << sample.err;
    ASSERT_EQ(cli(dir, "run").code, 0);
    const Result verify = cli(dir, "verify");
    EXPECT_EQ(verify.code, 0) << verify.out;
    EXPECT_NE(verify.out.find("\nverify: OK (4 kinds)\n"), std::string::npos) << verify.out;
    const Result apply = cli(dir, "apply out");
    ASSERT_EQ(apply.code, 0) << apply.err;
    expect_applied_as_patched(dir, "out");

    // One changed byte in the middle of any patch file fails verify, naming that file.
    for (const char* file : {"Sample_map0.pch", "Sample_staidx0.pch", "Sample_statics0.pch",
                             "Sample_multiidx.pch", "Sample_multi.pch", "Sample_verdata.pch"}) {
      SCOPED_TRACE(file);
      const Bytes original = read_bytes(dir.file(file));
      flip_byte(dir.file(file), original.size() / 2);
      const Result r = cli(dir, "verify");
      EXPECT_EQ(r.code, 1) << r.out;
      EXPECT_NE(r.out.find(std::string("\n  ") + file + ": "), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("\nverify: FAILED: "), std::string::npos) << r.out;
      write_file(dir.file(file), original);
    }
  }
}

// Two base files whose names differ in case only: on Windows one folder cannot hold both
// copies, so apply refuses before it writes anything; elsewhere both copies are written.
TEST(CheckCommands, ApplyWithBaseFilesNamedAlikeButForCase) {
  TempDir dir;
  sample::write_sample_world(dir.path(),
                             {.seed = 16, .changes = 300, .verdata_entries = 150, .small = true});
  std::filesystem::create_directory(dir.file("other"));
  std::filesystem::rename(dir.file("base/verdata.mul"), dir.file("other/MAP0.MUL"));
  settings::IniFile(dir.file("tavrinel.ini")).write_string("Custom", "OVerdata", "other/MAP0.MUL");
  ASSERT_EQ(cli(dir, "run").code, 0);
  const Result r = cli(dir, "apply out");
#ifdef _WIN32
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err,
            "apply: two base files are named map0.mul and MAP0.MUL; their copies would overwrite "
            "each other\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("out")));
#else
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_bytes(dir.file("out/map0.mul")), read_bytes(dir.file("patched/map0.mul")));
  EXPECT_TRUE(test::exists(dir.file("out/MAP0.MUL")));
#endif
}

// A copy that cannot be written (here past a file size limit) fails the whole apply, which says
// that nothing in the folder changed, and it did not.
TEST(CheckCommands, ApplyThatCannotWriteSaysNothingInTheFolderChanged) {
#ifdef _WIN32
  GTEST_SKIP() << "a file size limit (ulimit -f) is POSIX's";
#else
  TempDir dir;
  run_sample(dir, 17);
  ASSERT_EQ(cli(dir, "apply out").code, 0);
  const auto earlier = folder_files(dir.file("out"));
  const Result r = cli(dir, "apply out", "ulimit -f 16;");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Unable to write to out/staidx0.mul; nothing in out was changed.\n");
  EXPECT_TRUE(folder_files(dir.file("out")) == earlier);
  EXPECT_FALSE(holds_temporary_file(dir.file("out")));
#endif
}

TEST(CheckCommands, AFailedApplyLeavesEveryEarlierCopyAsItWas) {
  TempDir dir;
  run_sample(dir, 9);
  ASSERT_EQ(cli(dir, "apply out").code, 0);
  const auto earlier = folder_files(dir.file("out"));
  ASSERT_EQ(earlier.size(), 6u);

  // Kinds apply in the order statics, map, multi, verdata: a partial record at the end of any
  // patch file stops them all, also one of a kind that comes after copies already complete.
  for (const char* name : {"Sample_map0.pch", "Sample_multiidx.pch", "Sample_verdata.pch"}) {
    SCOPED_TRACE(name);
    const Bytes patch = read_bytes(dir.file(name));
    Bytes spoilt = patch;
    spoilt.push_back(0);
    write_file(dir.file(name), spoilt);
    const Result r = cli(dir, "apply out");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(std::string(name) + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; nothing in out was changed.\n"), std::string::npos) << r.err;
    EXPECT_TRUE(folder_files(dir.file("out")) == earlier);
    EXPECT_FALSE(holds_temporary_file(dir.file("out")));
    write_file(dir.file(name), patch);
  }
}

// The lock on OUT lasts the whole of apply, not only its start: a process that takes it while
// a copy is still temporary (uncommitted) would have run beside it. Probed from other processes
// all along a verdata apply of some length.
#ifndef _WIN32  // probes from forked processes; the lock itself is tested under wine too
TEST(CheckCommands, ApplyHoldsTheLockOnItsFolderForItsWholeRun) {
  TempDir dir;
  // Verdata of 400,000 entries of 160 bytes a side (64 MB), a tenth of them changed.
  for (const bool patched : {false, true}) {
    constexpr std::uint32_t kEntries = 400'000;
    constexpr std::uint32_t kLength = 160;
    const std::size_t table = 4 + std::size_t{20} * kEntries;
    Bytes file(table + std::size_t{kLength} * kEntries);
    common::write_le32(file.data(), kEntries);
    for (std::uint32_t k = 0; k < kEntries; ++k) {
      std::uint8_t* e = file.data() + 4 + std::size_t{20} * k;
      const std::size_t at = table + std::size_t{kLength} * k;
      common::write_le32(e + 4, k);
      common::write_le32(e + 8, static_cast<std::uint32_t>(at));
      common::write_le32(e + 12, kLength);
      for (std::uint32_t i = 0; i < kLength; ++i)
        file[at + i] = static_cast<std::uint8_t>(k * 7 + i);
      if (patched && k % 10 == 0) file[at] ^= 0xFF;
    }
    write_file(dir.file(patched ? "patched.ver" : "base.ver"), file);
  }
  write_file(
      dir.file("tavrinel.ini"),
      "[Custom]\nShardname=Sample\nPatchVerdata=1\nOVerdata=base.ver\nPVerdata=patched.ver\n");
  ASSERT_EQ(cli(dir, "run").code, 0);
  std::filesystem::create_directory(dir.file("out"));
  const std::string out = dir.file("out/");
  const pid_t apply = fork();
  if (apply == 0) {
    execl("/bin/sh", "sh", "-c",
          ("cd '" + dir.path() + "' && exec '" TAVRINEL_CLI_PATH "' apply out >/dev/null").c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Probes start once apply has begun its copy.
  for (int status = 0; !holds_temporary_file(out) && waitpid(apply, &status, WNOHANG) == 0;) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  int probes = 0;
  int refused = 0;
  for (int status = 0; waitpid(apply, &status, WNOHANG) == 0;) {
    const pid_t probe = fork();
    if (probe == 0) {
      try {
        const common::RunLock lock(out);
        // Held here: no copy of a running apply may be in the folder meanwhile.
        _exit(holds_temporary_file(out) ? 3 : 0);
      } catch (const std::exception&) {
        _exit(1);
      }
    }
    int probe_status = 0;
    waitpid(probe, &probe_status, 0);
    ASSERT_TRUE(WIFEXITED(probe_status));
    EXPECT_NE(WEXITSTATUS(probe_status), 3) << "the lock was free while apply wrote its copies";
    ++probes;
    if (WEXITSTATUS(probe_status) == 1) ++refused;
  }
  EXPECT_GT(refused, 0) << probes << " probes";
  EXPECT_FALSE(holds_temporary_file(out));
  // The base entries kept, then the patch's: as many entries as the patched copy.
  EXPECT_EQ(std::filesystem::file_size(dir.file("out/base.ver")),
            std::filesystem::file_size(dir.file("patched.ver")) + 40'000u * 20 + 40'000u * 160);
}
#endif

TEST(CheckCommands, AnApplyOutOfMemoryOnTheVerdataPatchNamesThePatchFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot hold the sanitizers' shadow memory";
#endif
#ifdef _WIN32
  GTEST_SKIP() << "the address-space limit is set with ulimit, which Windows lacks";
#endif
  TempDir dir;
  run_sample(dir, 15);
  // 6,000,000 records without data: 120 MB of patch file, whose entries do not fit in memory
  // beside it under 160 MiB of address space; the base verdata is small.
  Bytes records(std::size_t{6'000'000} * 20, 0);
  write_file(dir.file("Sample_verdata.pch"), records);
  const Result r = cli(dir, "apply out", "ulimit -v 163840;");
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.starts_with("Not enough memory to read Sample_verdata.pch (120000000 bytes)"))
      << r.err;
  EXPECT_FALSE(test::exists(dir.file("out/verdata.mul")));
}

TEST(CheckCommands, ApplyLocksItsFolderRemovesStaleTemporaryFilesAndReplacesNoFileOfTheRun) {
  TempDir dir;
  run_sample(dir, 10);
  std::filesystem::create_directory(dir.file("out"));
  // A temporary file of a process that is gone.
  const std::string stale =
      dir.file("out/.tavrinel-tmp-" + std::to_string(test::ended_process_id()) + "-x");
  write_file(stale, "half a copy");
  {
    const common::RunLock lock(dir.file("out/"));
    const Result r = cli(dir, "apply out");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Another run is in progress in out.\n");
  }
  // A link at a copy's name that leads to an input or to the descriptor is refused.
#ifndef _WIN32
  for (const char* target : {"../patched/map0.mul", "../Sample.ini", "../tavrinel.ini"}) {
    SCOPED_TRACE(target);
    std::filesystem::remove(dir.file("out/map0.mul"));
    std::filesystem::create_symlink(target, dir.file("out/map0.mul"));
    const std::string before = test::read_file(dir.file("out/map0.mul"));
    const Result r = cli(dir, "apply out");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Cannot create file out/map0.mul"), std::string::npos) << r.err;
    EXPECT_TRUE(test::read_file(dir.file("out/map0.mul")) == before);
  }
  std::filesystem::remove(dir.file("out/map0.mul"));
#endif
  ASSERT_EQ(cli(dir, "apply out").code, 0);
  EXPECT_FALSE(test::exists(stale));
  EXPECT_FALSE(holds_temporary_file(dir.file("out")));
  expect_applied_as_patched(dir, "out");
}

TEST(CheckCommands, ApplyTakesBaseFilesByAbsoluteAndNestedPaths) {
  TempDir dir;
  sample::write_sample_world(dir.path(),
                             {.seed = 11, .changes = 300, .verdata_entries = 150, .small = true});
  std::filesystem::create_directories(dir.file("client/old"));
  std::filesystem::rename(dir.file("base"), dir.file("client/old/base"));
  settings::IniFile ini(dir.file("tavrinel.ini"));
  ini.write_string("Custom", "OMap", dir.file("client/old/base/map0.mul"));
  ini.write_string("Custom", "OVerdata", dir.file("client/old/base/verdata.mul"));
  for (const char* key : {"OStaidx", "OStatics", "OMultiIdx", "OMulti"}) {
    const std::string name = ini.read_string("Custom", key, "").substr(5);  // after "base/"
    ini.write_string("Custom", key, "client/old/base/" + name);
  }
  ASSERT_EQ(cli(dir, "run").code, 0);
  const Result r = cli(dir, "apply copies/new");
  ASSERT_EQ(r.code, 0) << r.err;
  expect_applied_as_patched(dir, "copies/new");
}

TEST(CheckCommands, ApplyKilledAtRandomMomentsLeavesEveryCopyWhole) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "full-size applies take minutes under the sanitizers; the dev build runs them";
#endif
  TempDir dir;
  ASSERT_EQ(cli(dir, "sample . --seed 1").code, 0);
  ASSERT_EQ(cli(dir, "run").code, 0);
  ASSERT_EQ(cli(dir, "apply out").code, 0);
  const auto first = folder_files(dir.file("out"));
  ASSERT_EQ(cli(dir, "sample . --force --seed 2").code, 0);
  ASSERT_EQ(cli(dir, "run").code, 0);
  ASSERT_EQ(cli(dir, "apply second").code, 0);
  const auto second = folder_files(dir.file("second"));

  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(cli(dir, "apply timed").code, 0);
  const auto full = std::chrono::steady_clock::now() - started;
  std::mt19937 random(15);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    test::ChildProcess apply(dir.path(), {"apply", "out"});
    std::this_thread::sleep_for(full * std::uniform_real_distribution<double>(0, 1.2)(random));
    apply.kill();
    apply.wait();
    // Without a commit record the copies are one set or the other; with one (a kill during the
    // renames), each copy is the earlier whole file or the new whole file, and the next apply
    // finishes the set.
    auto copies = folder_files(dir.file("out"));
    const bool recorded = copies.erase(".tavrinel-commit") == 1;
    std::erase_if(copies,
                  [](const auto& file) { return file.first.starts_with(".tavrinel-tmp-"); });
    if (!recorded) {
      EXPECT_TRUE(copies == first || copies == second);
    }
    for (const auto& [name, content] : copies) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(content == first.at(name) || content == second.at(name));
    }
  }
  ASSERT_EQ(cli(dir, "apply out").code, 0);
  EXPECT_TRUE(folder_files(dir.file("out")) == second);
}

TEST(CheckCommands, ThePictureIsWrittenOnlyAsAPngFileOfItsOwn) {
  TempDir dir;
  run_sample(dir, 12);
  const std::string settings = test::read_file(dir.file("tavrinel.ini"));
  // Names that are no PNG file are a usage error, whatever they name.
  for (const char* name :
       {"patched/map0.mul", "tavrinel.ini", "Sample_map0.pch", "picture", "pic"}) {
    SCOPED_TRACE(name);
    const Result r = cli(dir, std::string("picture ") + name);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, std::string("picture: ") + name + " does not end in .png; name a PNG file\n");
  }
#ifndef _WIN32
  // A link to a file of the run is refused; one elsewhere is replaced, never written through.
  std::filesystem::create_symlink("tavrinel.ini", dir.file("settings.png"));
  std::filesystem::create_symlink("patched/map0.mul", dir.file("map.png"));
  for (const char* name : {"settings.png", "map.png"}) {
    const Result r = cli(dir, std::string("picture ") + name);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, std::string("Cannot create file ") + name + ".\n");
  }
  EXPECT_TRUE(test::read_file(dir.file("tavrinel.ini")) == settings);
  std::filesystem::create_symlink("/dev/full", dir.file("full.png"));
  EXPECT_EQ(cli(dir, "picture full.png").code, 0);
  EXPECT_TRUE(
      std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.file("full.png"))));
  // A FIFO is refused at once, without blocking.
  ASSERT_EQ(mkfifo(dir.file("fifo.png").c_str(), 0644), 0);
  const Result fifo = cli(dir, "picture fifo.png", "timeout 20");
  EXPECT_EQ(fifo.code, 1) << fifo.err;
  // A write that fails keeps the earlier picture.
  ASSERT_EQ(cli(dir, "picture keep.png").code, 0);
  const std::string kept = test::read_file(dir.file("keep.png"));
  const Result limited = cli(dir, "picture keep.png --scale 2", "ulimit -f 2;");
  EXPECT_EQ(limited.code, 1);
  EXPECT_EQ(limited.err, "Unable to write to keep.png.\n");
  EXPECT_TRUE(test::read_file(dir.file("keep.png")) == kept);
#endif
}

TEST(CheckCommands, SampleRefusesAFolderThatHoldsItsFilesUnlessForced) {
  const std::pair<const char*, const char*> cases[] = {{"tavrinel.ini", "[Custom]\nmine=1\n"},
                                                       {"base/map0.mul", "my map"},
                                                       {"patched/verdata.mul", "my verdata"}};
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    std::filesystem::create_directories(dir.file("w/base"));
    std::filesystem::create_directories(dir.file("w/patched"));
    write_file(dir.file(std::string("w/") + name), content);
    const Result r = cli(dir, "sample w --small");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, std::string("w already holds ") + name + "; choose a new or empty folder\n");
    EXPECT_EQ(test::read_file(dir.file(std::string("w/") + name)), content);
    EXPECT_FALSE(test::exists(dir.file("w/base/staidx0.mul")));
    EXPECT_EQ(cli(dir, "sample w --small --force").code, 0);
    EXPECT_NE(test::read_file(dir.file(std::string("w/") + name)), content);
  }
}

// sample checks its bounds before it writes anything, and never writes through a link at its
// base or patched folder, also with --force.
TEST(CheckCommands, SampleChecksItsBoundFirstAndWritesThroughNoFolderLink) {
  TempDir dir;
  const Result many = cli(dir, "sample w --verdata-entries 20000000");
  EXPECT_EQ(many.code, 2);
  EXPECT_EQ(many.err,
            "--verdata-entries 20000000 is more than the 1000000 entries that a sample verdata "
            "file may hold\n");
  EXPECT_FALSE(test::exists(dir.file("w")));
#ifndef _WIN32
  std::filesystem::create_directories(dir.file("w"));
  std::filesystem::create_directories(dir.file("elsewhere"));
  std::filesystem::create_directory_symlink("../elsewhere", dir.file("w/base"));
  for (const char* force : {"", " --force"}) {
    SCOPED_TRACE(force);
    const Result r = cli(dir, std::string("sample w --small") + force);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err,
              "w/base is a link, and sample writes nothing through a link; remove it or choose a "
              "new or empty folder\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("elsewhere")));
    EXPECT_FALSE(test::exists(dir.file("w/tavrinel.ini")));
  }
#endif
}

// A link at one of the world's names counts as a file there, also when it leads nowhere.
TEST(CheckCommands, SampleRefusesAFolderWithADanglingLinkAtOneOfItsNames) {
#ifdef _WIN32
  GTEST_SKIP() << "links need a privilege on Windows";
#endif
  TempDir dir;
  std::filesystem::create_directories(dir.file("w/base"));
  std::filesystem::create_symlink("nowhere/map0.mul", dir.file("w/base/map0.mul"));
  const Result r = cli(dir, "sample w --small");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "w already holds base/map0.mul; choose a new or empty folder\n");
  EXPECT_FALSE(test::exists(dir.file("w/base/staidx0.mul")));
  EXPECT_FALSE(test::exists(dir.file("w/nowhere/map0.mul")));
}

TEST(CheckCommands, VerifyMemoryDoesNotFollowALengthField) {
#ifdef _WIN32
  GTEST_SKIP() << "an address-space limit (ulimit -v) is POSIX's";
#endif
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot hold the sanitizers' shadow memory";
#endif
  TempDir dir;
  run_sample(dir, 13);
  // The first change record of each index patch claims 2 GiB of data less one byte.
  for (const char* file : {"Sample_staidx0.pch", "Sample_multiidx.pch"}) {
    Bytes records = read_bytes(dir.file(file));
    for (std::size_t at = 0; at + 16 <= records.size(); at += 16) {
      if (common::read_le32(records.data() + at) != 0xFFFFFFFFu) {
        common::write_le32(records.data() + at + 4, 0x7FFFFFFFu);
        break;
      }
    }
    write_file(dir.file(file), records);
  }
  // A verdata record claims as much.
  Bytes verdata = read_bytes(dir.file("Sample_verdata.pch"));
  common::write_le32(verdata.data() + 12, 0x7FFFFFFFu);
  write_file(dir.file("Sample_verdata.pch"), verdata);

  // 256 MiB of address space: far less than any of those lengths.
  const Result r = cli(dir, "verify", "ulimit -v 262144;");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("\nverify: FAILED: statics"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Sample_verdata.pch: the record at byte 0 (2147483647 bytes of data) "
                       "reaches past the end of the file"),
            std::string::npos)
      << r.out;
}

TEST(CheckCommands, AFileTooLargeForMemoryIsNamedWithItsSize) {
#ifdef _WIN32
  GTEST_SKIP() << "an address-space limit (ulimit -v) is POSIX's";
#endif
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot hold the sanitizers' shadow memory";
#endif
  TempDir dir;
  run_sample(dir, 14);
  // A patched verdata of 512 MiB (a sparse file) under 256 MiB of address space.
  std::filesystem::resize_file(dir.file("patched/verdata.mul"), std::uintmax_t{512} << 20);
  for (const char* command : {"run", "verify"}) {
    SCOPED_TRACE(command);
    const Result r = cli(dir, command, "ulimit -v 262144;");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(
        (r.err + r.out).find("Not enough memory to read patched/verdata.mul (536870912 bytes)"),
        std::string::npos)
        << r.err << r.out;
  }
}

}  // namespace
}  // namespace tavrinel::cli
