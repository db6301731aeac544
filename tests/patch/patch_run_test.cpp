/*
 * Tests a whole run from its request to what it leaves behind: the log, the patch files, the
 * descriptor and the state of the observer. Each test sets up files and settings in a fixture,
 * starts the run, and compares log and descriptor as exact text, so the order of lines counts.
 * Missing inputs only skip their generator, while a file that cannot be opened, created or written
 * ends the run with a message. Some tests run the same fixture twice, to show that a run leaves no
 * file open and no stale key in the descriptor.
 */
#include "patch/patch_run.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include "support/file_size_limit.h"
#endif
#include "support/run_fixture.h"

namespace tavrinel::patch {
namespace {

using test::read_file;
using test::RunFixture;
using test::write_file;
using Lines = std::vector<std::string>;

const std::string kStatics = "------------------ STATICS ------------------";
const std::string kMap = "------------------   MAP   ------------------";
const std::string kMulti = "------------------ MULTIS ------------------";
const std::string kVerdata = "------------------ VERDATA ------------------";
const std::string kFinished = "----------------- FINISHED -----------------";

TEST(PatchRun, AllSwitchesOffLogsTheBannersAndWritesOnlyTheDescriptorHeader) {
  RunFixture f;
  f.set("Shardname", "Britannia");
  f.set("IP", "10.0.0.1:2593");
  f.request.version = "2a";
  f.observer.gauge = 57;
  // The log expected below does not hold this line, so a run must clear the log before it writes
  // its first banner.
  f.observer.log = {"line of an earlier run"};
  auto report = f.run();
  EXPECT_FALSE(report.input_missing());
  EXPECT_EQ(report.switched_on, 0u);
  EXPECT_EQ(f.observer.log, (Lines{kStatics, kMap, kMulti, kVerdata, kFinished}));
  EXPECT_EQ(read_file(f.dir.file("Britannia.ini")),
            "[Custom]\r\nShardName=Britannia\r\nIP=10.0.0.1:2593\r\nVersion=2a\r\n");
  EXPECT_EQ(f.observer.gauge, 57) << "no generator ran, so the gauge keeps its progress";
  EXPECT_EQ(f.observer.gauge_max, 0x60000);
  // The run command is disabled once at the start and enabled once at the end.
  EXPECT_EQ(f.observer.run_enabled_calls, (std::vector<bool>{false, true}));
  EXPECT_EQ(f.observer.log_shows, 1);
  EXPECT_FALSE(test::exists(f.dir.file("Britannia_map0.pch")));
}

TEST(PatchRun, EveryMissingInputGetsItsLineAndTheGeneratorIsSkipped) {
  RunFixture f;
  f.set("PatchStatics", "1");
  f.set("PatchMap", "1");
  f.set("PatchMulti", "1");
  // An empty file still counts as present, so the two index files get no line. The statics data
  // paths stay unset, which gives the two messages with nothing between the colon and the verb.
  write_file(f.dir.file("idx"), "");
  write_file(f.dir.file("idx2"), "");
  write_file(f.dir.file("map"), std::string(196, 'a'));
  // A directory at an input's path is reported as missing, just like a path where nothing exists.
  std::filesystem::create_directory(f.dir.file("folder"));
  // Stands for the patch of an earlier run; a skipped generator must leave it untouched.
  write_file(f.dir.file("_multiidx.pch"), "earlier run");
  f.request.base_staidx = f.dir.file("idx");
  f.request.patched_staidx = f.dir.file("idx2");
  f.request.base_map = f.dir.file("map");
  f.request.patched_map = f.dir.file("folder");
  f.request.base_multi_idx = "no such file";
  f.observer.gauge = 9;
  auto report = f.run();
  EXPECT_TRUE(report.input_missing());
  EXPECT_EQ(report.switched_on, 3u);
  EXPECT_EQ(report.skipped, 3u);
  EXPECT_EQ(f.observer.log,
            (Lines{kStatics, "FEHLER:  existiert nicht", "FEHLER:  existiert nicht", kMap,
                   "FEHLER: " + f.dir.file("folder") + " existiert nicht", kMulti,
                   "FEHLER: no such file existiert nicht", "FEHLER:  existiert nicht",
                   "FEHLER:  existiert nicht", "FEHLER:  existiert nicht", kVerdata, kFinished}));
  // The descriptor is written even though all three generators were skipped, but it names none of
  // their switches.
  EXPECT_EQ(read_file(f.dir.file(".ini")), "[Custom]\r\nShardName=\r\nIP=\r\nVersion=\r\n");
  EXPECT_EQ(read_file(f.dir.file("_multiidx.pch")), "earlier run");
  EXPECT_FALSE(test::exists(f.dir.file("_staidx0.pch")));
  EXPECT_EQ(f.observer.gauge, 9);
}

TEST(PatchRun, TheSameFileAsBaseAndPatchedMapEndsTheRun) {
  RunFixture f;
  f.set("PatchMap", "1");
  write_file(f.dir.file("map"), std::string(196, 'a'));
  f.request.base_map = f.dir.file("map");
  f.request.patched_map = f.dir.file("map");
  EXPECT_EQ(f.run_error(), "Cannot open file " + f.dir.file("map"));
  EXPECT_EQ(f.observer.log, (Lines{kStatics, kMap}));
  EXPECT_FALSE(test::exists(f.dir.file(".ini"))) << "a failed run commits no descriptor";
  // The run command comes back even when the run ends in an error.
  EXPECT_EQ(f.observer.run_enabled_calls, (std::vector<bool>{false, true}));
  // Every file was released: the next run can open the map again.
  f.request.patched_map = f.dir.file("map2");
  write_file(f.dir.file("map2"), std::string(196, 'b'));
  EXPECT_EQ(f.run_error(), "(no error)");
}

TEST(PatchRun, AnOutputThatCannotBeCreatedEndsTheRun) {
  RunFixture f;
  f.set("PatchMap", "1");
  f.set("Shardname", "s");
  // The empty maps exist, so the check for missing inputs passes and the run gets as far as
  // creating its output.
  write_file(f.dir.file("a"), "");
  write_file(f.dir.file("b"), "");
  // A directory under the patch file's name makes creating that file fail on any platform, without
  // changing permissions.
  std::filesystem::create_directory(f.dir.file("s_map0.pch"));
  f.request.base_map = f.dir.file("a");
  f.request.patched_map = f.dir.file("b");
  EXPECT_EQ(f.run_error(), "Cannot create file s_map0.pch");
  EXPECT_EQ(f.observer.log.back(), kMap);
  EXPECT_FALSE(test::exists(f.dir.file("s.ini")));
}

// A write that fails (here past a file size limit) ends the run with its message; the earlier
// patch file of the name stays whole and no descriptor is written.
TEST(PatchRun, AFailedWriteEndsTheRunAndKeepsTheEarlierPatchWhole) {
#ifdef _WIN32
  GTEST_SKIP() << "a file size limit (ulimit -f) is POSIX's";
#else
  RunFixture f;
  f.set("PatchMap", "1");
  // All ten blocks differ, so the patch would need 10 * 200 = 2000 bytes, twice the limit of 1000
  // set below.
  std::vector<std::uint8_t> base(196 * 10, 1), patched(196 * 10, 2);
  write_file(f.dir.file("a"), base);
  write_file(f.dir.file("b"), patched);
  write_file(f.dir.file("_map0.pch"), "earlier patch");
  f.request.base_map = f.dir.file("a");
  f.request.patched_map = f.dir.file("b");
  std::string error;
  {
    // The inner block confines the limit to the run; the message is kept outside it and compared
    // afterwards.
    test::FileSizeLimit limit(1000);
    error = f.run_error();
  }
  EXPECT_EQ(error, "Unable to write to _map0.pch");
  EXPECT_EQ(read_file(f.dir.file("_map0.pch")), "earlier patch");
  EXPECT_FALSE(test::exists(f.dir.file(".ini")));
  EXPECT_NE(f.observer.log.back(), kFinished);
#endif
}

TEST(PatchRun, AReadOnlyDescriptorEndsTheRunBeforeAnyGenerator) {
  RunFixture f;
  write_file(f.dir.file("x.ini"), "[Custom]\r\nShardName=x\r\n");
  // On Windows the file's read-only attribute.
  std::filesystem::permissions(f.dir.file("x.ini"), std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::group_read |
                                                        std::filesystem::perms::others_read);
  f.set("Shardname", "x");
  EXPECT_EQ(f.run_error(), "Unable to write to " + f.dir.file("x.ini"));
  // Not even the first banner was logged, so the descriptor is tried before any kind is begun.
  EXPECT_TRUE(f.observer.log.empty());
}

TEST(PatchRun, TheDescriptorHoldsTheKeysOfThisRunOnlyAndKeepsForeignSections) {
  RunFixture f;
  f.set("Shardname", "s");
  f.set("PatchMap", "1");
  f.set("AutoUpdate", "1");
  f.set("AutoUpdateInfo", "http://example.invalid/s.inf");
  // Three bytes are no whole block, so the patch stays empty, but they are still summed: 1 + 2 + 3
  // gives the PSMap=6 expected below.
  write_file(f.dir.file("a"), std::vector<std::uint8_t>{1, 2, 3});
  write_file(f.dir.file("b"), std::vector<std::uint8_t>{1, 2, 3});
  f.request.base_map = f.dir.file("a");
  f.request.patched_map = f.dir.file("b");
  f.request.version = "7";
  write_file(f.dir.file("s.ini"), "[Notes]\r\nWho=operator\r\n");
  f.run();
  EXPECT_EQ(read_file(f.dir.file("s.ini")),
            "[Notes]\r\nWho=operator\r\n"
            "[Custom]\r\nShardName=s\r\nIP=\r\nVersion=7\r\nPatchMap=1\r\nPSMap=6\r\n"
            "[AutoUpdate]\r\nAutoUpdate=1\r\nInfo=http://example.invalid/s.inf\r\n");

  // The second run meets the descriptor of the first. With both switches off, PatchMap, PSMap and
  // the whole [AutoUpdate] section must go, while [Notes], which the run does not own, stays.
  f.set("PatchMap", "0");
  f.set("AutoUpdate", "0");
  f.request.version = "";
  f.run();
  EXPECT_EQ(read_file(f.dir.file("s.ini")),
            "[Notes]\r\nWho=operator\r\n[Custom]\r\nShardName=s\r\nIP=\r\nVersion=\r\n");
}

}  // namespace
}  // namespace tavrinel::patch
