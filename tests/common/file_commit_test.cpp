// FileCommit and the recovery of a commit that a kill interrupted, on the file layer alone.
#include "common/file_commit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/file_system.h"
#include "support/temp_dir.h"

namespace tavrinel::common {
namespace {

using test::exists;
using test::read_file;
using test::TempDir;
using test::write_file;

// A view, not a copy: the characters must outlive the returned Bytes. The string literals passed
// here last for the whole program.
Bytes text(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string record_path(const TempDir& dir) { return dir.file(std::string(kCommitRecordName)); }

// Covers both kinds of target: a.pch replaces an earlier file, while b.ini does not exist before
// the commit. The inner block ends before the final checks, so they see the folder after the
// destructors have run.
TEST(FileCommit, PutsEveryStagedFileInPlaceAndLeavesNoRecord) {
  TempDir dir;
  write_file(dir.file("a.pch"), "old a");
  {
    FileCommit commit(dir.path(), "run");
    OutputFile a(dir.file("a.pch"));
    a.write(text("new a"));
    commit.stage(a);
    commit.stage_text(dir.file("b.ini"), "new b");
    // Staged is not yet in place.
    EXPECT_EQ(read_file(dir.file("a.pch")), "old a");
    EXPECT_FALSE(exists(dir.file("b.ini")));
    commit.commit();
  }
  EXPECT_EQ(read_file(dir.file("a.pch")), "new a");
  EXPECT_EQ(read_file(dir.file("b.ini")), "new b");
  EXPECT_FALSE(exists(record_path(dir)));
  EXPECT_EQ(remove_stale_temp_files(dir.path()), 0u);
}

// The block ends without commit(), so leaving it has to discard the staged file.
TEST(FileCommit, WithoutCommitNothingChangesAndNoStagedFileStays) {
  TempDir dir;
  write_file(dir.file("a.pch"), "old a");
  {
    FileCommit commit(dir.path(), "run");
    OutputFile a(dir.file("a.pch"));
    a.write(text("new a"));
    commit.stage(a);
  }
  EXPECT_EQ(read_file(dir.file("a.pch")), "old a");
  // Counts every entry instead of looking for known names, so a leftover temporary file or commit
  // record would be noticed whatever it is called. Only a.pch may remain.
  std::size_t names = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++names;
  }
  EXPECT_EQ(names, 1u);
}

// The staged files may stay open until the commit syncs them: a commit, made or dropped, leaves
// none of them open.
TEST(FileCommit, LeavesNoStagedFileOpenWhetherMadeOrDropped) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows syncs and closes each staged file as it is complete";
#endif
  const std::filesystem::path fds = "/proc/self/fd";
  if (!std::filesystem::is_directory(fds)) GTEST_SKIP() << "no /proc/self/fd to count them by";
  auto open_files = [&] {
    return std::distance(std::filesystem::directory_iterator(fds),
                         std::filesystem::directory_iterator());
  };
  TempDir dir;
  const auto before = open_files();
  for (const bool made : {true, false}) {
    FileCommit commit(dir.path(), "run");
    OutputFile a(dir.file("a.pch"));
    a.write(text("new a"));
    a.finish();
    commit.stage(a);
    commit.stage_text(dir.file("b.ini"), "new b");
    if (made) {
      commit.commit();
      EXPECT_EQ(open_files(), before);
    }
  }
  EXPECT_EQ(open_files(), before);
  EXPECT_EQ(read_file(dir.file("a.pch")), "new a");
  EXPECT_EQ(remove_stale_temp_files(dir.path()), 0u);
}

// The record lists two files, but only b's staged file exists. The missing one for a.pch means its
// rename was already done, so recovery skips it and reports 1 file, not 2.
TEST(FileCommit, RecoveryFinishesACompleteRecordAndSkipsWhatWasRenamed) {
  TempDir dir;
  write_file(dir.file("a.pch"), "new a");  // renamed before the kill
  write_file(dir.file("b.ini"), "old b");
  write_file(dir.file(".tavrinel-tmp-999999-b"), "new b");
  write_file(record_path(dir),
             "tavrinel commit record\ncommand run\nstarted 2026-12-16 15:40:12 UTC\n"
             "file .tavrinel-tmp-999999-a a.pch\nfile .tavrinel-tmp-999999-b b.ini\nend 2\n");
  const auto line = recover_interrupted_commit(dir.path());
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "Finished an interrupted run from 2026-12-16 15:40:12 UTC: 1 file put in place");
  EXPECT_EQ(read_file(dir.file("b.ini")), "new b");
  EXPECT_EQ(read_file(dir.file("a.pch")), "new a");
  EXPECT_FALSE(exists(record_path(dir)));
  // With the record gone a second call finds nothing to do and returns no line, so recovery can be
  // repeated without harm.
  EXPECT_FALSE(recover_interrupted_commit(dir.path()));
}

// Only a record that never got its end line is dropped: nothing was renamed after it. One that
// has its end line but does not hold together, or that cannot be read at all, stops the command
// and leaves the folder as it is, record included: some of its files may be in place.
TEST(FileCommit, RecoveryDropsATornRecordAndStopsAtADamagedOrUnreadableOne) {
  const struct {
    const char* what;
    const char* record;  // nullptr: a folder at the record's name
    const char* damage;  // nullptr: torn, dropped
  } cases[] = {
      {"no end line", "tavrinel commit record\nfile .tavrinel-tmp-9-a a.pch\n", nullptr},
      {"a torn end line", "tavrinel commit record\nfile .tavrinel-tmp-9-a a.pch\nend 1", nullptr},
      {"a torn file line", "tavrinel commit record\nfile .tavrinel-tmp-9-a a.p", nullptr},
      {"empty", "", nullptr},
      {"a wrong count", "tavrinel commit record\nfile .tavrinel-tmp-9-a a.pch\nend 2\n",
       "counts another number"},
      {"a wrong sum",
       "tavrinel commit record\nfile .tavrinel-tmp-9-a a.pch\nend 1 0123456789abcdef\n",
       "sum does not match"},
      {"lines after the end line",
       "tavrinel commit record\nfile .tavrinel-tmp-9-a a.pch\nend 1\nfile x", "lines follow"},
      {"no header", "file .tavrinel-tmp-9-a a.pch\nend 1\n", "does not start"},
      {"a target in another folder",
       "tavrinel commit record\nfile .tavrinel-tmp-9-a ../a.pch\nend 1\n", "outside its folder"},
      {"a staged file not of ours", "tavrinel commit record\nfile victim a.pch\nend 1\n",
       "outside its folder"},
      {"the record as target",
       "tavrinel commit record\nfile .tavrinel-tmp-9-a .tavrinel-commit\nend 1\n",
       "outside its folder"},
      {"a bad escape", "tavrinel commit record\nfile .tavrinel-tmp-9-a a%G1\nend 1\n",
       "bad escape"},
      {"a folder at the record's name", nullptr, "Cannot read the commit record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir.file("a.pch"), "old a");
    write_file(dir.file(".tavrinel-tmp-9-a"), "new a");
    write_file(dir.file("victim"), "victim");
    if (c.record != nullptr) {
      write_file(record_path(dir), c.record);
    } else {
      std::filesystem::create_directory(record_path(dir));
    }
    if (c.damage == nullptr) {
      const auto line = recover_interrupted_commit(dir.path());
      ASSERT_TRUE(line);
      EXPECT_EQ(line->rfind("Dropped an incomplete commit record in ", 0), 0u) << *line;
      EXPECT_FALSE(exists(record_path(dir)));
    } else {
      try {
        recover_interrupted_commit(dir.path());
        ADD_FAILURE() << "no error";
      } catch (const CommitError& e) {
        EXPECT_NE(std::string(e.what()).find(c.damage), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(record_path(dir)), std::string::npos) << e.what();
      }
      EXPECT_TRUE(exists(record_path(dir)));
      // The lock stops at it too, every time.
      EXPECT_THROW(FolderLock{dir.path()}, CommitError);
      EXPECT_TRUE(exists(dir.file(".tavrinel-tmp-9-a")));
    }
    EXPECT_EQ(read_file(dir.file("a.pch")), "old a");
    EXPECT_EQ(read_file(dir.file("victim")), "victim");
  }
}

// The record that a commit writes holds together by its own sum, and a record of an earlier
// version (an end line without a sum) is still finished.
TEST(FileCommit, ARecordOfTheLastVersionWithoutASumIsFinished) {
  TempDir dir;
  write_file(dir.file(".tavrinel-tmp-9-a"), "new a");
  write_file(record_path(dir),
             "tavrinel commit record\ncommand run\nstarted t\n"
             "file .tavrinel-tmp-9-a a.pch\nend 1\n");
  EXPECT_EQ(recover_interrupted_commit(dir.path()),
            "Finished an interrupted run from t: 1 file put in place");
  EXPECT_EQ(read_file(dir.file("a.pch")), "new a");
}

// A target whose name the file system cannot store is refused before the record: nothing
// changes, and no record is left to wedge the folder. A record that names one anyway (an
// earlier version wrote such records) is rolled back by the next command.
TEST(FileCommit, ATargetNameThatCanNeverBeStoredIsRefusedOrRolledBack) {
  TempDir dir;
  const std::string long_name = std::string(300, 'd') + ".zip";
  write_file(dir.file("a.pch"), "old a");
  {
    FileCommit commit(dir.path(), "pack");
    commit.stage_text(dir.file("a.pch"), "new a");
    commit.stage_text(dir.file(long_name), "archive");
    try {
      commit.commit();
      ADD_FAILURE() << "no error";
    } catch (const CommitError& e) {
      ADD_FAILURE() << "after the record: " << e.what();
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Unable to write to " + dir.file(long_name) + ": ", 0),
                0u)
          << e.what();
    }
  }
  EXPECT_FALSE(exists(record_path(dir)));
  EXPECT_EQ(read_file(dir.file("a.pch")), "old a");

  write_file(dir.file(".tavrinel-tmp-9-a"), "new a");
  write_file(dir.file(".tavrinel-tmp-9-b"), "archive");
  write_file(record_path(dir),
             "tavrinel commit record\ncommand pack\nstarted t\n"
             "file .tavrinel-tmp-9-a a.pch\nfile .tavrinel-tmp-9-b " +
                 long_name + "\nend 2\n");
  const auto line = recover_interrupted_commit(dir.path());
  ASSERT_TRUE(line);
  EXPECT_EQ(line->rfind("Rolled back an interrupted pack from t, which could never finish (", 0),
            0u)
      << *line;
  EXPECT_NE(line->find("): 2 files removed"), std::string::npos) << *line;
  EXPECT_FALSE(exists(record_path(dir)));
  EXPECT_FALSE(exists(dir.file(".tavrinel-tmp-9-a")));
  EXPECT_EQ(read_file(dir.file("a.pch")), "old a");
}

// Names that come from a record reach a message without their control characters, so that a
// record cannot write to the operator's terminal.
TEST(FileCommit, NamesFromARecordArePrintedWithoutControlCharacters) {
  TempDir dir;
  write_file(dir.file(".tavrinel-tmp-9-a"), "new a");
  write_file(record_path(dir),
             "tavrinel commit record\ncommand run%1B]0;x%07\nstarted \x1b[2J\xc2\x9b"
             "\nfile .tavrinel-tmp-9-a a.pch\nend 1\n");
  const auto line = recover_interrupted_commit(dir.path());
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "Finished an interrupted run%1B]0;x%07 from ?[2J?: 1 file put in place");
}

// Temporary files that a holder of the folder's lock made and left (killed before its commit)
// are removed by the next FolderLock, whatever became of their process id; those of programs
// without the lock (a settings write under way) stay for the removal by process.
TEST(FolderLock, RemovesTheTemporaryFilesOfEarlierHoldersAlone) {
  TempDir dir;
  write_file(dir.file(".tavrinel-tmp-L" + std::to_string(os::process_id()) + "-Ab12Cd"), "staged");
  write_file(dir.file(".tavrinel-tmp-" + std::to_string(os::process_id()) + "-Ab12Cd"), "settings");
  {
    FolderLock lock(dir.path());
    EXPECT_FALSE(
        exists(dir.file(".tavrinel-tmp-L" + std::to_string(os::process_id()) + "-Ab12Cd")));
    // What the holder makes now is marked as its own.
    OutputFile out(dir.file("a.pch"));
    EXPECT_EQ(std::string(file_name_of(out.staged_path())).rfind(".tavrinel-tmp-L", 0), 0u);
  }
  EXPECT_TRUE(exists(dir.file(".tavrinel-tmp-" + std::to_string(os::process_id()) + "-Ab12Cd")));
  OutputFile unlocked(dir.file("b.pch"));
  EXPECT_EQ(std::string(file_name_of(unlocked.staged_path())).rfind(".tavrinel-tmp-L", 0),
            std::string::npos);
}

// In a record a space separates the two names and a percent sign begins an escape, so this name
// holds both. Its %20 is literal text and must not come back as a space.
TEST(FileCommit, NamesWithSpacesAndPercentSignsSurviveTheRecord) {
  TempDir dir;
  FileCommit commit(dir.path(), "apply");
  commit.stage_text(dir.file("my map %20.mul"), "copy");
  commit.commit();
  EXPECT_EQ(read_file(dir.file("my map %20.mul")), "copy");
}

}  // namespace
}  // namespace tavrinel::common
