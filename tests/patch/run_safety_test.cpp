// A run that cannot hurt: what a run refuses before it writes anything, and what it leaves
// when it fails or meets links, FIFOs, folders and other runs where its files should be.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/run_lock.h"
#include "patch/run_checks.h"
#include "support/run_fixture.h"

namespace tavrinel::patch {
namespace {

using test::read_file;
using test::RunFixture;
using test::write_file;
namespace fs = std::filesystem;

const std::string kFinished = "----------------- FINISHED -----------------";

// The names in the folder, the settings file and the given ones aside.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The map generator switched on with two map files that differ in one block.
void map_run(RunFixture& f, const std::string& shard) {
  f.set("PatchMap", "1");
  f.set("Shardname", shard);
  std::vector<std::uint8_t> base(196 * 4, 1), patched(196 * 4, 1);
  patched[196] = 2;
  write_file(f.dir.file("base.map"), base);
  write_file(f.dir.file("patched.map"), patched);
  f.request.base_map = f.dir.file("base.map");
  f.request.patched_map = f.dir.file("patched.map");
}

TEST(ShardNameProblem, NamesTheCharacterThatMakesANameAPath) {
  struct Case {
    std::string name;
    const char* shown;  // in the message; nullptr for a good name
  } cases[] = {
      {"Britannia", nullptr},
      {"", nullptr},
      {"a.b-c_d e", nullptr},
      {"../../x", "\"/\""},
      {"/abs/p", "\"/\""},
      {"a\\b", "\"\\\""},
      {std::string("a\0b", 3), "NUL"},
      {"tab\there", "0x09"},
      {"del\x7F", "0x7F"},
      {".", "folder name"},
      {"..", "folder name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto problem = shard_name_problem(c.name);
    if (!c.shown) {
      EXPECT_EQ(problem, std::nullopt);
      continue;
    }
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find(c.shown), std::string::npos) << *problem;
  }
}

TEST(SettingsFileClash, TheDescriptorOrTheInfoFileMayNotBeTheSettingsFile) {
  RunRequest r;
  r.working_dir = "/srv/world/";
  r.settings_path = "/srv/world/tavrinel.ini";
  struct Case {
    const char* shard;
    bool auto_update;
    const char* settings_path;
    bool clash;
  } cases[] = {
      {"tavrinel", false, "/srv/world/tavrinel.ini", true},
      {"TAVRINEL", false, "/srv/world/tavrinel.ini", true},
      {"Tavrinel", true, "/srv/world/tavrinel.ini", true},
      {"shard", true, "/srv/world/tavrinel.ini", false},
      {"tavrinel", false, "/srv/world/Tavrinel.INF", false},
      {"tavrinel", true, "/srv/world/Tavrinel.INF", true},
      {"tavrinel", false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shard) + " " + c.settings_path);
    r.shard_name = c.shard;
    r.auto_update.on = c.auto_update;
    r.settings_path = c.settings_path;
    EXPECT_EQ(settings_file_clash(r).has_value(), c.clash);
  }
}

// Refusals that come before anything is written: the settings file, the folder and any earlier
// patch file stay byte for byte.
TEST(PatchRun, ABadShardNameOrTheSettingsFileAsDescriptorIsRefusedBeforeAnyWrite) {
  struct Case {
    std::string shard;
    const char* says;
  } cases[] = {
      {"../escape", "\"/\""},
      {"/abs/p", "\"/\""},
      {std::string("a\0b", 3), "NUL"},
      {"..", "folder name"},
      {"tavrinel", "the settings file"},
      {"TAVRINEL", "the settings file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shard);
    RunFixture f;
    map_run(f, c.shard);
    f.set("AutoUpdate", "1");
    write_file(f.dir.file("tavrinel_map0.pch"), "earlier");
    const auto names = names_in(f.dir.path());
    const std::string settings = read_file(f.dir.file("tavrinel.ini"));
    EXPECT_NE(f.run_error().find(c.says), std::string::npos);
    EXPECT_EQ(read_file(f.dir.file("tavrinel.ini")), settings);
    EXPECT_EQ(names_in(f.dir.path()), names);
    EXPECT_EQ(read_file(f.dir.file("tavrinel_map0.pch")), "earlier");
    EXPECT_TRUE(f.observer.log.empty());
  }
}

// An output name that is, or leads to, an input of the run (of any generator) is refused when
// that output would be created; the input stays as it was.
TEST(PatchRun, AnOutputThatIsAnInputOfTheRunIsRefused) {
  struct Case {
    const char* what;
    void (*make)(RunFixture&);
  } cases[] = {
      {"symlink to the patched map",
       [](RunFixture& f) { fs::create_symlink("patched.map", f.dir.file("s_map0.pch")); }},
      {"hard link to the base map",
       [](RunFixture& f) { fs::create_hard_link("base.map", f.dir.file("s_map0.pch")); }},
      {"the verdata generator's input",
       [](RunFixture& f) {
         write_file(f.dir.file("s_map0.pch"), "verdata input");
         f.request.base_verdata = f.dir.file("s_map0.pch");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunFixture f;
    map_run(f, "s");
    c.make(f);
    const std::string before = read_file(f.dir.file("s_map0.pch"));
    EXPECT_EQ(f.run_error(), "Cannot create file s_map0.pch");
    EXPECT_EQ(read_file(f.dir.file("s_map0.pch")), before);
    EXPECT_EQ(read_file(f.dir.file("s.ini")).find("PatchMap"), std::string::npos);
  }
}

// A link at a patch file's or the descriptor's name that leads elsewhere is replaced.
TEST(PatchRun, LinksAtOutputNamesAreReplacedNeverWrittenThrough) {
  RunFixture f;
  map_run(f, "s");
  fs::create_directory(f.dir.file("elsewhere"));
  write_file(f.dir.file("elsewhere/victim"), "victim");
  fs::create_symlink(f.dir.file("elsewhere/victim"), f.dir.file("s_map0.pch"));
  fs::create_symlink(f.dir.file("elsewhere/victim"), f.dir.file("s.ini"));
  fs::create_symlink("elsewhere/dangling", f.dir.file("s.inf"));
  f.set("AutoUpdate", "1");
  EXPECT_EQ(f.run_error(), "(no error)");
  EXPECT_EQ(read_file(f.dir.file("elsewhere/victim")), "victim");
  EXPECT_FALSE(test::exists(f.dir.file("elsewhere/dangling")));
  for (const char* name : {"s_map0.pch", "s.ini", "s.inf"})
    EXPECT_FALSE(fs::is_symlink(f.dir.file(name))) << name;
  EXPECT_EQ(read_file(f.dir.file("s_map0.pch")).size(), 200u);
}

// When the second output of a generator cannot be created, the first keeps its earlier file
// and no temporary file stays.
TEST(PatchRun, AFailedGeneratorKeepsItsEarlierPatchFilesWhole) {
  RunFixture f;
  f.set("PatchStatics", "1");
  f.set("Shardname", "s");
  for (const char* name : {"bi", "bd", "pi", "pd"})
    write_file(f.dir.file(name), std::string(24, '\1'));
  f.request.base_staidx = f.dir.file("bi");
  f.request.base_statics = f.dir.file("bd");
  f.request.patched_staidx = f.dir.file("pi");
  f.request.patched_statics = f.dir.file("pd");
  write_file(f.dir.file("s_staidx0.pch"), "earlier index patch");
  fs::create_directory(f.dir.file("s_statics0.pch"));
  EXPECT_EQ(f.run_error(), "Cannot create file s_statics0.pch");
  EXPECT_EQ(read_file(f.dir.file("s_staidx0.pch")), "earlier index patch");
  for (const auto& name : names_in(f.dir.path()))
    EXPECT_FALSE(name.starts_with(common::kTempPrefix)) << name;
}

TEST(PatchRun, ASecondRunInTheSameFolderIsRefusedAndTouchesNothing) {
  RunFixture f;
  map_run(f, "s");
  const auto names = names_in(f.dir.path());
  {
    common::RunLock other_run(f.dir.path());
    EXPECT_EQ(f.run_error(),
              "Another run is in progress in " + f.dir.path().substr(0, f.dir.path().size() - 1));
    EXPECT_EQ(names_in(f.dir.path()), names);
  }
  EXPECT_EQ(f.run_error(), "(no error)");
}

// Temporary files of processes that are gone are removed by the next run; those of a live
// process stay.
TEST(PatchRun, RemovesTheTemporaryFilesOfKilledRuns) {
  RunFixture f;
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string stale = ".tavrinel-tmp-" + std::to_string(gone) + "-Ab12Cd";
  const std::string live = ".tavrinel-tmp-" + std::to_string(getpid()) + "-Ab12Cd";
  write_file(f.dir.file(stale), "torn");
  write_file(f.dir.file(live), "in progress");
  EXPECT_EQ(f.run_error(), "(no error)");
  EXPECT_FALSE(test::exists(f.dir.file(stale)));
  EXPECT_TRUE(test::exists(f.dir.file(live)));
}

// Nothing blocks on a FIFO: as an input it is missing, as an output or descriptor refused.
TEST(PatchRun, AFifoAnywhereNeverHangsTheRun) {
  {
    RunFixture f;
    map_run(f, "s");
    fs::remove(f.dir.file("patched.map"));
    ASSERT_EQ(mkfifo(f.dir.file("patched.map").c_str(), 0644), 0);
    EXPECT_EQ(f.run_error(), "(no error)");
    EXPECT_EQ(f.observer.log[2], "FEHLER: " + f.dir.file("patched.map") + " existiert nicht");
  }
  {
    RunFixture f;
    map_run(f, "s");
    ASSERT_EQ(mkfifo(f.dir.file("s_map0.pch").c_str(), 0644), 0);
    EXPECT_EQ(f.run_error(), "Cannot create file s_map0.pch");
  }
  {
    RunFixture f;
    map_run(f, "s");
    ASSERT_EQ(mkfifo(f.dir.file("s.ini").c_str(), 0644), 0);
    EXPECT_EQ(f.run_error(), "Unable to write to " + f.dir.file("s.ini"));
  }
}

TEST(PatchRun, AFolderAtTheDescriptorOrInfoPathCannotBeRead) {
  for (const char* name : {"s.ini", "s.inf"}) {
    SCOPED_TRACE(name);
    RunFixture f;
    map_run(f, "s");
    f.set("AutoUpdate", "1");
    fs::create_directory(f.dir.file(name));
    EXPECT_EQ(f.run_error(), "Unable to read from " + f.dir.file(name));
  }
}

// The verdata loader asks for a file's size once and reads no more than its buffer holds,
// however the file grows meanwhile (AddressSanitizer watches the buffer in the asan build).
TEST(PatchRun, AVerdataFileThatGrowsWhileLoadedGivesTheBytesThatFit) {
  RunFixture f;
  f.set("PatchVerdata", "1");
  f.set("Shardname", "s");
  std::vector<std::uint8_t> image(4 + 20, 0);
  image[0] = 1;  // one entry with empty data
  write_file(f.dir.file("base.ver"), image);
  write_file(f.dir.file("patched.ver"), image);
  f.request.base_verdata = f.dir.file("base.ver");
  f.request.patched_verdata = f.dir.file("patched.ver");
  std::atomic<bool> stop{false};
  // Grows the file by 64 KB steps up to 2 MB, then cuts it back to its start, over and over.
  std::thread grower([&] {
    const std::string chunk(65536, 'g');
    while (!stop) {
      fs::resize_file(f.dir.file("patched.ver"), image.size());
      std::ofstream out(f.dir.file("patched.ver"), std::ios::binary | std::ios::app);
      for (int i = 0; i < 32 && !stop; ++i) out.write(chunk.data(), chunk.size()).flush();
    }
  });
  for (int i = 0; i < 20; ++i) EXPECT_EQ(f.run_error(), "(no error)");
  stop = true;
  grower.join();
  EXPECT_EQ(f.observer.log.back(), kFinished);
}

}  // namespace
}  // namespace tavrinel::patch
