// A run that cannot hurt: what a run refuses before it writes anything, and what it leaves
// when it fails or meets links, FIFOs, folders and other runs where its files should be.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "support/file_size_limit.h"
#include "support/paused_child.h"
#endif

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "common/index_entry.h"
#include "common/run_lock.h"
#include "patch/run_checks.h"
#include "patch/run_files.h"
#include "support/ended_process.h"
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
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every name in the folder with what it holds: a file's bytes, a link's target, or "(folder)".
using FolderState = std::map<std::string, std::string>;
FolderState state_of(const std::string& folder) {
  FolderState state;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      state[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      state[name] = "(folder)";
    } else {
      state[name] = read_file(entry.path().string());
    }
  }
  return state;
}

// The names whose content changed, came or went between two states of a folder.
std::vector<std::string> changed_names(const FolderState& before, const FolderState& after) {
  std::vector<std::string> names;
  for (const auto& [name, content] : before) {
    auto now = after.find(name);
    if (now == after.end()) {
      names.push_back(name + " (gone)");
    } else if (now->second != content) {
      names.push_back(name + " (changed)");
    }
  }
  for (const auto& [name, content] : after) {
    if (!before.contains(name)) names.push_back(name + " (new)");
  }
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

// The statics generator switched on with four small inputs (bi, bd, pi, pd) of 24 bytes of 1.
void statics_run(RunFixture& f) {
  f.set("PatchStatics", "1");
  for (const char* name : {"bi", "bd", "pi", "pd"})
    write_file(f.dir.file(name), std::string(24, '\1'));
  f.request.base_staidx = f.dir.file("bi");
  f.request.base_statics = f.dir.file("bd");
  f.request.patched_staidx = f.dir.file("pi");
  f.request.patched_statics = f.dir.file("pd");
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
    EXPECT_EQ(settings_file_clash(RunFiles(r), r).has_value(), c.clash);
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
#ifndef _WIN32
      {"symlink to the patched map",
       [](RunFixture& f) { fs::create_symlink("patched.map", f.dir.file("s_map0.pch")); }},
      {"hard link to the base map",
       [](RunFixture& f) { fs::create_hard_link("base.map", f.dir.file("s_map0.pch")); }},
#endif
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
    // A patch file that an input names is refused before the descriptor is written at all.
    if (test::exists(f.dir.file("s.ini"))) {
      EXPECT_EQ(read_file(f.dir.file("s.ini")).find("PatchMap"), std::string::npos);
    }
  }
}

// A link at a patch file's or the descriptor's name that leads elsewhere is replaced.
TEST(PatchRun, LinksAtOutputNamesAreReplacedNeverWrittenThrough) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need privileges on Windows";
#endif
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
  statics_run(f);
  f.set("Shardname", "s");
  write_file(f.dir.file("s_staidx0.pch"), "earlier index patch");
  fs::create_directory(f.dir.file("s_statics0.pch"));
  EXPECT_EQ(f.run_error(), "Cannot create file s_statics0.pch");
  EXPECT_EQ(read_file(f.dir.file("s_staidx0.pch")), "earlier index patch");
  for (const auto& name : names_in(f.dir.path()))
    EXPECT_FALSE(name.starts_with(common::kTempPrefix)) << name;
}

// A run that ends in an error commits nothing, wherever the error comes: the earlier release
// (patch files, descriptor, info file) stays byte for byte and no staged file stays behind,
// also when generators before the failure had completed.
TEST(PatchRun, ARunThatEndsInAnErrorCommitsNothing) {
  struct Case {
    const char* what;
    bool posix_only;
  } cases[] = {
      {"a folder at the second statics patch", false},
      {"an input held by another opener", false},
      {"a folder at the info file", false},
      {"a flush that fails", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
#ifdef _WIN32
    if (c.posix_only) continue;  // a file size limit (ulimit -f) is POSIX's
#endif
    RunFixture f;
    statics_run(f);
    map_run(f, "s");
    write_file(f.dir.file("pd"), std::string(48, '\2'));
    f.set("AutoUpdate", "1");
    f.set("LVersion", "1");
    f.request.version = "1";
    ASSERT_EQ(f.run_error(), "(no error)");
    // The next run would change every file of the release.
    f.request.version = "2";
    f.set("LVersion", "2");
    write_file(f.dir.file("patched.map"), std::string(196 * 4, '\3'));

    std::string expected;
    std::optional<common::InputFile> held;
    std::string error;
    const std::string what = c.what;
    if (what == "a folder at the second statics patch") {
      fs::remove(f.dir.file("s_statics0.pch"));
      fs::create_directory(f.dir.file("s_statics0.pch"));
      expected = "Cannot create file s_statics0.pch";
    } else if (what == "an input held by another opener") {
      expected = "Cannot open file " + f.dir.file("patched.map");
    } else if (what == "a folder at the info file") {
      fs::remove(f.dir.file("s.inf"));
      fs::create_directory(f.dir.file("s.inf"));
      expected = "Unable to write to " + f.dir.file("s.inf");
    } else {
      expected = "Unable to write to s_map0.pch";
    }
    const FolderState before = state_of(f.dir.path());
    // Held alone (on Windows nobody else may even read it), from here to the end of the run.
    if (what == "an input held by another opener") held.emplace(f.dir.file("patched.map"));
#ifndef _WIN32
    if (c.posix_only) {
      // Below the map patch's 800 bytes, above the statics patches already staged.
      test::FileSizeLimit limit(400);
      error = f.run_error();
    } else {
      error = f.run_error();
    }
#else
    error = f.run_error();
#endif
    held.reset();
    EXPECT_EQ(error, expected);
    EXPECT_EQ(changed_names(before, state_of(f.dir.path())), std::vector<std::string>{});
    EXPECT_EQ(std::count(f.observer.log.begin(), f.observer.log.end(), kFinished), 0);
  }
}

// An input of the run that is the descriptor, or with auto-update on the info file, whether
// named as it is, through a link, or before the run has created it, is refused before anything
// in the folder changes: the descriptor, the patch files, and the temporary files of others.
TEST(PatchRun, AnInputThatIsTheDescriptorOrTheInfoFileIsRefusedBeforeAnyWrite) {
  struct Case {
    const char* what;
    const char* output;  // the descriptor or the info file, "s.ini" or "s.inf"
    bool exists;         // whether it exists before the run
    void (*name_it)(RunFixture&);
  } cases[] = {
      {"the base map by its full path", "s.ini", true,
       [](RunFixture& f) { f.request.base_map = f.dir.file("s.ini"); }},
      {"the patched map by its relative name", "s.ini", true,
       [](RunFixture& f) { f.request.patched_map = "s.ini"; }},
#ifndef _WIN32
      {"the base map through a link", "s.ini", true,
       [](RunFixture& f) {
         fs::create_symlink("s.ini", f.dir.file("link.map"));
         f.request.base_map = f.dir.file("link.map");
       }},
      {"a hard link as input of a generator switched off", "s.ini", true,
       [](RunFixture& f) {
         fs::create_hard_link(f.dir.file("s.ini"), f.dir.file("hard.ver"));
         f.request.base_verdata = f.dir.file("hard.ver");
       }},
#endif
      {"the info file as the patched map", "s.inf", true,
       [](RunFixture& f) { f.request.patched_map = f.dir.file("s.inf"); }},
      {"a descriptor that the run would create first", "s.ini", false,
       [](RunFixture& f) { f.request.patched_statics = f.dir.file("s.ini"); }},
      {"an info file that the run would create", "s.inf", false,
       [](RunFixture& f) { f.request.patched_statics = f.dir.file("s.inf"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunFixture f;
    map_run(f, "s");
    f.set("AutoUpdate", "1");
    statics_run(f);
    if (c.exists) write_file(f.dir.file(c.output), "[Custom]\r\nShardName=earlier\r\n");
    write_file(f.dir.file("s_map0.pch"), "earlier map patch");
    write_file(f.dir.file("s_staidx0.pch"), "earlier index patch");
    write_file(f.dir.file(".tavrinel-tmp-" + std::to_string(test::ended_process_id()) + "-Ab12Cd"),
               "torn");
    c.name_it(f);
    const auto before = state_of(f.dir.path());
    EXPECT_EQ(f.run_error(), "Unable to write to " + f.dir.file(c.output));
    EXPECT_EQ(changed_names(before, state_of(f.dir.path())), std::vector<std::string>{});
    EXPECT_TRUE(f.observer.log.empty());
  }
}

// An input that names a patch file of a switched-on generator, whether it exists yet or not, would
// be read by a later generator after an earlier one wrote it: refused before anything is written.
TEST(PatchRun, AnInputThatIsAPatchFileOfTheRunIsRefusedBeforeAnyWrite) {
  struct Case {
    const char* what;
    const char* patch_file;
    bool exists;
  } cases[] = {
      {"the statics index patch, not yet written", "s_staidx0.pch", false},
      {"the statics data patch of an earlier run", "s_statics0.pch", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunFixture f;
    map_run(f, "s");
    statics_run(f);
    if (c.exists) write_file(f.dir.file(c.patch_file), "earlier patch");
    f.request.base_map = f.dir.file(c.patch_file);
    const auto before = state_of(f.dir.path());
    EXPECT_EQ(f.run_error(), std::string("Cannot create file ") + c.patch_file);
    EXPECT_EQ(changed_names(before, state_of(f.dir.path())), std::vector<std::string>{});
    EXPECT_TRUE(f.observer.log.empty());
  }
}

// Every spelling of a file of the run names that file: "." and ".." in the path, and on Windows
// "\" and "/" alike, any case, a drive letter in lower case and a dot at the name's end. An
// input spelled so is refused before anything is written, as the plain name is.
TEST(PatchRun, AnInputThatNamesAFileOfTheRunInAnySpellingIsRefusedBeforeAnyWrite) {
  auto on_windows = [](std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  };
  struct Case {
    const char* what;
    bool windows_only;
    std::string (*path)(const RunFixture&, std::string (*)(std::string));
    const char* output;  // the file the input names
  } cases[] = {
      {"a dot folder", false, [](const RunFixture&, auto) { return std::string("./s_map0.pch"); },
       "s_map0.pch"},
      {"a folder and back", false,
       [](const RunFixture& f, auto) { return f.dir.file("sub/../s_map0.pch"); }, "s_map0.pch"},
      {"the descriptor before it exists, through a dot folder", false,
       [](const RunFixture& f, auto) { return f.dir.file("./s.ini"); }, "s.ini"},
      {"backslashes", true, [](const RunFixture& f, auto w) { return w(f.dir.file("s_map0.pch")); },
       "s_map0.pch"},
      {"a dot folder with a backslash", true,
       [](const RunFixture&, auto) { return std::string(".\\s_map0.pch"); }, "s_map0.pch"},
      {"another case", true, [](const RunFixture& f, auto) { return f.dir.file("S_MAP0.pch"); },
       "s_map0.pch"},
      {"a drive letter in lower case", true,
       [](const RunFixture& f, auto w) {
         std::string path = w(f.dir.file("s_map0.pch"));
         path[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
         return path;
       },
       "s_map0.pch"},
      {"a dot at the end", true,
       [](const RunFixture& f, auto) { return f.dir.file("s_map0.pch."); }, "s_map0.pch"},
      {"the long-path prefix", true,
       [](const RunFixture& f, auto w) { return "\\\\?\\" + w(f.dir.file("s_staidx0.pch")); },
       "s_staidx0.pch"},
      {"the NT prefix, before the file exists", true,
       [](const RunFixture& f, auto w) { return "\\??\\" + w(f.dir.file("s_staidx0.pch")); },
       "s_staidx0.pch"},
      {"the descriptor with slashes and in capitals", true,
       [](const RunFixture& f, auto) {
         std::string path = f.dir.file("S.INI");
         std::replace(path.begin(), path.end(), '\\', '/');
         return path;
       },
       "s.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
#ifndef _WIN32
    if (c.windows_only) continue;
#endif
    RunFixture f;
    map_run(f, "s");
    fs::create_directory(f.dir.file("sub"));
    write_file(f.dir.file("s_map0.pch"), "earlier map patch");
    statics_run(f);
    f.set("PatchVerdata", "1");
    f.request.base_verdata = c.path(f, on_windows);
    f.request.patched_verdata = f.dir.file("patched.map");
    const auto before = state_of(f.dir.path());
    const std::string output = c.output;
    EXPECT_EQ(f.run_error(), output == "s.ini" ? "Unable to write to " + f.dir.file("s.ini")
                                               : "Cannot create file " + output);
    EXPECT_EQ(changed_names(before, state_of(f.dir.path())), std::vector<std::string>{});
    EXPECT_TRUE(f.observer.log.empty());
  }
}

// A shard name whose longest file name (shard + "_multiidx.pch") the system cannot take is
// refused before anything is written, with the reason; one character less runs.
TEST(PatchRun, AShardNameTooLongForAFileNameIsRefusedBeforeAnyWrite) {
  {
    RunFixture f;
    map_run(f, std::string(243, 's'));
    const auto before = state_of(f.dir.path());
    const std::string error = f.run_error();
    EXPECT_NE(error.find("_multiidx.pch 256 "), std::string::npos) << error;
    EXPECT_NE(error.find("more than the 255"), std::string::npos) << error;
    EXPECT_NE(error.find("Choose another shard name."), std::string::npos) << error;
    EXPECT_EQ(changed_names(before, state_of(f.dir.path())), std::vector<std::string>{});
  }
  RunFixture f;
  map_run(f, std::string(242, 's'));
  EXPECT_EQ(f.run_error(), "(no error)");
  EXPECT_EQ(read_file(f.dir.file(std::string(242, 's') + "_map0.pch")).size(), 200u);
}

// The second output of a generator fails only when its buffer is written out at the end (a file
// size limit above the size of the first output and below that of the second): neither output
// replaces its earlier file, since none does before all of them are complete.
TEST(PatchRun, ASecondOutputThatFailsAtItsLastFlushKeepsBothEarlierPatchFiles) {
#ifdef _WIN32
  GTEST_SKIP() << "a file size limit (ulimit -f) is POSIX's";
#else
  struct Case {
    const char* switch_key;
    InputRole base_index, base_data, patched_index, patched_data;
    const char* index_patch;
    const char* data_patch;
  } cases[] = {
      {"PatchStatics", &RunRequest::base_staidx, &RunRequest::base_statics,
       &RunRequest::patched_staidx, &RunRequest::patched_statics, "s_staidx0.pch",
       "s_statics0.pch"},
      {"PatchMulti", &RunRequest::base_multi_idx, &RunRequest::base_multi,
       &RunRequest::patched_multi_idx, &RunRequest::patched_multi, "s_multiidx.pch", "s_multi.pch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switch_key);
    RunFixture f;
    f.set(c.switch_key, "1");
    f.set("Shardname", "s");
    // One changed block of 4,000 bytes: an index patch of 16 bytes and a data patch of 4,000,
    // which the output's buffer holds until the end.
    std::vector<std::uint8_t> index(common::kIndexEntrySize);
    common::encode_index_entry({0, 4000, 0}, index.data());
    write_file(f.dir.file("base.idx"), index);
    write_file(f.dir.file("patched.idx"), index);
    write_file(f.dir.file("base"), std::string(4000, 'a'));
    write_file(f.dir.file("patched"), std::string(4000, 'b'));
    f.request.*c.base_index = f.dir.file("base.idx");
    f.request.*c.base_data = f.dir.file("base");
    f.request.*c.patched_index = f.dir.file("patched.idx");
    f.request.*c.patched_data = f.dir.file("patched");
    write_file(f.dir.file(c.index_patch), "earlier index patch");
    write_file(f.dir.file(c.data_patch), "earlier data patch");
    std::string error;
    {
      test::FileSizeLimit limit(2000);
      error = f.run_error();
    }
    EXPECT_EQ(error, std::string("Unable to write to ") + c.data_patch);
    EXPECT_EQ(read_file(f.dir.file(c.index_patch)), "earlier index patch");
    EXPECT_EQ(read_file(f.dir.file(c.data_patch)), "earlier data patch");
    EXPECT_FALSE(fs::exists(f.dir.file("s.ini")));
    for (const auto& name : names_in(f.dir.path()))
      EXPECT_FALSE(name.starts_with(common::kTempPrefix)) << name;
    // Without the limit the same run replaces both.
    EXPECT_EQ(f.run_error(), "(no error)");
    EXPECT_TRUE(read_file(f.dir.file(c.data_patch)) == std::string(4000, 'b'));
    EXPECT_EQ(read_file(f.dir.file(c.index_patch)).size(), 16u);
  }
#endif
}

// An observer that tries to take the run lock of the run's folder each time the run reports.
struct LockProbe : test::RecordingObserver {
  std::string dir;
  std::vector<std::string> answers;  // one per report
  void probe() {
    try {
      common::RunLock second(dir);
      answers.emplace_back("(lock taken)");
    } catch (const common::FileError& e) {
      answers.emplace_back(e.what());
    }
  }
  void log_line(std::string_view line) override {
    RecordingObserver::log_line(line);
    probe();
  }
  void progress(std::uint32_t done) override {
    RecordingObserver::progress(done);
    probe();
  }
};

// The lock is held from before the first write to the end of the run: every report, the closing
// line after the auto-update step included, finds it taken; after the run it is free again.
TEST(PatchRun, TheRunLockIsHeldThroughoutTheRun) {
  RunFixture f;
  map_run(f, "s");
  f.set("AutoUpdate", "1");
  LockProbe probe;
  probe.dir = f.dir.path();
  EXPECT_NO_THROW(run_patch(f.full_request(), probe));
  ASSERT_EQ(probe.log.back(), kFinished);
  const std::string taken =
      "Another run is in progress in " + f.dir.path().substr(0, f.dir.path().size() - 1);
  EXPECT_GE(probe.answers.size(), probe.log.size() + 2) << "every line and some progress";
  EXPECT_EQ(probe.answers, std::vector<std::string>(probe.answers.size(), taken));
  EXPECT_NO_THROW(common::RunLock after(f.dir.path()));
  // The lock leaves nothing in the folder.
  for (const auto& name : names_in(f.dir.path())) EXPECT_FALSE(name.starts_with(".")) << name;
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
// process stay: the test's own and those of another run that is writing (a stopped child), until
// that process is gone too.
TEST(PatchRun, RemovesTheTemporaryFilesOfKilledRuns) {
  RunFixture f;
  const std::string stale = ".tavrinel-tmp-" + std::to_string(test::ended_process_id()) + "-Ab12Cd";
  const std::string live = ".tavrinel-tmp-" + std::to_string(test::own_process_id()) + "-Ab12Cd";
  write_file(f.dir.file(stale), "torn");
  write_file(f.dir.file(live), "in progress");
#ifndef _WIN32
  test::PausedChild other_run(f.dir.path());
#endif
  EXPECT_EQ(f.run_error(), "(no error)");
  EXPECT_FALSE(test::exists(f.dir.file(stale)));
  EXPECT_TRUE(test::exists(f.dir.file(live)));
#ifndef _WIN32
  EXPECT_TRUE(test::exists(other_run.temp_file()));
  other_run.end();
  EXPECT_EQ(f.run_error(), "(no error)");
  EXPECT_FALSE(test::exists(other_run.temp_file()));
  EXPECT_TRUE(test::exists(f.dir.file(live)));
#endif
}

// Nothing blocks on a FIFO: as an input it is missing, as an output or descriptor refused.
TEST(PatchRun, AFifoAnywhereNeverHangsTheRun) {
#ifdef _WIN32
  GTEST_SKIP() << "FIFOs are POSIX's";
#else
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
#endif
}

// A folder where the descriptor or the info file should be is a write that fails, as any other.
TEST(PatchRun, AFolderAtTheDescriptorOrInfoPathIsAFailedWrite) {
  for (const char* name : {"s.ini", "s.inf"}) {
    SCOPED_TRACE(name);
    RunFixture f;
    map_run(f, "s");
    f.set("AutoUpdate", "1");
    fs::create_directory(f.dir.file(name));
    EXPECT_EQ(f.run_error(), "Unable to write to " + f.dir.file(name));
    EXPECT_TRUE(fs::is_directory(f.dir.file(name)));
    EXPECT_EQ(std::count(f.observer.log.begin(), f.observer.log.end(), kFinished), 0);
  }
}

// The verdata comparison views each file at the size it had when the view was made: a file that
// grows or is cut back meanwhile gives the bytes that fit, or, when the change is seen, the
// clean error; never a crash, never a byte outside the view (AddressSanitizer watches in the asan
// build).
TEST(PatchRun, AVerdataFileThatGrowsWhileLoadedGivesTheBytesThatFitOrAnError) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows an input is held alone: nobody can grow it during the run";
#endif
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
  const std::string changed =
      "Unable to read from " + f.dir.file("patched.ver") + ": it changed while it was read";
  for (int i = 0; i < 20; ++i) {
    const std::string error = f.run_error();
    EXPECT_TRUE(error == "(no error)" || error == changed) << error;
  }
  stop = true;
  grower.join();
  EXPECT_EQ(f.run_error(), "(no error)");
  EXPECT_EQ(f.observer.log.back(), kFinished);
}

// A file cut short after it was mapped (the base, cut when the patched file is loaded): the
// pages it lost read as zeros instead of ending the process with SIGBUS, and the run ends with
// the clean error, leaving no patch file.
TEST(PatchRun, AVerdataFileCutShortWhileMappedEndsTheRunWithAnError) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows an input is held alone: nobody can cut it short during the run";
#endif
  struct CuttingObserver : test::RecordingObserver {
    std::string victim;
    void log_line(std::string_view line) override {
      RecordingObserver::log_line(line);
      if (line == "Loading patched Verdata into memory...") fs::resize_file(victim, 24);
    }
  };
  RunFixture f;
  f.set("PatchVerdata", "1");
  f.set("Shardname", "s");
  // One entry whose 256 KiB of data lie on the pages after the table.
  std::vector<std::uint8_t> image(4 + 20 + (256 << 10), 0x5A);
  std::fill(image.begin(), image.begin() + 24, 0);
  image[0] = 1;
  image[4 + 8] = 24;      // lookup
  image[4 + 12 + 2] = 4;  // length 0x40000
  write_file(f.dir.file("base.ver"), image);
  image.back() = 0x5B;
  write_file(f.dir.file("patched.ver"), image);
  f.request.base_verdata = f.dir.file("base.ver");
  f.request.patched_verdata = f.dir.file("patched.ver");
  CuttingObserver observer;
  observer.victim = f.dir.file("base.ver");
  std::string error = "(no error)";
  try {
    run_patch(f.full_request(), observer);
  } catch (const std::exception& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "Unable to read from " + observer.victim + ": it changed while it was read");
  EXPECT_FALSE(fs::exists(f.dir.file("s_verdata.pch")));
}

}  // namespace
}  // namespace tavrinel::patch
