// The release archive's container: what the writer puts in decodes with a reader of the test's
// own (and with unzip where it is installed), the same entries give the same bytes, a damaged
// archive is caught by the read-back, and a file too large for the format is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "check/zip_writer.h"
#include "common/file.h"
#include "support/temp_dir.h"
#include "support/vector_sink.h"
#include "support/zip_reader.h"

namespace tavrinel::check {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TempDir;
using test::write_file;

struct Source {
  std::string name;
  Bytes content;
};

// Sizes around the writer's 64 KiB chunk, an empty file, and data that does not compress.
std::vector<Source> sources() {
  std::mt19937 random(7);
  Bytes noise(300'000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  Bytes runs(5'000'000);
  for (std::size_t i = 0; i < runs.size(); ++i) runs[i] = static_cast<std::uint8_t>(i / 4096);
  return {{"Shard_map0.pch", Bytes(65'536, 7)},
          {"empty.pch", {}},
          {"noise.mul", noise},
          {"runs.mul", runs},
          {"Shard.ini", Bytes{'[', 'C', ']', '\r', '\n'}},
          {"Gr\xc3\xbcn.inf", Bytes(65'537, 1)}};
}

Bytes pack(const TempDir& dir, const std::vector<Source>& files) {
  test::VectorSink sink;
  ZipWriter zip(sink, "test.zip");
  for (const Source& f : files) {
    {
      // Through the file layer, which takes UTF-8 names on every system.
      common::OutputFile out(dir.file(f.name));
      out.write(f.content);
      out.commit();
    }
    common::InputFile in(dir.file(f.name));
    zip.add(f.name, in);
  }
  zip.finish();
  EXPECT_EQ(zip.size(), sink.bytes.size());
  return sink.bytes;
}

TEST(Zip, EntriesDecodeWithAnIndependentReaderInOrderWithFixedTimes) {
  TempDir dir;
  const std::vector<Source> files = sources();
  const Bytes zip = pack(dir, files);
  const std::vector<test::ZipFile> read = test::read_zip(zip);
  ASSERT_EQ(read.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].name);
    EXPECT_EQ(read[i].name, files[i].name);
    EXPECT_TRUE(read[i].content == files[i].content);
    EXPECT_EQ(read[i].date, 0x21u) << "1980-01-01";
    EXPECT_EQ(read[i].time, 0u);
    EXPECT_EQ(read[i].external_attributes, 0u);
    EXPECT_EQ(read[i].flags & 0x0800, files[i].name.find('\xc3') != std::string::npos ? 0x800 : 0)
        << "names beyond ASCII are marked UTF-8";
  }
  EXPECT_LT(zip.size(), 400'000u) << "the runs compress";

  // The program's own read-back agrees.
  write_file(dir.file("a.zip"), zip);
  common::InputFile archive(dir.file("a.zip"));
  const std::vector<ZipEntry> checked = check_zip(archive, "a.zip");
  ASSERT_EQ(checked.size(), files.size());
  EXPECT_EQ(checked[3].size, 5'000'000u);

#ifndef _WIN32
  if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
    const std::string command = "unzip -tq '" + dir.file("a.zip") + "' >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << "unzip -t accepts the archive";
  }
#endif
}

TEST(Zip, TheSameEntriesGiveTheSameBytes) {
  TempDir a;
  TempDir b;
  const Bytes first = pack(a, sources());
  // Files written at another time in another folder: the same bytes.
  EXPECT_TRUE(first == pack(b, sources()));
}

TEST(Zip, TheReadBackFindsADamagedEntryAndNamesIt) {
  TempDir dir;
  const std::vector<Source> files = sources();
  const Bytes zip = pack(dir, files);
  // One byte in each region: the data of the fourth entry, the end record, the last entry's
  // CRC in the central directory.
  struct Case {
    std::size_t at;
    const char* expected;
  };
  write_file(dir.file("good.zip"), zip);
  std::size_t runs_data = 0;
  {
    common::InputFile archive(dir.file("good.zip"));
    runs_data = check_zip(archive, "good.zip")[3].offset + 30 + 8 + 100;
  }
  for (const Case& c : {Case{runs_data, "good.zip: runs.mul: "}, Case{zip.size() - 3, "good.zip: "},
                        Case{zip.size() - 22 - 55 + 16, "good.zip: Gr\xc3\xbcn.inf: a CRC"}}) {
    SCOPED_TRACE(c.at);
    Bytes damaged = zip;
    damaged[c.at] ^= 0x5a;
    write_file(dir.file("bad.zip"), damaged);
    common::InputFile archive(dir.file("bad.zip"));
    try {
      check_zip(archive, "good.zip");
      ADD_FAILURE() << "no fault found";
    } catch (const ZipError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find("when read back"), std::string::npos);
    }
  }
}

TEST(Zip, AFileOverFourGibibytesIsRefusedBeforeItIsRead) {
#ifdef _WIN32
  GTEST_SKIP() << "a sparse file of 4 GiB under wine takes the disk space";
#else
  TempDir dir;
  {
    std::FILE* f = std::fopen(dir.file("huge.mul").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  std::filesystem::resize_file(dir.file("huge.mul"), kZipLimit + 1);
  test::VectorSink sink;
  ZipWriter zip(sink, "Shard-1.zip");
  common::InputFile in(dir.file("huge.mul"));
  try {
    zip.add("verdata.mul", in);
    ADD_FAILURE() << "accepted";
  } catch (const ZipError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Shard-1.zip would pass 4 GiB (4294967295 bytes), more than a ZIP archive without "
              "the zip64 extension can hold; nothing was packed");
  }
  EXPECT_TRUE(sink.bytes.empty());
#endif
}

}  // namespace
}  // namespace tavrinel::check
