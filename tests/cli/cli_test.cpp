// tavrinel-cli end to end: the real binary run in a fresh folder. On Windows the cases that
// need a POSIX shell, fork, FIFOs or ulimit are skipped with the reason.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/index_entry.h"
#include "common/le32.h"
#include "patch/patch_records.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace tavrinel::cli {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

using test::cli;
using test::Result;

// What a run prints before the map generator reports anything. It starts the log of a map run and
// is the whole log when the map file cannot be opened.
const char* kBanners =
    "------------------ STATICS ------------------\n"
    "------------------   MAP   ------------------\n";

TEST(Cli, RunReadsTheSettingsFileAndLogsToStdout) {
  TempDir dir;
  std::vector<std::uint8_t> base(196 * 3, 0), patched(196 * 3, 0);
  // A map block takes 196 bytes, so this is byte 1 of block 1 in a map of three blocks, numbered 0
  // to 2. That is why the log says that block 3 and those after it are lacking.
  patched[196 + 1] = 9;
  write_file(dir.file("base.mul"), base);
  write_file(dir.file("patched.mul"), patched);
  write_file(dir.file("tavrinel.ini"),
             "[Custom]\nShardname=shard\nIP=127.0.0.1:2593\nVersion=3\nPatchMap=1\n"
             "OMap=base.mul\nPMap=patched.mul\n");
  Result r = cli(dir, "run");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "") << "stderr stays quiet when it is no terminal";
  EXPECT_EQ(r.out,
            std::string(kBanners) +
                "Base map base.mul is short: it lacks block 3 and every block after it\n"
                "Patched map patched.mul is short: it lacks block 3 and every block after it\n"
                " MapPatchBlocks : 1\n MapPatchSize : 196\n"
                "------------------ MULTIS ------------------\n"
                "------------------ VERDATA ------------------\n"
                "----------------- FINISHED -----------------\n");
  // The output has CRLF line ends although the input had LF, and it leaves out the paths and the
  // generators that were not switched on. PSMap is the byte sum of the patched block, 195 zeros
  // and one 9; the block number 1 is not counted, or it would be 10.
  EXPECT_EQ(
      read_file(dir.file("shard.ini")),
      "[Custom]\r\nShardName=shard\r\nIP=127.0.0.1:2593\r\nVersion=3\r\nPatchMap=1\r\nPSMap=9\r\n");
  // One record is a 4-byte block number and 196 bytes of block. The MapPatchSize of 196 in the log
  // counts the block alone.
  EXPECT_EQ(read_file(dir.file("shard_map0.pch")).size(), 200u);
}

// A full-size index file (393,216 entries) whose entries are all `fill` except those given.
std::vector<std::uint8_t> index_file(
    common::IndexEntry fill, std::vector<std::pair<std::uint32_t, common::IndexEntry>> changes) {
  // The vector starts as zeros, takes `fill` in each entry and then the changes, so a given entry
  // replaces the fill. A block number in `changes` must be below kBlockCount, as it is used as an
  // index without a check.
  std::vector<std::uint8_t> out(std::size_t{common::kBlockCount} * common::kIndexEntrySize);
  for (std::uint32_t b = 0; b < common::kBlockCount; ++b) {
    common::encode_index_entry(fill, out.data() + b * common::kIndexEntrySize);
  }
  for (const auto& [block, entry] : changes) {
    common::encode_index_entry(entry, out.data() + block * common::kIndexEntrySize);
  }
  return out;
}

TEST(Cli, AFullRunWithEveryGeneratorWritesEveryPatchFile) {
  TempDir dir;
  // Statics: block 7 changes a byte, block 9 gains data.
  write_file(dir.file("staidx0.base"), index_file({0, 2, 0}, {{9, {-1, -1, 0}}}));
  write_file(dir.file("statics0.base"), "ab");
  // An entry is offset, length and one extra value. Block 7 moves from "ab" to bytes 2 and 3 of
  // "abaXc", which is "aX": the same size with new content. Block 9 had no data (-1, -1) and now
  // has "c" at offset 4: a different size. All other blocks still point at "ab", so the patch
  // holds 2 + 1 = 3 bytes, "aXc".
  write_file(dir.file("staidx0.new"), index_file({0, 2, 0}, {{7, {2, 2, 3}}, {9, {4, 1, 0}}}));
  write_file(dir.file("statics0.new"), "abaXc");
  // Map: one byte of block 2 changes.
  std::vector<std::uint8_t> map(std::size_t{common::kBlockCount} * 196, 0);
  write_file(dir.file("map.base"), map);
  // The base file is already on disk, so the same buffer can become the patched map.
  map[2 * 196 + 5] = 9;
  write_file(dir.file("map.new"), map);
  // Multi: block 0 loses its data, block 1 grows.
  write_file(dir.file("multi.idx.base"), index_file({-1, -1, 0}, {{0, {0, 3, 0}}, {1, {0, 3, 0}}}));
  write_file(dir.file("multi.mul.base"), "xyz");
  // Block 0 pointed at "xyz" and now has no data; block 1 grows from those 3 bytes to the 4 of
  // "wxyz". The log counts one patch block of 4 bytes, since a removal carries no data, yet the
  // index patch gets a record for both.
  write_file(dir.file("multi.idx.new"),
             index_file({-1, -1, 0}, {{0, {-1, -1, 0}}, {1, {0, 4, 0}}}));
  write_file(dir.file("multi.mul.new"), "wxyz");
  // Verdata: one entry of two is new.
  auto verdata = [](std::vector<std::array<std::uint32_t, 5>> entries, std::string_view data) {
    // The layout is a 4-byte count, then 20 bytes per entry as five little-endian numbers, then
    // the data. The third number is the data's offset from the start of the file, the fourth its
    // length.
    std::vector<std::uint8_t> out(4 + 20 * entries.size());
    common::write_le32(out.data(), static_cast<std::uint32_t>(entries.size()));
    for (std::size_t k = 0; k < entries.size(); ++k) {
      for (std::size_t f = 0; f < 5; ++f)
        common::write_le32(out.data() + 4 + 20 * k + 4 * f, entries[k][f]);
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
  };
  write_file(dir.file("verdata.base"), verdata({{1, 1, 24, 2, 0}}, "hi"));
  // A second entry pushes the data from 4 + 20 = 24 to 4 + 40 = 44, so the unchanged "hi" has a
  // new offset, and "abc" follows at 46. The run must still report the first entry as the same
  // block, which it can do only by looking at the content instead of the offset.
  const auto verdata_new = verdata({{1, 1, 44, 2, 0}, {1, 2, 46, 3, 7}}, "hiabc");
  write_file(dir.file("verdata.new"), verdata_new);
  write_file(
      dir.file("tavrinel.ini"),
      "[Custom]\nShardname=shard\nIP=1.2.3.4\nVersion=4\n"
      "PatchStatics=1\nPatchMap=1\nPatchMulti=1\nPatchVerdata=1\n"
      "OStaidx=staidx0.base\nOStatics=statics0.base\nPStaidx=staidx0.new\nPStatics=statics0.new\n"
      "OMap=map.base\nPMap=map.new\n"
      "OMultiIdx=multi.idx.base\nOMulti=multi.mul.base\nPMultiIdx=multi.idx.new\nPMulti=multi.mul."
      "new\n"
      "OVerdata=verdata.base\nPVerdata=verdata.new\n");

  Result r = cli(dir, "run");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "------------------ STATICS ------------------\n"
            " StaticSameSizedBlocks : 1\n StaticDifferentSizedBlocks 1\n"
            " StaticPatchBlocks : 2\n StaticPatchSize : 3\n"
            "------------------   MAP   ------------------\n"
            " MapPatchBlocks : 1\n MapPatchSize : 196\n"
            "------------------ MULTIS ------------------\n"
            " MultiSameSizedBlocks : 0\n MultiDifferentSizedBlocks 1\n"
            " MultiPatchBlocks : 1\n MultiPatchSize : 4\n"
            "------------------ VERDATA ------------------\n"
            "Loading base Verdata into memory...\nLoading patched Verdata into memory...\n"
            "Total basics Blocks 1\nTotal patched Blocks 2\n"
            "Different Blocks found : 1\nSame Blocks found : 1\n"
            "----------------- FINISHED -----------------\n");
  // For verdata the sum covers the complete new file, count and entries included, whereas the sums
  // of the other three kinds cover just the data in their patches.
  const std::uint32_t verdata_sum = [&] {
    std::uint32_t sum = 0;
    for (std::uint8_t b : verdata_new) sum += b;
    return sum;
  }();
  // Each sum is spelled out from the bytes that the patch carries: "aXc" for statics, the single 9
  // for the map and "wxyz" for multis.
  EXPECT_EQ(read_file(dir.file("shard.ini")),
            "[Custom]\r\nShardName=shard\r\nIP=1.2.3.4\r\nVersion=4\r\n"
            "PatchStatics=1\r\nPSStatic=" +
                std::to_string('a' + 'X' + 'c') +
                "\r\n"
                "PatchMap=1\r\nPSMap=9\r\n"
                "PatchMulti=1\r\nPSMulti=" +
                std::to_string('w' + 'x' + 'y' + 'z') +
                "\r\n"
                "PatchVerdata=1\r\nPSVerdata=" +
                std::to_string(verdata_sum) + "\r\n");

  // The expected index records come from the program's own record functions. This part of the test
  // therefore checks which blocks are written, with which entries and in what order, rather than
  // the byte layout of a record.
  auto record = [](common::IndexEntry e, std::uint32_t block) {
    auto rec = patch::change_record(e, block);
    return std::vector<std::uint8_t>(rec.begin(), rec.end());
  };
  auto join = [](std::vector<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // The records are built from the entries of the new index file, and they follow one another by
  // rising block number.
  EXPECT_EQ(test::read_bytes(dir.file("shard_staidx0.pch")),
            join({record({2, 2, 3}, 7), record({4, 1, 0}, 9)}));
  EXPECT_EQ(read_file(dir.file("shard_statics0.pch")), "aXc");
  auto map_patch = test::read_bytes(dir.file("shard_map0.pch"));
  // The size must hold before the buffer is read below, so this is an ASSERT that ends the test.
  ASSERT_EQ(map_patch.size(), 200u);
  EXPECT_EQ(common::read_le32(map_patch.data()), 2u);
  // The first 4 bytes are the block number, so byte 5 of the block lies at 4 + 5.
  EXPECT_EQ(map_patch[4 + 5], 9);
  // The removal of block 0 has a place of its own in the index patch, ahead of the change to block
  // 1, while the data patch holds nothing for it.
  auto removal = patch::removal_record(0);
  EXPECT_EQ(test::read_bytes(dir.file("shard_multiidx.pch")),
            join({{removal.begin(), removal.end()}, record({0, 4, 0}, 1)}));
  EXPECT_EQ(read_file(dir.file("shard_multi.pch")), "wxyz");
  // The verdata patch has no count in front: it is the new entry followed by its data. The offset
  // field reads 0 here, not the 46 of the source file; the other four numbers are taken over
  // unchanged.
  std::vector<std::uint8_t> verdata_patch(20);
  for (std::size_t f = 0; f < 5; ++f) {
    common::write_le32(verdata_patch.data() + 4 * f,
                       std::array<std::uint32_t, 5>{1, 2, 0, 3, 7}[f]);
  }
  verdata_patch.insert(verdata_patch.end(), {'a', 'b', 'c'});
  EXPECT_EQ(test::read_bytes(dir.file("shard_verdata.pch")), verdata_patch);
}

// Everything in the folder but the test's own captures of the output streams.
std::vector<std::string> folder_entries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name != ".out" && name != ".err") names.push_back(name);
  }
  // The order of a directory iterator is unspecified, so the names are sorted to make lists
  // comparable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Cli, EveryCommandButSampleNeedsTheSettingsFileInTheCurrentDirectory) {
  TempDir dir;
  std::string here = dir.path();
  // The path ends in a separator, and the message names the folder without it.
  here.pop_back();
  const std::string message = "No tavrinel.ini in " + here + "; run tavrinel-cli sample " + here +
                              " for an example, or start tavrinel there\n";
  // One command of each sort is tried with otherwise valid arguments, so that the missing settings
  // file is the sole reason for exit code 2.
  for (const char* command : {"run", "verify", "apply out", "picture changes.png"}) {
    SCOPED_TRACE(command);
    Result r = cli(dir, command);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(folder_entries(dir), std::vector<std::string>{}) << "nothing is written";
  }

#ifndef _WIN32
  // A link that leads nowhere is no settings file either, and stays as it is.
  ASSERT_EQ(symlink("elsewhere/tavrinel.ini", dir.file("tavrinel.ini").c_str()), 0);
  Result dangling = cli(dir, "run");
  EXPECT_EQ(dangling.code, 2);
  EXPECT_EQ(dangling.err, message);
  EXPECT_EQ(folder_entries(dir), std::vector<std::string>{"tavrinel.ini"});
  // Opening the link for writing could have created its target, so the place it points to is
  // checked as well as the link itself.
  EXPECT_FALSE(test::exists(dir.file("elsewhere")));
  // This removes the link, not what it points to, and leaves the folder empty for the sample
  // command.
  std::filesystem::remove(dir.file("tavrinel.ini"));
#endif

  // sample writes one.
  EXPECT_EQ(cli(dir, "sample --small w").code, 0);
  EXPECT_TRUE(test::exists(dir.file("w/tavrinel.ini")));
}

TEST(Cli, ExitCodesTellScriptsHowTheRunEnded) {
  TempDir dir;
  // With no generator switched on there is nothing to do, and that counts as success.
  write_file(dir.file("tavrinel.ini"), "[Custom]\n");
  Result none = cli(dir, "run");
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(read_file(dir.file("tavrinel.ini")), "[Custom]\n") << "a run never writes the settings";

  // OMap names a file that is not there and PMap is not set at all, hence a second FEHLER line
  // with an empty name between two spaces. The run skips the patch, goes on to FINISHED and
  // returns 3, which sets it apart from a run that broke off.
  write_file(dir.file("tavrinel.ini"), "[Custom]\nPatchMap=1\nOMap=missing.mul\n");
  Result missing = cli(dir, "run");
  EXPECT_EQ(missing.code, 3);
  EXPECT_NE(missing.out.find("FEHLER: missing.mul existiert nicht\nFEHLER:  existiert nicht\n"),
            std::string::npos);
  EXPECT_NE(missing.out.find("FINISHED"), std::string::npos);

  // The file exists, so it gets past the check that gave code 3 above, but a single byte is less
  // than one block. This ends the run at once with code 1, and the log stops after the banners
  // without FINISHED.
  write_file(dir.file("map.mul"), "x");
  write_file(dir.file("tavrinel.ini"), "[Custom]\nPatchMap=1\nOMap=map.mul\nPMap=map.mul\n");
  Result failed = cli(dir, "run");
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(failed.err, "Cannot open file map.mul.\n");
  EXPECT_EQ(failed.out, kBanners);

  // Mistakes on the command line give 2, the same code as a missing settings file: no command, an
  // unknown command and an unknown option.
  EXPECT_EQ(cli(dir, "").code, 2);
  EXPECT_EQ(cli(dir, "frobnicate").code, 2);
  EXPECT_EQ(cli(dir, "run --bogus").code, 2);
}

TEST(Cli, SkippedGeneratorsAreSummedUpOnStderrAndStdoutKeepsTheLog) {
  TempDir dir;
  for (const char* name : {"map.mul", "map2.mul", "verdata.mul", "verdata2.mul"}) {
    write_file(dir.file(name), std::vector<std::uint8_t>(196, 1));
  }
  // All four generators are on, but statics and multis have no paths and are skipped, which makes
  // 2 of 4. Stderr gets this one summary, while the FEHLER lines stay in the log on stdout.
  write_file(dir.file("tavrinel.ini"),
             "[Custom]\nPatchStatics=1\nPatchMap=1\nPatchMulti=1\nPatchVerdata=1\n"
             "OMap=map.mul\nPMap=map2.mul\nOVerdata=verdata.mul\nPVerdata=verdata2.mul\n");
  const Result r = cli(dir, "run");
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.err, "2 of 4 patches not written: see the FEHLER lines\n");
  EXPECT_NE(r.out.find("FEHLER:  existiert nicht\n"), std::string::npos);
  EXPECT_EQ(r.out.find("patches not written"), std::string::npos);

  // With the map as the only generator the total falls to 1, so it counts the generators switched
  // on, not all that exist, and the noun turns singular.
  write_file(dir.file("tavrinel.ini"), "[Custom]\nPatchMap=1\nOMap=missing.mul\nPMap=map.mul\n");
  EXPECT_EQ(cli(dir, "run").err, "1 of 1 patch not written: see the FEHLER lines\n");
}

TEST(Cli, AnUnknownCommandOrValueIsNamed) {
  TempDir dir;
  const Result unknown = cli(dir, "runn");
  EXPECT_EQ(unknown.code, 2);
  EXPECT_EQ(unknown.err,
            "runn is no command of tavrinel-cli; the commands are run, sample, apply, verify, "
            "pack, check-upload, picture (tavrinel-cli --help)\n");
  // A bad value is answered with the values that are allowed, so the user need not open the help.
  const Result layout = cli(dir, "sample --layout sideways w");
  EXPECT_EQ(layout.code, 2);
  EXPECT_NE(layout.err.find("sideways is no layout: name ascending, descending, rowmajor or "
                            "shuffled"),
            std::string::npos)
      << layout.err;
  EXPECT_EQ(layout.err.find("->"), std::string::npos) << layout.err;
}

TEST(Cli, AProgressBarShowsOnStderrWhenItIsATerminalAndStdoutKeepsTheLogAlone) {
#ifdef _WIN32
  GTEST_SKIP() << "needs script(1) for a terminal; wine gives the tests no console";
#else
  // The shell's own lookup decides: a result other than 0 means that script is not installed, and
  // the test is skipped instead of failing.
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  TempDir dir;
  // Four blocks that all differ give the bar several steps, so that a half-way state can be looked
  // for as well as the end.
  write_file(dir.file("base.mul"), std::vector<std::uint8_t>(196 * 4, 1));
  write_file(dir.file("patched.mul"), std::vector<std::uint8_t>(196 * 4, 2));
  // Read as little-endian numbers this is a count of 1, then the entry 1, 2, 24, 1, 0, then one
  // data byte, 7, at offset 24. Base and patched file are the same, as the test looks at the
  // loading and not at a difference.
  const std::vector<std::uint8_t> verdata = {1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 24,
                                             0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7};
  write_file(dir.file("base.ver"), verdata);
  write_file(dir.file("patched.ver"), verdata);
  write_file(dir.file("tavrinel.ini"),
             "[Custom]\nPatchMap=1\nOMap=base.mul\nPMap=patched.mul\n"
             "PatchVerdata=1\nOVerdata=base.ver\nPVerdata=patched.ver\n");
  // script(1) gives the program a terminal; stdout goes to a file, stderr to the terminal.
  std::string command = "cd '" + dir.path() +
                        "' && script -qec \"'" TAVRINEL_CLI_PATH
                        "' run >log.txt\" /dev/null >tty.txt";
  // The -e option makes script return the exit code of the program it runs, so 0 here means that
  // the run succeeded too.
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string tty = read_file(dir.file("tty.txt"));
  // Each phase is labelled with its banner's word; the verdata load shows its own share done.
  EXPECT_NE(tty.find("[########################################] 100% map"), std::string::npos)
      << tty;
  EXPECT_NE(tty.find(" 50% map"), std::string::npos);
  EXPECT_NE(tty.find(" 50% verdata: loading"), std::string::npos);
  EXPECT_NE(tty.find("] 100% verdata: loading"), std::string::npos);
  const std::string log = read_file(dir.file("log.txt"));
  // The bar starts with a bracket and the log's own lines contain none, so a single bracket would
  // betray a bar in the log.
  EXPECT_EQ(log.find('['), std::string::npos) << "the bar never reaches stdout";
  EXPECT_NE(log.find(" MapPatchBlocks : 4\n"), std::string::npos);
#endif
}

// Each command's help says once what it reads, writes and returns; the settings keys are
// run's alone, the exit codes the program's.
TEST(Cli, HelpAndVersion) {
  TempDir dir;
  Result help = cli(dir, "--help");
  EXPECT_EQ(help.code, 0);
  for (const char* text : {"run", "pack", "tavrinel.ini", "Exit codes", "3  run finished"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  // The key stands for the whole list of settings, which belongs in the help of run and would
  // swamp the general one.
  EXPECT_EQ(help.out.find("OMultiIdx"), std::string::npos);
  for (const char* command : {"run", "verify", "pack", "apply", "picture", "sample"}) {
    SCOPED_TRACE(command);
    const Result sub = cli(dir, std::string(command) + " --help");
    EXPECT_EQ(sub.code, 0);
    for (const char* part : {"\nReads ", "\nWrites ", "\nReturns "}) {
      const std::size_t at = sub.out.find(part);
      EXPECT_NE(at, std::string::npos) << part;
      // Searching again from just behind the first hit shows that the heading occurs exactly once.
      EXPECT_EQ(sub.out.find(part, at + 1), std::string::npos) << part << " twice";
    }
    EXPECT_EQ(sub.out.find("Exit codes"), std::string::npos);
    // Comparing two truth values covers both directions at once: the key must appear in the help
    // of run and must be absent from the others.
    EXPECT_EQ(sub.out.find("OMultiIdx") != std::string::npos, std::string(command) == "run");
  }
  EXPECT_EQ(cli(dir, "sample --help").out.find("->"), std::string::npos);
  Result version = cli(dir, "--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "tavrinel-cli 2.00.00\n");
}

// A map pair that differs in every one of its 8 blocks: a patch of 1,600 bytes.
[[maybe_unused]] void write_map_world(const TempDir& dir) {
  // The helper is marked maybe_unused because the tests that call it leave their bodies out on
  // Windows. A record is 4 + 196 bytes, so 8 blocks make 1,600. The settings name no shard, which
  // is why the output files are called _map0.pch and .ini, and the two map files double as verdata
  // input.
  write_file(dir.file("base.mul"), std::vector<std::uint8_t>(196 * 8, 1));
  write_file(dir.file("patched.mul"), std::vector<std::uint8_t>(196 * 8, 2));
  write_file(dir.file("tavrinel.ini"),
             "[Custom]\nPatchMap=1\nPatchVerdata=1\nOMap=base.mul\n"
             "PMap=patched.mul\nOVerdata=base.mul\nPVerdata=patched.mul\n");
}

// A standard output whose reader has gone never cuts the run short: every file is written,
// then the run ends with exit 1 and says why.
TEST(Cli, AClosedStandardOutputIsReportedAfterEveryFileIsWritten) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork and a pipe without reader";
#else
  TempDir dir;
  write_map_world(dir);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  // The read end is closed before the fork, so neither process holds a reader and the first write
  // of the child must fail. Left open in either one, the pipe would simply take the output.
  close(out[0]);
  pid_t pid = fork();
  // The child sets up its streams by hand, since stdout has to be the broken pipe. Stderr goes to
  // the .err file that is read below.
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    freopen(dir.file(".err").c_str(), "w", stderr);
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    execl(TAVRINEL_CLI_PATH, TAVRINEL_CLI_PATH, "run", static_cast<char*>(nullptr));
    // Reached only if exec failed. The code 127 cannot be mistaken for the expected 1, and _exit
    // leaves without flushing buffers copied from the test process.
    _exit(127);
  }
  close(out[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Writing to a pipe without reader raises SIGPIPE, which ends a process by default. The run must
  // instead come to a normal exit, and the exit code is meaningful only after this check.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read_file(dir.file(".err")), "Unable to write to standard output.\n");
  EXPECT_EQ(read_file(dir.file("_map0.pch")).size(), 1600u);
  // PSVerdata belongs to the last generator, so finding it shows that the run went on to its end
  // after the output had failed.
  EXPECT_NE(read_file(dir.file(".ini")).find("PSVerdata="), std::string::npos);
#endif
}

// Files that the run cannot write or read are reported, never a silent end or a hang.
TEST(Cli, LimitsAndStrangeFilesEndTheRunWithAMessage) {
#ifdef _WIN32
  GTEST_SKIP() << "needs ulimit -f and a FIFO";
#else
  TempDir dir;
  write_map_world(dir);
  // ulimit -f counts blocks of 512 bytes: the map patch cannot be written whole.
  Result limited = cli(dir, "run", "ulimit -f 1;");
  // The limit of 512 bytes is well below the 1,600 of the patch. Going over it raises SIGXFSZ,
  // which by default kills the process, so an exit with 1 and a message shows that the run dealt
  // with the failure itself. The incomplete patch must also be gone, or it could be taken for a
  // finished one.
  EXPECT_EQ(limited.code, 1);
  EXPECT_EQ(limited.err, "Unable to write to _map0.pch.\n");
  EXPECT_FALSE(test::exists(dir.file("_map0.pch")));

  // mkfifo fails if the name is already taken, so the real settings file has to go first.
  std::filesystem::remove(dir.file("tavrinel.ini"));
  ASSERT_EQ(mkfifo(dir.file("tavrinel.ini").c_str(), 0644), 0);
  // Opening a FIFO for reading normally waits until somebody opens it for writing, which nobody
  // does here. The run has to notice that this is no ordinary file, or the test would hang.
  Result fifo = cli(dir, "run");
  EXPECT_EQ(fifo.code, 1);
  EXPECT_NE(fifo.err.find("Unable to read from "), std::string::npos) << fifo.err;
#endif
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// A verdata file too large for the memory at hand names the file and its size.
TEST(Cli, AVerdataFileTooLargeForMemoryNamesItsSize) {
  // An ordinary if on a constant keeps the rest of the test compiled in both kinds of build.
  if (kAddressSanitizer)
    GTEST_SKIP() << "an address space limit and the sanitizer's shadow memory do not mix";
#ifdef _WIN32
  GTEST_SKIP() << "needs ulimit -v";
#endif
  TempDir dir;
  for (const char* name : {"base.ver", "patched.ver"}) {
    write_file(dir.file(name), "");
    // The type in front matters: 3 << 30 is 3,221,225,472, more than a 32-bit int can hold. The
    // file is extended without writing data, so a file system with sparse files spends hardly any
    // disk space on it.
    std::filesystem::resize_file(dir.file(name), std::uintmax_t{3} << 30);  // sparse
  }
  write_file(dir.file("tavrinel.ini"),
             "[Custom]\nPatchVerdata=1\nOVerdata=base.ver\nPVerdata=patched.ver\n");
  // The limit counts units of 1,024 bytes, so the program gets about 1 GB of address space, too
  // little for a file of 3 GiB. The base file is the one named in the message, which shows that
  // the run stops at the first load.
  Result r = cli(dir, "run", "ulimit -v 1000000;");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Not enough memory to read base.ver (3221225472 bytes)\n");
}

}  // namespace
}  // namespace tavrinel::cli
