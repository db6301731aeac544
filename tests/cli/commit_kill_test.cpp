// A command stopped at each of its renames in turn (killed, or the rename failing with EIO),
// through a preloaded rename() that counts its calls: the release folder or OUT then holds the
// earlier set of files or, once the next command has finished the interrupted commit, the new
// set, never a mix; and the next command says that it finished one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/file.h"
#include "common/file_commit.h"
#include "sample/sample_world.h"
#include "support/temp_dir.h"

namespace tavrinel::cli {
namespace {

using test::read_file;
using test::TempDir;
using Files = std::map<std::string, std::string>;

const std::vector<std::string> kRelease = {
    "Sample_staidx0.pch", "Sample_statics0.pch", "Sample_map0.pch", "Sample_multiidx.pch",
    "Sample_multi.pch",   "Sample_verdata.pch",  "Sample.ini",      "Sample.inf"};
const std::vector<std::string> kCopies = {"staidx0.mul", "statics0.mul", "map0.mul",
                                          "multi.idx",   "multi.mul",    "verdata.mul"};

struct Outcome {
  int status = 0;  // exit code, or -1 when killed
  std::string out;
  std::string err;
};

using Env = std::vector<std::pair<std::string, std::string>>;

// Runs tavrinel-cli with args in dir; with fault_at > 0 its fault_at-th rename kills it (or,
// with eio, fails); env sets further variables of the preloaded library (rename_fault.cpp).
Outcome cli(const std::string& dir, const std::vector<std::string>& args, int fault_at = 0,
            bool eio = false, const Env& env = {}) {
  const std::string out_path = dir + ".cli-out";
  const std::string err_path = dir + ".cli-err";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (freopen(out_path.c_str(), "w", stdout) == nullptr) _exit(127);
    if (freopen(err_path.c_str(), "w", stderr) == nullptr) _exit(127);
    if (fault_at > 0 || !env.empty()) {
      setenv("LD_PRELOAD", TAVRINEL_RENAME_FAULT_PATH, 1);
      if (fault_at > 0) setenv("TAVRINEL_FAULT_AT_RENAME", std::to_string(fault_at).c_str(), 1);
      if (eio) setenv("TAVRINEL_FAULT_MODE", "eio", 1);
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      // The sanitizers' runtime would otherwise refuse to follow a preloaded library.
      const char* asan = getenv("ASAN_OPTIONS");
      setenv("ASAN_OPTIONS",
             (std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
    }
    std::vector<char*> argv{const_cast<char*>(TAVRINEL_CLI_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(TAVRINEL_CLI_PATH, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out_path),
                  read_file(err_path)};
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return outcome;
}

Files files_of(const std::string& dir, const std::vector<std::string>& names) {
  Files files;
  for (const std::string& name : names) {
    files[name] = test::exists(dir + name) ? read_file(dir + name) : "(absent)";
  }
  return files;
}

void put(const std::string& dir, const Files& files) {
  for (const auto& [name, content] : files) test::write_file(dir + name, content);
}

bool holds_record(const std::string& dir) {
  return test::exists(dir + std::string(common::kCommitRecordName));
}

// A world whose release folder holds the files of an earlier run (seed 1) while its inputs give
// other files (seed 2): earlier and newer are the two whole releases.
struct TwoReleases {
  TempDir dir;
  Files earlier;
  Files newer;

  TwoReleases() {
    sample::SampleOptions options;
    options.seed = 1;
    options.small = true;
    sample::write_sample_world(dir.path(), options);
    EXPECT_EQ(cli(dir.path(), {"run"}).status, 0);
    earlier = files_of(dir.path(), kRelease);
    options.seed = 2;
    options.force = true;
    sample::write_sample_world(dir.path(), options);
    EXPECT_EQ(cli(dir.path(), {"run"}).status, 0);
    newer = files_of(dir.path(), kRelease);
    // The info file holds only settings, the same in both.
    for (const auto& [name, content] : earlier) {
      if (name != "Sample.inf") {
        EXPECT_NE(content, newer.at(name)) << name;
      }
    }
  }
};

TEST(CommitKill, ARunKilledAtEachRenameLeavesOneReleaseOrTheOther) {
  TwoReleases world;
  const std::string& dir = world.dir.path();
  const std::string settings = read_file(dir + "tavrinel.ini");
  int renames = 0;
  for (int at = 1; at < 40; ++at) {
    SCOPED_TRACE("killed at rename " + std::to_string(at));
    put(dir, world.earlier);
    const Outcome run = cli(dir, {"run"}, at);
    if (run.status == 0) break;  // fewer renames than at: the run went through
    ASSERT_EQ(run.status, -1);
    renames = at;
    ASSERT_EQ(read_file(dir + "tavrinel.ini"), settings);
    const bool recorded = holds_record(dir);
    // Before its record is complete a run has changed nothing.
    if (!recorded) {
      ASSERT_EQ(files_of(dir, kRelease), world.earlier);
    }

    // Whatever takes the folder next finishes the change, and says so.
    const Outcome verify = cli(dir, {"verify"});
    EXPECT_EQ(verify.out.find("Finished an interrupted run from ") == 0, recorded) << verify.out;
    EXPECT_FALSE(holds_record(dir));
    EXPECT_EQ(files_of(dir, kRelease), recorded ? world.newer : world.earlier);
    if (recorded) {
      EXPECT_EQ(verify.status, 0) << verify.out;
    }
  }
  // The commit record, then each of the eight files once.
  EXPECT_EQ(renames, 9);
  EXPECT_EQ(files_of(dir, kRelease), world.newer);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(common::kTempPrefix))
        << entry.path() << " stays after the run that went through";
  }
}

TEST(CommitKill, AnApplyKilledAtEachRenameLeavesOneSetOfCopiesOrTheOther) {
  TwoReleases world;
  const std::string& dir = world.dir.path();
  const std::string out = dir + "copies/";
  ASSERT_EQ(cli(dir, {"apply", "copies"}).status, 0);
  const Files newer = files_of(out, kCopies);
  Files earlier = newer;
  for (auto& [name, content] : earlier) content = "earlier copy of " + name;

  int renames = 0;
  for (int at = 1; at < 40; ++at) {
    SCOPED_TRACE("killed at rename " + std::to_string(at));
    put(out, earlier);
    const Outcome apply = cli(dir, {"apply", "copies"}, at);
    if (apply.status == 0) break;
    ASSERT_EQ(apply.status, -1);
    renames = at;
    const bool recorded = holds_record(out);
    if (!recorded) {
      ASSERT_EQ(files_of(out, kCopies), earlier);
    }
    // The next apply finishes the interrupted one first, then makes its own copies.
    const Outcome again = cli(dir, {"apply", "copies"});
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(again.out.find("Finished an interrupted apply from ") == 0, recorded) << again.out;
    EXPECT_EQ(files_of(out, kCopies), newer);
  }
  EXPECT_EQ(renames, 1 + static_cast<int>(kCopies.size()));
}

TEST(CommitKill, ARenameThatFailsAfterTheRecordIsFinishedByTheNextCommand) {
  TwoReleases world;
  const std::string& dir = world.dir.path();
  put(dir, world.earlier);
  // The third rename: the record and one patch file are in place, the rest not yet.
  const Outcome run = cli(dir, {"run"}, 3, true);
  EXPECT_NE(run.status, 0);
  ASSERT_TRUE(holds_record(dir));
  const Outcome verify = cli(dir, {"verify"});
  EXPECT_EQ(verify.status, 0) << verify.out;
  EXPECT_EQ(verify.out.find("Finished an interrupted run from "), 0u) << verify.out;
  EXPECT_EQ(files_of(dir, kRelease), world.newer);
}

TEST(CommitKill, AnIncompleteRecordIsDroppedAndChangesNothing) {
  TwoReleases world;
  const std::string& dir = world.dir.path();
  test::write_file(dir + std::string(common::kCommitRecordName),
                   "tavrinel commit record\ncommand run\nfile .tavrinel-tmp-1-x Sample.ini\n");
  const Outcome verify = cli(dir, {"verify"});
  EXPECT_EQ(verify.status, 0) << verify.out;
  EXPECT_EQ(verify.out.find("Dropped an incomplete commit record in "), 0u) << verify.out;
  EXPECT_FALSE(holds_record(dir));
  EXPECT_EQ(files_of(dir, kRelease), world.newer);
}

std::size_t temp_files_in(const std::string& dir) {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with(common::kTempPrefix)) ++n;
  }
  return n;
}

// A complete record that the next command cannot read (a failed open for want of permission,
// descriptors or memory, or a read that fails) is never taken for an incomplete one: the command
// stops with a message that names the record and what to do, the folder stays as the kill left
// it, staged files included, and once the record can be read the change is finished.
TEST(CommitKill, ARecordThatCannotBeReadStopsTheCommandAndKeepsTheFolder) {
  TwoReleases world;
  const std::string& dir = world.dir.path();
  for (const char* fault : {"EACCES", "EMFILE", "ENOMEM", "EIO"}) {
    SCOPED_TRACE(fault);
    put(dir, world.earlier);
    // The third rename: the record and one patch file are in place, the rest not yet.
    ASSERT_EQ(cli(dir, {"run"}, 3).status, -1);
    ASSERT_TRUE(holds_record(dir));
    const Files mixed = files_of(dir, kRelease);
    const std::size_t staged = temp_files_in(dir);
    ASSERT_GT(staged, 0u);
    for (const char* command : {"verify", "run"}) {
      const Outcome stopped = cli(dir, {command}, 0, false, {{"TAVRINEL_FAULT_RECORD", fault}});
      EXPECT_NE(stopped.status, 0) << command;
      EXPECT_NE(stopped.err.find("Cannot read the commit record " + dir + ".tavrinel-commit"),
                std::string::npos)
          << stopped.err;
      EXPECT_NE(stopped.err.find("run the command again"), std::string::npos) << stopped.err;
      EXPECT_TRUE(holds_record(dir));
      EXPECT_EQ(files_of(dir, kRelease), mixed);
      EXPECT_EQ(temp_files_in(dir), staged);
    }
    const Outcome verify = cli(dir, {"verify"});
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    EXPECT_EQ(verify.out.find("Finished an interrupted run from "), 0u) << verify.out;
    EXPECT_EQ(files_of(dir, kRelease), world.newer);
  }
}

// The record is on the disk before the first file takes its name: its content synced, then its
// rename, then the folder synced, and only then the first rename of a staged file (each of which
// was synced before).
TEST(CommitKill, TheRecordIsFlushedBeforeTheFirstRename) {
  TwoReleases world;
  const std::string& dir = world.dir.path();
  const std::string log = dir + ".calls";
  ASSERT_EQ(cli(dir, {"run"}, 0, false, {{"TAVRINEL_FAULT_LOG", log}}).status, 0);
  std::vector<std::string> calls;
  {
    std::istringstream lines(read_file(log));
    for (std::string line; std::getline(lines, line);) calls.push_back(line);
  }
  std::filesystem::remove(log);
  const std::string folder = std::filesystem::canonical(dir).string();
  // A call's paths by their file names: "rename FROM TO" gives FROM's and TO's, "fsync PATH"
  // PATH's, which is the folder itself for a sync of the folder.
  auto name = [](std::string_view path) { return std::string(common::file_name_of(path)); };
  auto from_of = [&](const std::string& c) { return name(c.substr(7, c.find(' ', 7) - 7)); };
  auto to_of = [&](const std::string& c) { return name(c.substr(c.find(' ', 7) + 1)); };
  auto index_of = [&](auto&& pred, long from = 0) {
    return static_cast<long>(std::find_if(calls.begin() + from, calls.end(), pred) - calls.begin());
  };
  const long end = static_cast<long>(calls.size());
  const long record_rename = index_of([&](const std::string& c) {
    return c.starts_with("rename ") && to_of(c) == common::kCommitRecordName;
  });
  ASSERT_LT(record_rename, end) << "the record was never renamed";
  const std::string record_temp = from_of(calls[record_rename]);
  const long record_synced = index_of(
      [&](const std::string& c) { return c.starts_with("fsync ") && name(c) == record_temp; });
  const long folder_synced =
      index_of([&](const std::string& c) { return c == "fsync " + folder; }, record_rename);
  const long first_file = index_of([&](const std::string& c) {
    return c.starts_with("rename ") && to_of(c) != common::kCommitRecordName;
  });
  EXPECT_LT(record_synced, record_rename);
  EXPECT_LT(record_rename, folder_synced);
  EXPECT_LT(folder_synced, first_file);
  ASSERT_LT(first_file, end);
  // Every staged file that takes a name was synced before the record.
  for (const std::string& call : calls) {
    if (!call.starts_with("rename ") || to_of(call) == common::kCommitRecordName) continue;
    const std::string staged = from_of(call);
    EXPECT_LT(index_of([&](const std::string& c) {
                return c.starts_with("fsync ") && name(c) == staged;
              }),
              record_rename)
        << call;
  }
}

// sample --force over an earlier world replaces it as one commit: killed at any rename, the
// folder holds the earlier world or, once the next command has finished the commit, the new one
// (tavrinel.ini whole in either), and no temporary file stays in base/ or patched/ after a
// sample that goes through.
TEST(CommitKill, ASampleKilledAtEachRenameLeavesOneWorldOrTheOther) {
  TempDir dir;
  const std::string& path = dir.path();
  std::vector<std::string> world = sample::sample_world_files();
  auto write_world = [&](const char* seed) {
    return cli(path, {"sample", "--small", "--force", "--seed", seed, "."});
  };
  ASSERT_EQ(write_world("2").status, 0);
  const Files newer = files_of(path, world);
  ASSERT_EQ(write_world("1").status, 0);
  const Files earlier = files_of(path, world);
  ASSERT_NE(earlier.at("base/map0.mul"), newer.at("base/map0.mul"));
  int renames = 0;
  for (int at = 1; at < 40; ++at) {
    SCOPED_TRACE("killed at rename " + std::to_string(at));
    ASSERT_EQ(write_world("1").status, 0);
    const Outcome sample = cli(path, {"sample", "--small", "--force", "--seed", "2", "."}, at);
    if (sample.status == 0) break;
    ASSERT_EQ(sample.status, -1);
    renames = at;
    const bool recorded = holds_record(path);
    if (!recorded) {
      ASSERT_EQ(files_of(path, world), earlier);
    }
    cli(path, {"verify"});
    EXPECT_FALSE(holds_record(path));
    EXPECT_EQ(files_of(path, world), recorded ? newer : earlier);
  }
  // The record, then the twelve copies and tavrinel.ini.
  EXPECT_EQ(renames, 14);
  for (const char* sub : {"", "base", "patched"}) {
    EXPECT_EQ(temp_files_in(path + sub), 0u) << sub;
  }
}

}  // namespace
}  // namespace tavrinel::cli
