#include "settings/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/file.h"
#include "support/temp_dir.h"

namespace tavrinel::settings {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

std::string write_error(IniFile& ini) {
  try {
    ini.write_string("Custom", "K", "v");
  } catch (const common::FileError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(IniFile, AMissingFileGivesDefaultsAndIsNotCreatedByReads) {
  TempDir dir;
  IniFile ini(dir.file("tavrinel.ini"));
  EXPECT_EQ(ini.read_string("Custom", "OMap", ""), "");
  EXPECT_EQ(ini.read_string("Custom", "OMap", "dflt"), "dflt");
  EXPECT_EQ(ini.read_integer("Custom", "LVersion", 1), 1);
  EXPECT_FALSE(ini.read_bool("Custom", "PatchMap", false));
  ini.erase_section("Custom");
  EXPECT_FALSE(test::exists(dir.file("tavrinel.ini")));
}

TEST(IniFile, ConvertsStoredTextsToIntegersAndBooleans) {
  TempDir dir;
  IniFile ini(dir.file("s.ini"));
  struct Case {
    const char* stored;
    std::int32_t integer;  // default 77
    bool boolean;          // default false
  } cases[] = {
      {"12", 12, true},     {"-3", -3, true},        {"0x1F", 31, true}, {"$1F", 31, true},
      {"0", 0, false},      {"2", 2, true},          {"-1", -1, true},   {"true", 77, false},
      {"", 77, false},      {"0x1", 1, true},        {"yes", 77, false}, {"1.5", 77, false},
      {"-0x10", 77, false}, {"$FFFFFFFF", -1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("stored: '") + c.stored + "'");
    ini.write_string("Custom", "Key", c.stored);
    EXPECT_EQ(ini.read_integer("Custom", "Key", 77), c.integer);
    EXPECT_EQ(ini.read_bool("Custom", "Key", false), c.boolean);
  }
  ini.write_string("Custom", "Key", "true");
  EXPECT_TRUE(ini.read_bool("Custom", "Key", true)) << "an unconvertible text yields the default";
}

TEST(IniFile, WritesValueFormsAndKeepsTheFileInOrder) {
  TempDir dir;
  IniFile ini(dir.file("tavrinel.ini"));
  ini.write_string("Custom", "OMap", "/data/map0.mul");
  ini.write_bool("Custom", "PatchMap", true);
  ini.write_integer("Custom", "LVersion", -2);
  ini.write_bool("Custom", "AutoUpdate", false);
  ini.write_string("Custom", "OMap", "/data/other.mul");
  EXPECT_EQ(read_file(dir.file("tavrinel.ini")),
            "[Custom]\nOMap=/data/other.mul\nPatchMap=1\nLVersion=-2\nAutoUpdate=0\n");
}

TEST(IniFile, LineEndsOfNewAndExistingFiles) {
  TempDir dir;
  IniFile descriptor(dir.file("shard.ini"), LineEnd::CRLF);
  descriptor.write_string("Custom", "ShardName", "shard");
  EXPECT_EQ(read_file(dir.file("shard.ini")), "[Custom]\r\nShardName=shard\r\n");

  write_file(dir.file("lf.ini"), "[Notes]\nA=1\n");
  IniFile lf(dir.file("lf.ini"), LineEnd::CRLF);
  lf.write_string("Custom", "B", "2");
  EXPECT_EQ(read_file(dir.file("lf.ini")), "[Notes]\nA=1\n[Custom]\nB=2\n");

  write_file(dir.file("crlf.ini"), "[Custom]\r\nA=1\r\n");
  IniFile crlf(dir.file("crlf.ini"), LineEnd::LF);
  crlf.write_string("Custom", "B", "2");
  EXPECT_EQ(read_file(dir.file("crlf.ini")), "[Custom]\r\nA=1\r\nB=2\r\n");
}

TEST(IniFile, LongValuesComeBackCutTo2047Characters) {
  TempDir dir;
  IniFile ini(dir.file("s.ini"));
  const std::string long_path(3000, 'p');
  ini.write_string("Custom", "OMap", long_path);
  EXPECT_NE(read_file(dir.file("s.ini")).find(long_path), std::string::npos) << "written whole";
  EXPECT_EQ(ini.read_string("Custom", "OMap", ""), std::string(2047, 'p'));
}

TEST(IniFile, AValueNeverBreaksIntoLinesOfItsOwn) {
  TempDir dir;
  IniFile ini(dir.file("s.ini"));
  ini.write_string("Custom", "IP", "1.2.3.4\n[AutoUpdate]\nAutoUpdate=1");
  EXPECT_EQ(read_file(dir.file("s.ini")), "[Custom]\nIP=1.2.3.4\n");
}

TEST(IniFile, EraseSectionKeepsTheOtherSections) {
  TempDir dir;
  write_file(dir.file("d.ini"), "[Custom]\r\nA=1\r\n[Notes]\r\nN=keep\r\n");
  IniFile ini(dir.file("d.ini"));
  ini.erase_section("Custom");
  EXPECT_EQ(read_file(dir.file("d.ini")), "[Notes]\r\nN=keep\r\n");
}

TEST(IniFile, AReadOnlyFileOrFolderRefusesWritesAndKeepsItsContent) {
  TempDir dir;
  write_file(dir.file("ro.ini"), "[Custom]\nK=old\n");
  chmod(dir.file("ro.ini").c_str(), 0444);
  IniFile ro(dir.file("ro.ini"));
  EXPECT_EQ(write_error(ro), "Unable to write to " + dir.file("ro.ini"));
  EXPECT_EQ(read_file(dir.file("ro.ini")), "[Custom]\nK=old\n");

  std::filesystem::create_directory(dir.file("locked"));
  write_file(dir.file("locked/s.ini"), "[Custom]\nK=old\n");
  chmod(dir.file("locked").c_str(), 0555);
  IniFile in_locked(dir.file("locked/s.ini"));
  EXPECT_EQ(write_error(in_locked), "Unable to write to " + dir.file("locked/s.ini"));
  IniFile new_in_locked(dir.file("locked/new.ini"));
  EXPECT_EQ(write_error(new_in_locked), "Unable to write to " + dir.file("locked/new.ini"));
  EXPECT_FALSE(test::exists(dir.file("locked/new.ini")));
}

TEST(IniFile, ReplacesTheFileWholeLeavingNoTemporaryFilesAndKeepingItsMode) {
  TempDir dir;
  write_file(dir.file("s.ini"), "[Custom]\nK=1\n");
  chmod(dir.file("s.ini").c_str(), 0640);
  IniFile ini(dir.file("s.ini"));
  for (int i = 0; i < 20; ++i) ini.write_integer("Custom", "K", i);
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
  struct stat st {};
  stat(dir.file("s.ini").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(ini.read_integer("Custom", "K", -1), 19);
}

// The operator's link at the settings file stays a link: the write reaches the file that it
// leads to, replaced atomically in that file's own folder.
TEST(IniFile, TheSettingsFileWritesThroughItsLinkToTheTarget) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("shared"));
  write_file(dir.file("shared/real.ini"), "[Custom]\nA=1\n");
  std::filesystem::create_symlink("shared/real.ini", dir.file("tavrinel.ini"));
  IniFile ini(dir.file("tavrinel.ini"));
  ini.write_string("Custom", "B", "2");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("tavrinel.ini")));
  EXPECT_EQ(read_file(dir.file("shared/real.ini")), "[Custom]\nA=1\nB=2\n");
  EXPECT_EQ(ini.read_string("Custom", "B", ""), "2");
}

// A run's own INI files replace a link at their name, so the file it led to stays as it was.
TEST(IniFile, AnOutputIniFileReplacesALinkAtItsName) {
  TempDir dir;
  write_file(dir.file("victim"), "[Notes]\nN=1\n");
  std::filesystem::create_symlink("victim", dir.file("shard.ini"));
  IniFile ini(dir.file("shard.ini"), LineEnd::LF, Durability::Unsynced, Links::Replace);
  ini.erase_section("Notes");
  ini.write_string("Custom", "K", "v");
  EXPECT_FALSE(std::filesystem::is_symlink(dir.file("shard.ini")));
  EXPECT_EQ(read_file(dir.file("shard.ini")), "[Custom]\nK=v\n");
  EXPECT_EQ(read_file(dir.file("victim")), "[Notes]\nN=1\n");
}

// Whatever step of a write fails, the write says "Unable to write to"; only a folder at the
// path says that it cannot be read. A FIFO never blocks a read or a write.
TEST(IniFile, AFolderOrAFifoAtThePathIsRefusedWithoutBlocking) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder.ini"));
  ASSERT_EQ(mkfifo(dir.file("fifo.ini").c_str(), 0644), 0);
  IniFile folder(dir.file("folder.ini"));
  EXPECT_EQ(write_error(folder), "Unable to read from " + dir.file("folder.ini"));
  EXPECT_THROW(folder.erase_section("Custom"), common::FileError);
  IniFile fifo(dir.file("fifo.ini"));
  EXPECT_EQ(write_error(fifo), "Unable to write to " + dir.file("fifo.ini"));
  try {
    fifo.erase_section("Custom");
    ADD_FAILURE() << "erase of a FIFO went through";
  } catch (const common::FileError& e) {
    EXPECT_STREQ(e.what(), ("Unable to write to " + dir.file("fifo.ini")).c_str());
  }
  EXPECT_THROW(fifo.read_string("Custom", "K", ""), common::FileError);
  EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo.ini")));
}

// Megabytes of blank lines before the section are read and edited in one pass each.
TEST(IniFile, AHugeFileIsReadAndEditedWhole) {
  TempDir dir;
  write_file(dir.file("s.ini"), std::string(8 << 20, '\n') + "[Custom]\nShardname=x\n");
  IniFile ini(dir.file("s.ini"));
  EXPECT_EQ(ini.read_string("Custom", "Shardname", ""), "x");
  ini.write_string("Custom", "IP", "1.2.3.4");
  EXPECT_EQ(ini.snapshot().read_string("Custom", "IP", ""), "1.2.3.4");
  EXPECT_EQ(read_file(dir.file("s.ini")).size(), (8u << 20) + 32u);
}

}  // namespace
}  // namespace tavrinel::settings
