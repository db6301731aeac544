// tavrinel-cli end to end: the real binary run in a fresh folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <vector>

#include "support/temp_dir.h"

namespace tavrinel::cli {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

struct Result {
  int code = -1;
  std::string out;
  std::string err;
};

Result cli(const TempDir& dir, const std::string& args) {
  std::string command = "cd '" + dir.path() + "' && '" TAVRINEL_CLI_PATH "' " + args +
                        " >'" + dir.file(".out") + "' 2>'" + dir.file(".err") + "' </dev/null";
  int status = std::system(command.c_str());
  Result r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_file(dir.file(".out"));
  r.err = read_file(dir.file(".err"));
  return r;
}

const char* kBanners =
    "------------------ STATICS ------------------\n"
    "------------------   MAP   ------------------\n";

TEST(Cli, RunReadsTheSettingsFileAndLogsToStdout) {
  TempDir dir;
  std::vector<std::uint8_t> base(196 * 3, 0), patched(196 * 3, 0);
  patched[196 + 1] = 9;
  write_file(dir.file("base.mul"), base);
  write_file(dir.file("patched.mul"), patched);
  write_file(dir.file("tavrinel.ini"),
             "[Custom]\nShardname=shard\nIP=127.0.0.1:2593\nVersion=3\nPatchMap=1\n"
             "OMap=base.mul\nPMap=patched.mul\n");
  Result r = cli(dir, "run");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "") << "stderr stays quiet when it is no terminal";
  EXPECT_EQ(r.out, std::string(kBanners) +
                       "Base map base.mul is short: it lacks block 3 and every block after it\n"
                       "Patched map patched.mul is short: it lacks block 3 and every block after it\n"
                       " MapPatchBlocks : 1\n MapPatchSize : 196\n"
                       "------------------ MULTIS ------------------\n"
                       "------------------ VERDATA ------------------\n"
                       "----------------- FINISHED -----------------\n");
  EXPECT_EQ(read_file(dir.file("shard.ini")),
            "[Custom]\r\nShardName=shard\r\nIP=127.0.0.1:2593\r\nVersion=3\r\nPatchMap=1\r\nPSMap=9\r\n");
  EXPECT_EQ(read_file(dir.file("shard_map0.pch")).size(), 200u);
}

TEST(Cli, ExitCodesTellScriptsHowTheRunEnded) {
  TempDir dir;
  Result none = cli(dir, "run");
  EXPECT_EQ(none.code, 0);
  EXPECT_FALSE(test::exists(dir.file("tavrinel.ini"))) << "a run never writes the settings";

  write_file(dir.file("tavrinel.ini"), "[Custom]\nPatchMap=1\nOMap=missing.mul\n");
  Result missing = cli(dir, "run");
  EXPECT_EQ(missing.code, 3);
  EXPECT_NE(missing.out.find("FEHLER: missing.mul existiert nicht\nFEHLER:  existiert nicht\n"),
            std::string::npos);
  EXPECT_NE(missing.out.find("FINISHED"), std::string::npos);

  write_file(dir.file("map.mul"), "x");
  write_file(dir.file("tavrinel.ini"), "[Custom]\nPatchMap=1\nOMap=map.mul\nPMap=map.mul\n");
  Result failed = cli(dir, "run");
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(failed.err, "Cannot open file map.mul.\n");
  EXPECT_EQ(failed.out, kBanners);

  EXPECT_EQ(cli(dir, "").code, 2);
  EXPECT_EQ(cli(dir, "frobnicate").code, 2);
  EXPECT_EQ(cli(dir, "run --bogus").code, 2);
}

TEST(Cli, HelpAndVersion) {
  TempDir dir;
  Result help = cli(dir, "--help");
  EXPECT_EQ(help.code, 0);
  for (const char* text : {"run", "tavrinel.ini", "PatchMap", "OMultiIdx", "Exit codes", "3  the run"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  Result version = cli(dir, "--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "tavrinel-cli 2.00.00\n");
}

}  // namespace
}  // namespace tavrinel::cli
