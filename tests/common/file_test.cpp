#include "common/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace tavrinel::common {
namespace {

using test::TempDir;
using test::write_file;

template <typename F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const FileError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(FileExists, OnlyExistingFilesCount) {
  TempDir dir;
  write_file(dir.file("a"), "x");
  std::filesystem::create_directory(dir.file("folder"));
  EXPECT_TRUE(file_exists(dir.file("a")));
  EXPECT_TRUE(file_exists("a"));
  EXPECT_FALSE(file_exists(""));
  EXPECT_FALSE(file_exists(dir.file("missing")));
  EXPECT_FALSE(file_exists(dir.file("folder")));
}

TEST(InputFile, ReadsUntilTheEndAndAtOffsets) {
  TempDir dir;
  write_file(dir.file("in"), "0123456789");
  InputFile in("in");
  std::uint8_t buf[4];
  EXPECT_EQ(in.read(buf), 4u);
  EXPECT_EQ(in.read_at(8, buf), 2u);
  EXPECT_EQ(buf[0], '8');
  EXPECT_EQ(in.read(buf), 4u);
  EXPECT_EQ(buf[0], '4');
  EXPECT_EQ(in.read(buf), 2u);
  EXPECT_EQ(in.read(buf), 0u);
  in.rewind();
  EXPECT_EQ(in.read(buf), 4u);
  EXPECT_EQ(in.size(), 10u);
}

TEST(InputFile, TheSameFileCannotBeHeldTwiceWhateverThePath) {
  TempDir dir;
  write_file(dir.file("map"), "x");
  std::filesystem::create_symlink(dir.file("map"), dir.file("link"));
  std::filesystem::create_hard_link(dir.file("map"), dir.file("hard"));
  InputFile first("map");
  EXPECT_EQ(error_of([] { InputFile again("map"); }), "Cannot open file map");
  EXPECT_EQ(error_of([&] { InputFile again(dir.file("link")); }), "Cannot open file " + dir.file("link"));
  EXPECT_EQ(error_of([] { InputFile again("hard"); }), "Cannot open file hard");
  EXPECT_EQ(error_of([] { InputFile missing("nothing"); }), "Cannot open file nothing");
}

TEST(InputFile, IsFreeAgainOnceReleased) {
  TempDir dir;
  write_file(dir.file("map"), "x");
  { InputFile first("map"); }
  EXPECT_NO_THROW(InputFile("map"));
}

TEST(OutputFile, CreatesAnewAndEmptiesAnExistingFile) {
  TempDir dir;
  write_file(dir.file("out"), "old content");
  OutputFile out("out", 4);
  out.write(Bytes(reinterpret_cast<const std::uint8_t*>("abcdefghij"), 10));
  out.write(Bytes(reinterpret_cast<const std::uint8_t*>("k"), 1));
  out.close();
  EXPECT_EQ(test::read_file("out"), "abcdefghijk");
}

TEST(OutputFile, RefusesToCreateWhatItMayNotOrMustNotWrite) {
  TempDir dir;
  write_file(dir.file("input"), "keep me");
  std::filesystem::create_directory(dir.file("folder"));
  std::filesystem::create_directory(dir.file("locked"));
  chmod(dir.file("locked").c_str(), 0555);
  write_file(dir.file("readonly"), "x");
  chmod(dir.file("readonly").c_str(), 0444);

  InputFile held("input");
  EXPECT_EQ(error_of([] { OutputFile o("input"); }), "Cannot create file input");
  EXPECT_EQ(test::read_file("input"), "keep me") << "an input must never be emptied";
  EXPECT_EQ(error_of([] { OutputFile o("folder"); }), "Cannot create file folder");
  EXPECT_EQ(error_of([] { OutputFile o("locked/new.pch"); }), "Cannot create file locked/new.pch");
  EXPECT_EQ(error_of([] { OutputFile o("readonly"); }), "Cannot create file readonly");
  EXPECT_EQ(error_of([] { OutputFile o(""); }), "Cannot create file ");
}

TEST(OutputFile, AFullDiskIsReportedNeverSwallowed) {
  TempDir dir;
  std::filesystem::create_symlink("/dev/full", dir.file("full.pch"));
  OutputFile out("full.pch", 8);
  std::vector<std::uint8_t> record(200, 1);
  EXPECT_EQ(error_of([&] {
              out.write(record);
              out.close();
            }),
            "Unable to write to full.pch");
}

}  // namespace
}  // namespace tavrinel::common
