// tavrinel-cli on settings, descriptor and info files as Windows tools save them, on Linux and
// under wine: a tavrinel.ini in UTF-16 or in the ANSI code page makes the same release as its
// UTF-8 twin, and a descriptor or info file saved as UTF-16 stays UTF-16 through run, verify
// and pack.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "common/code_page.h"
#include "common/file.h"
#include "sample/sample_world.h"
#include "support/cli_run.h"
#include "support/notepad_files.h"
#include "support/temp_dir.h"

namespace tavrinel::cli {
namespace {

using test::cli;
using test::read_file;
using test::Result;
using test::TempDir;
using test::write_file;

// The settings with a shard name and a folder of patched files outside ASCII.
std::u16string settings_text() {
  std::u16string text =
      u"[Custom]\r\nShardname=J\u00fcrgen\r\nIP=127.0.0.1:2593\r\nVersion=1\r\n"
      u"PatchStatics=1\r\nPatchMap=1\r\nPatchMulti=1\r\nPatchVerdata=1\r\n";
  const std::pair<std::u16string_view, std::u16string_view> files[] = {
      {u"Staidx", u"staidx0.mul"}, {u"Statics", u"statics0.mul"}, {u"Map", u"map0.mul"},
      {u"MultiIdx", u"multi.idx"}, {u"Multi", u"multi.mul"},      {u"Verdata", u"verdata.mul"},
  };
  for (const auto& [key, name] : files) {
    text.append(u"O").append(key).append(u"=base/").append(name).append(u"\r\n");
    text.append(u"P").append(key).append(u"=W\u00f6rld/").append(name).append(u"\r\n");
  }
  text +=
      u"AutoUpdate=1\r\nAutoUpdateInfo=https://example.org/p/info.inf\r\n"
      u"AutoUpdateData=https://example.org/p/data-1.zip\r\nLVersion=1\r\n"
      u"AutoUpdateBase=1\r\nAutoUpdateBaseData=https://example.org/p/base-1.zip\r\n"
      u"BaseLVersion=1\r\n";
  return text;
}

// Every file of the folder but the inputs and the settings, by name.
std::map<std::string, std::string> release_files(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(common::native_path(dir.path()))) {
    const std::u8string u8 = entry.path().filename().u8string();
    const std::string name(u8.begin(), u8.end());
    if (entry.is_directory() || name == "tavrinel.ini" || name.starts_with(".")) continue;
    // By the entry's own path: a name outside ASCII is no narrow path on Windows.
    std::ifstream in(entry.path(), std::ios::binary);
    files[name].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// A sample world whose patched copies lie in folder, run and packed with the settings file's
// bytes; the release it made.
std::map<std::string, std::string> release_of(const std::string& settings,
                                              const std::string& folder) {
  TempDir dir;
  sample::write_sample_world(dir.path(),
                             {.seed = 3, .changes = 200, .verdata_entries = 120, .small = true});
  std::filesystem::rename(common::native_path(dir.file("patched")),
                          common::native_path(dir.file(folder)));
  write_file(dir.file("tavrinel.ini"), settings);
  const Result run = cli(dir, "run");
  EXPECT_EQ(run.code, 0) << run.err;
  const Result pack = cli(dir, "pack");
  EXPECT_EQ(pack.code, 0) << pack.err << pack.out;
  EXPECT_EQ(read_file(dir.file("tavrinel.ini")), settings) << "the commands only read it";
  return release_files(dir);
}

TEST(Encodings, ASettingsFileInUtf16OrTheAnsiCodePageMakesTheReleaseOfItsUtf8Twin) {
  const std::u16string text = settings_text();
  const std::string utf8_folder = "W\xC3\xB6rld";
  const std::map<std::string, std::string> twin = release_of(test::utf8_file(text), utf8_folder);
  ASSERT_EQ(twin.count("J\xC3\xBCrgen.ini"), 1u);
  EXPECT_NE(twin.at("J\xC3\xBCrgen.ini").find("ShardName=J\xC3\xBCrgen\r\n"), std::string::npos);
  EXPECT_EQ(twin.count("data-1.zip"), 1u);
  EXPECT_EQ(twin.count("base-1.zip"), 1u);

  const struct {
    const char* as;
    std::string bytes;
  } saved[] = {
      {"UTF-8 with BOM", test::utf8_bom_file(test::utf8_file(text))},
      {"UTF-16 LE", test::utf16le_file(text)},
      {"UTF-16 BE", test::utf16be_file(text)},
  };
  for (const auto& file : saved) {
    SCOPED_TRACE(file.as);
    EXPECT_TRUE(release_of(file.bytes, utf8_folder) == twin);
  }

  SCOPED_TRACE("ANSI code page 1252");
  const common::CodePage* ansi = common::ansi_code_page();
  if (ansi == nullptr) {
    // No code page: the bytes name the folder and the files as they are.
    const std::map<std::string, std::string> raw = release_of(test::cp1252_file(text), "W\xF6rld");
    ASSERT_EQ(raw.count("J\xFCrgen.ini"), 1u);
    EXPECT_NE(raw.at("J\xFCrgen.ini").find("ShardName=J\xFCrgen\r\n"), std::string::npos);
    EXPECT_EQ(raw.at("J\xFCrgen_map0.pch"), twin.at("J\xC3\xBCrgen_map0.pch"));
    return;
  }
  if (ansi->to_utf8("\xFC\xF6") != "\xC3\xBC\xC3\xB6") {
    GTEST_SKIP() << "the system's " << ansi->name() << " differs from 1252";
  }
  EXPECT_TRUE(release_of(test::cp1252_file(text), utf8_folder) == twin);
}

// A descriptor and an info file that someone opened in Notepad, gave a section of notes and
// saved as "Unicode": the next run writes them as UTF-16 again, with the notes, and verify and
// pack read them.
TEST(Encodings, ADescriptorAndInfoFileSavedAsUtf16StayUtf16) {
  TempDir dir;
  sample::write_sample_world(dir.path(),
                             {.seed = 3, .changes = 200, .verdata_entries = 120, .small = true});
  ASSERT_EQ(cli(dir, "run").code, 0);
  const std::string descriptor = read_file(dir.file("Sample.ini"));
  const std::string info = read_file(dir.file("Sample.inf"));
  const auto as_utf16 = [](const std::string& ascii, std::u16string_view notes) {
    std::u16string text(ascii.begin(), ascii.end());
    return test::utf16le_file(text.append(notes));
  };
  const std::u16string_view notes = u"[Notes]\r\nBy=J\u00fcrgen\r\n";
  ASSERT_NE(descriptor.find("\r\n[AutoUpdate]\r\n"), std::string::npos);
  write_file(dir.file("Sample.ini"), as_utf16(descriptor, notes));
  write_file(dir.file("Sample.inf"), as_utf16(info, notes));

  const Result run = cli(dir, "run");
  ASSERT_EQ(run.code, 0) << run.err;
  // The notes stay where they were; the sections of the run are written again after them.
  const std::u16string by = u"[Notes]\r\nBy=J\u00fcrgen\r\n";
  EXPECT_EQ(read_file(dir.file("Sample.inf")),
            test::utf16le_file(by + std::u16string(info.begin(), info.end())));
  ASSERT_TRUE(descriptor.starts_with("[Custom]"));
  EXPECT_EQ(read_file(dir.file("Sample.ini")),
            test::utf16le_file(by + std::u16string(descriptor.begin(), descriptor.end())));

  const Result verify = cli(dir, "verify");
  EXPECT_EQ(verify.code, 0) << verify.out << verify.err;
  const Result pack = cli(dir, "pack");
  EXPECT_EQ(pack.code, 0) << pack.out << pack.err;
}

}  // namespace
}  // namespace tavrinel::cli
