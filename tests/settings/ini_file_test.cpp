#include "settings/ini_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <vector>

#include "common/code_page.h"
#include "common/file.h"
#include "settings/ini_text.h"
#include "support/notepad_files.h"
#include "support/temp_dir.h"

namespace tavrinel::settings {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

std::string write_error(IniFile& ini, std::string_view value = "v") {
  try {
    ini.write_string("Custom", "K", value);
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

// A value keeps only what comes before its first line break, whatever the break (a lone CR ends
// a line for every reader, as LF and CRLF do), for a new key and an existing one, in a file of
// either line end: nothing after the break becomes a section or a key.
TEST(IniFile, AValueNeverBreaksIntoLinesOfItsOwn) {
  const char* const values[] = {
      "1.2.3.4\n[AutoUpdate]\nAutoUpdate=1",
      "1.2.3.4\r[AutoUpdate]\rAutoUpdate=1",
      "1.2.3.4\r\n[AutoUpdate]\r\nAutoUpdate=1",
      "1.2.3.4\rPatchMap=1",
      "1.2.3.4\r",
  };
  struct File {
    const char* what;
    const char* before;  // "" for a file that does not exist yet
    const char* after;
  } files[] = {
      {"new file", "", "[Custom]\nIP=1.2.3.4\n"},
      {"existing key, LF", "[Custom]\nIP=old\n", "[Custom]\nIP=1.2.3.4\n"},
      {"existing key, CRLF", "[Custom]\r\nIP=old\r\n", "[Custom]\r\nIP=1.2.3.4\r\n"},
      {"new key, CRLF", "[Custom]\r\nA=1\r\n", "[Custom]\r\nA=1\r\nIP=1.2.3.4\r\n"},
  };
  for (const char* value : values) {
    for (const File& f : files) {
      SCOPED_TRACE(testing::PrintToString(std::string(value)) + ", " + f.what);
      TempDir dir;
      if (*f.before != '\0') write_file(dir.file("s.ini"), f.before);
      IniFile ini(dir.file("s.ini"));
      ini.write_string("Custom", "IP", value);
      EXPECT_EQ(read_file(dir.file("s.ini")), f.after);
      EXPECT_EQ(ini.read_string("Custom", "IP", "?"), "1.2.3.4");
      EXPECT_FALSE(ini.read_bool("Custom", "PatchMap", false));
      EXPECT_FALSE(ini.read_bool("AutoUpdate", "AutoUpdate", false));
    }
  }
}

// Of a key written twice in one section (by hand, or by another program) the first counts for
// every reader, and a write changes that first one, so a read after a write sees the new value.
// Its name may differ in case; a second section of the same name is not read.
TEST(IniFile, OfAKeyRepeatedInItsSectionTheFirstCountsForEveryReader) {
  TempDir dir;
  const std::string text =
      "[Custom]\nPatchMap=0\nIP=first\npatchmap=1\nIP=second\n"
      "[Other]\nIP=other\n[CUSTOM]\nIP=third\nPatchMap=1\n";
  write_file(dir.file("s.ini"), text);
  IniFile ini(dir.file("s.ini"));
  const IniSnapshot snapshot = ini.snapshot();
  const IniSnapshot parsed(text);
  for (const IniSnapshot* s : {&snapshot, &parsed}) {
    EXPECT_EQ(s->lookup("Custom", "IP"), "first");
    EXPECT_EQ(s->read_string("custom", "ip", "?"), "first");
    EXPECT_EQ(s->read_integer("Custom", "PatchMap", 7), 0);
    EXPECT_FALSE(s->read_bool("Custom", "PatchMap", true));
  }
  EXPECT_EQ(ini_lookup(text, "Custom", "IP"), "first");
  EXPECT_EQ(ini.read_string("Custom", "IP", "?"), "first");
  EXPECT_EQ(ini.read_integer("Custom", "PatchMap", 7), 0);
  EXPECT_FALSE(ini.read_bool("Custom", "PatchMap", true));

  ini.write_string("Custom", "IP", "new");
  ini.write_bool("Custom", "PatchMap", true);
  EXPECT_EQ(read_file(dir.file("s.ini")),
            "[Custom]\nPatchMap=1\nIP=new\npatchmap=1\nIP=second\n"
            "[Other]\nIP=other\n[CUSTOM]\nIP=third\nPatchMap=1\n");
  EXPECT_EQ(ini.read_string("Custom", "IP", "?"), "new");
  EXPECT_EQ(ini.snapshot().read_string("Custom", "IP", "?"), "new");
  ini.write_bool("Custom", "PatchMap", false);
  EXPECT_FALSE(ini.read_bool("Custom", "PatchMap", true));
  EXPECT_FALSE(ini.snapshot().read_bool("Custom", "PatchMap", true));
}

TEST(IniFile, EraseSectionKeepsTheOtherSections) {
  TempDir dir;
  write_file(dir.file("d.ini"), "[Custom]\r\nA=1\r\n[Notes]\r\nN=keep\r\n");
  IniFile ini(dir.file("d.ini"));
  ini.erase_section("Custom");
  EXPECT_EQ(read_file(dir.file("d.ini")), "[Notes]\r\nN=keep\r\n");
}

TEST(IniFile, AReadOnlyFileOrFolderRefusesWritesAndKeepsItsContent) {
#ifdef _WIN32
  GTEST_SKIP() << "permission bits are POSIX's; Windows does not keep a read-only folder from "
                  "receiving files";
#else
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
#endif
}

TEST(IniFile, ReplacesTheFileWholeLeavingNoTemporaryFilesAndKeepingItsMode) {
#ifdef _WIN32
  GTEST_SKIP() << "permission bits are POSIX's";
#else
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
#endif
}

// The operator's link at the settings file stays a link: the write reaches the file that it
// leads to, replaced atomically in that file's own folder.
TEST(IniFile, TheSettingsFileWritesThroughItsLinkToTheTarget) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need privileges on Windows";
#else
  TempDir dir;
  std::filesystem::create_directory(dir.file("shared"));
  write_file(dir.file("shared/real.ini"), "[Custom]\nA=1\n");
  std::filesystem::create_symlink("shared/real.ini", dir.file("tavrinel.ini"));
  IniFile ini(dir.file("tavrinel.ini"));
  ini.write_string("Custom", "B", "2");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("tavrinel.ini")));
  EXPECT_EQ(read_file(dir.file("shared/real.ini")), "[Custom]\nA=1\nB=2\n");
  EXPECT_EQ(ini.read_string("Custom", "B", ""), "2");
#endif
}

// A run's own INI files replace a link at their name, so the file it led to stays as it was.
TEST(IniFile, AnOutputIniFileReplacesALinkAtItsName) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need privileges on Windows";
#else
  TempDir dir;
  write_file(dir.file("victim"), "[Notes]\nN=1\n");
  std::filesystem::create_symlink("victim", dir.file("shard.ini"));
  IniFile ini(dir.file("shard.ini"), LineEnd::LF, Durability::Unsynced, Links::Replace);
  ini.erase_section("Notes");
  ini.write_string("Custom", "K", "v");
  EXPECT_FALSE(std::filesystem::is_symlink(dir.file("shard.ini")));
  EXPECT_EQ(read_file(dir.file("shard.ini")), "[Custom]\nK=v\n");
  EXPECT_EQ(read_file(dir.file("victim")), "[Notes]\nN=1\n");
#endif
}

// Whatever stands at the path, a write or an erase that cannot go through says "Unable to write
// to <path>"; a read of a folder or a FIFO is refused too, and nothing blocks.
TEST(IniFile, AFolderOrAFifoAtThePathIsRefusedWithoutBlocking) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder.ini"));
  std::vector<const char*> names = {"folder.ini"};
#ifndef _WIN32
  ASSERT_EQ(mkfifo(dir.file("fifo.ini").c_str(), 0644), 0);
  names.push_back("fifo.ini");
#endif
  for (const char* name : names) {
    SCOPED_TRACE(name);
    IniFile ini(dir.file(name));
    const std::string refused = "Unable to write to " + dir.file(name);
    EXPECT_EQ(write_error(ini), refused);
    try {
      ini.erase_section("Custom");
      ADD_FAILURE() << "the erase went through";
    } catch (const common::FileError& e) {
      EXPECT_EQ(e.what(), refused);
    }
    EXPECT_THROW(ini.read_string("Custom", "K", ""), common::FileError);
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.ini")));
#ifndef _WIN32
  EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo.ini")));
#endif
}

// As Notepad saves "Unicode": every read sees the values, and a write keeps the file UTF-16.
TEST(IniFile, AUtf16FileIsReadAndWrittenAsUtf16) {
  TempDir dir;
  const std::string path = dir.file("tavrinel.ini");
  write_file(path, test::utf16le_file(u"[Custom]\r\nShardname=J\u00fcrgen\r\nVersion=42\r\n"));
  IniFile ini(path);
  EXPECT_EQ(ini.read_string("Custom", "Shardname", ""), "J\xC3\xBCrgen");
  EXPECT_EQ(ini.read_integer("Custom", "Version", 0), 42);
  ini.write_string("Custom", "Version", "43");
  ini.write_string("Custom", "IP", "\xE2\x82\xAC");
  EXPECT_EQ(read_file(path),
            test::utf16le_file(u"[Custom]\r\nShardname=J\u00fcrgen\r\nVersion=43\r\n"
                               u"IP=\u20ac\r\n"));
}

// Bytes that are not UTF-8 are the ANSI code page's where the system has one (Windows); where
// it has none they are read and written as they are.
TEST(IniFile, AnAnsiFileKeepsItsCodePageAndRefusesWhatItCannotHold) {
  TempDir dir;
  const std::string path = dir.file("tavrinel.ini");
  const std::string saved = "[Custom]\r\nShardname=J\xFCrgen\r\nVersion=42\r\n";
  write_file(path, saved);
  IniFile ini(path);
  const common::CodePage* ansi = common::ansi_code_page();
  EXPECT_EQ(ini.read_string("Custom", "Shardname", ""),
            ansi != nullptr ? "J" + ansi->to_utf8("\xFC") + "rgen" : std::string("J\xFCrgen"));
  ini.write_string("Custom", "Version", "43");
  EXPECT_EQ(read_file(path), "[Custom]\r\nShardname=J\xFCrgen\r\nVersion=43\r\n");
  if (ansi == nullptr) return;
  // U+10348, a letter that no ANSI code page has.
  EXPECT_EQ(write_error(ini, "x\xF0\x90\x8D\x88"),
            "Unable to write to " + path + ": the file is in " + ansi->name() +
                ", which has no \"\xF0\x90\x8D\x88\"; save it as UTF-8 or Unicode to store this "
                "value");
  EXPECT_EQ(read_file(path), "[Custom]\r\nShardname=J\xFCrgen\r\nVersion=43\r\n");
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
