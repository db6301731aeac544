// FileCommit and the recovery of a commit that a kill interrupted, on the file layer alone.
#include "common/file_commit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

// A record counts only as a whole: one bad line or a wrong end count drops all of it, and no file
// it names is moved. The torn case lacks nothing but its final newline.
TEST(FileCommit, RecoveryDropsARecordThatIsIncompleteOrNamesAnythingOutsideItsFolder) {
  const struct {
    const char* what;
    const char* record;
  } cases[] = {
      {"no end line", "tavrinel commit record\nfile .tavrinel-tmp-9-a a.pch\n"},
      {"a torn last line", "tavrinel commit record\nfile .tavrinel-tmp-9-a a.pch\nend 1"},
      {"a wrong count", "tavrinel commit record\nfile .tavrinel-tmp-9-a a.pch\nend 2\n"},
      {"no header", "file .tavrinel-tmp-9-a a.pch\nend 1\n"},
      {"a target in another folder",
       "tavrinel commit record\nfile .tavrinel-tmp-9-a ../a.pch\nend 1\n"},
      {"an absolute target", "tavrinel commit record\nfile .tavrinel-tmp-9-a /tmp/a.pch\nend 1\n"},
      {"a staged file not of ours", "tavrinel commit record\nfile victim a.pch\nend 1\n"},
      {"the record as target",
       "tavrinel commit record\nfile .tavrinel-tmp-9-a .tavrinel-commit\nend 1\n"},
      {"a bad escape", "tavrinel commit record\nfile .tavrinel-tmp-9-a a%G1\nend 1\n"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir.file("a.pch"), "old a");
    // The staged file really exists, so a record accepted by mistake would turn a.pch into "new a"
    // and fail the check below. The victim file does the same for the case that names it as
    // staged.
    write_file(dir.file(".tavrinel-tmp-9-a"), "new a");
    write_file(dir.file("victim"), "victim");
    write_file(record_path(dir), c.record);
    const auto line = recover_interrupted_commit(dir.path());
    ASSERT_TRUE(line);
    // rfind with position 0 matches only at the start of the line; the rest is left open because
    // the temporary folder's path differs between runs.
    EXPECT_EQ(line->rfind("Dropped an incomplete commit record in ", 0), 0u) << *line;
    EXPECT_EQ(read_file(dir.file("a.pch")), "old a");
    EXPECT_EQ(read_file(dir.file("victim")), "victim");
    // The refused record is deleted as well, so the next recovery does not meet it again.
    EXPECT_FALSE(exists(record_path(dir)));
  }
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
