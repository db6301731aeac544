// The release archive's container: what the writer puts in decodes with a reader of the test's
// own (and with unzip where it is installed), the same entries give the same bytes whatever the
// number of threads, an entry that deflate would not shrink is stored, the blocks deflated apart
// keep the ratio of one stream, a damaged archive is caught by the read-back, and a file too
// large for the format is refused.
#include <gtest/gtest.h>
#include <zlib.h>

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

Bytes pack(const TempDir& dir, const std::vector<Source>& files, unsigned threads = 0) {
  test::VectorSink sink;
  ZipWriter zip(sink, "test.zip", threads);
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

// Files cut into blocks at and around the block size, and two larger than the deflated bytes
// held while the choice between deflated and stored is open: noise (stored), and noise that
// zeros follow (deflated after all, so deflated a second time).
std::vector<Source> block_sources() {
  std::mt19937 random(11);
  const auto noise = [&random](std::size_t size) {
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
  };
  // Words drawn from a small set: compressible, yet with matches in every block.
  Bytes words(3 * kDeflateBlock + 1);
  for (auto& b : words) b = static_cast<std::uint8_t>('a' + random() % 5);
  const std::size_t past_held = static_cast<std::size_t>(kZipHeldLimit) + (std::size_t{1} << 20);
  Bytes large_noise = noise(past_held + 3);
  Bytes noise_then_zeros = noise(past_held);
  noise_then_zeros.resize(noise_then_zeros.size() + (std::size_t{1} << 20), 0);
  return {{"one-block.mul", Bytes(kDeflateBlock, 9)},
          {"one-more.mul", Bytes(kDeflateBlock + 1, 9)},
          {"words.mul", words},
          {"large-noise.mul", large_noise},
          {"noise-then-zeros.mul", noise_then_zeros}};
}

TEST(Zip, EveryNumberOfThreadsGivesTheSameBytesAndTheSmallerOfDeflatedAndStored) {
  std::vector<Source> files = sources();
  for (Source& f : block_sources()) files.push_back(std::move(f));
  TempDir one;
  const Bytes serial = pack(one, files, 1);
  for (const unsigned threads : {2u, 7u}) {
    SCOPED_TRACE(threads);
    TempDir dir;
    EXPECT_TRUE(pack(dir, files, threads) == serial);
  }

  const std::vector<test::ZipFile> read = test::read_zip(serial);
  ASSERT_EQ(read.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_TRUE(read[i].content == files[i].content) << files[i].name;
  }
  write_file(one.file("a.zip"), serial);
  common::InputFile archive(one.file("a.zip"));
  const std::vector<ZipEntry> checked = check_zip(archive, "a.zip");
  ASSERT_EQ(checked.size(), files.size());
  for (const ZipEntry& e : checked) {
    SCOPED_TRACE(e.name);
    const bool stored = e.name == "empty.pch" || e.name == "noise.mul" || e.name == "Shard.ini" ||
                        e.name == "large-noise.mul";
    EXPECT_EQ(e.method, stored ? 0 : 8);
    if (stored) {
      EXPECT_EQ(e.compressed, e.size);
    } else {
      EXPECT_LT(e.compressed, e.size);
    }
  }
  EXPECT_LT(checked.back().compressed, kZipHeldLimit + (std::uint64_t{3} << 19))
      << "the zeros after the noise compress";

#ifndef _WIN32
  if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
    const std::string command = "unzip -tq '" + one.file("a.zip") + "' >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << "unzip -t accepts the archive";
  }
#endif
}

// The size of data deflated as one raw stream at the writer's level.
std::size_t one_stream_size(const Bytes& data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())));
  Bytes in = data;
  z.next_in = in.data();
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  const std::size_t size = z.total_out;
  deflateEnd(&z);
  return size;
}

TEST(Zip, BlocksDeflatedApartKeepTheRatioOfOneStream) {
  // A 20 KiB stretch of noise over and over: each block finds its first copy only in the end of
  // the block before.
  std::mt19937 random(5);
  Bytes stretch(20'000);
  for (auto& b : stretch) b = static_cast<std::uint8_t>(random());
  Bytes repeated;
  while (repeated.size() < 4 * kDeflateBlock + 77) {
    repeated.insert(repeated.end(), stretch.begin(), stretch.end());
  }
  Bytes words(2'000'000);
  for (auto& b : words) b = static_cast<std::uint8_t>('a' + random() % 3);
  for (const Source& f : {Source{"repeated.mul", repeated}, Source{"words.mul", words}}) {
    SCOPED_TRACE(f.name);
    TempDir dir;
    const std::vector<Source> one{f};
    const Bytes zip = pack(dir, one, 4);
    write_file(dir.file("a.zip"), zip);
    common::InputFile archive(dir.file("a.zip"));
    const std::uint32_t blocks = check_zip(archive, "a.zip").at(0).compressed;
    const std::size_t stream = one_stream_size(f.content);
    EXPECT_LE(blocks, stream + stream / 100 + 64) << "one stream: " << stream;
  }
}

TEST(Zip, NoiseDeflatesWithinTheBoundThatTheChoiceOfStoredTrusts) {
  // The writer keeps an entry deflated as soon as the rest of the file could not make it larger
  // than stored, by deflated_bound: noise, the worst case, must stay within it.
  std::mt19937 random(3);
  TempDir dir;
  BlockDeflater deflater(3);
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{40'000}, kDeflateBlock,
                                 3 * kDeflateBlock + 5}) {
    SCOPED_TRACE(size);
    Bytes noise(size);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    write_file(dir.file("noise.mul"), noise);
    common::InputFile in(dir.file("noise.mul"));
    std::uint64_t emitted = 0;
    const DeflateSum sum = deflater.deflate(
        in, [&](common::Bytes deflated, std::size_t) { emitted += deflated.size(); });
    EXPECT_EQ(sum.size, size);
    EXPECT_EQ(sum.deflated, emitted);
    EXPECT_LE(sum.deflated, deflated_bound(size));
    EXPECT_EQ(sum.crc, crc32(crc32(0L, nullptr, 0), noise.data(), static_cast<uInt>(noise.size())));
  }
}

TEST(Zip, TheReadBackFindsADamagedEntryAndNamesIt) {
  TempDir dir;
  const std::vector<Source> files = sources();
  const Bytes zip = pack(dir, files);
  // One byte in each region: the data of the fourth entry, that of the third (stored), the end
  // record, the last entry's CRC in the central directory. With two faults the one named is the
  // first in archive order, also when the entry after it is the larger, or the fault after it
  // lies in the directory.
  struct Case {
    std::vector<std::size_t> at;
    const char* expected;
  };
  write_file(dir.file("good.zip"), zip);
  std::vector<ZipEntry> good;
  {
    common::InputFile archive(dir.file("good.zip"));
    good = check_zip(archive, "good.zip");
  }
  const std::size_t map_data = good[0].offset + 30 + 14 + 10;
  const std::size_t noise_data = good[2].offset + 30 + 9 + 1000;
  const std::size_t runs_data = good[3].offset + 30 + 8 + 100;
  const std::size_t last_central = zip.size() - 22 - 55;
  for (const Case& c : {Case{{runs_data}, "good.zip: runs.mul: "},
                        Case{{noise_data}, "good.zip: noise.mul: a CRC that differs"},
                        Case{{zip.size() - 3}, "good.zip: "},
                        Case{{last_central + 16}, "good.zip: Gr\xc3\xbcn.inf: a CRC"},
                        Case{{runs_data, noise_data}, "good.zip: noise.mul: a CRC that differs"},
                        Case{{map_data, last_central}, "good.zip: Shard_map0.pch: "},
                        Case{{last_central}, "good.zip: a damaged central directory"}}) {
    SCOPED_TRACE(c.expected);
    Bytes damaged = zip;
    for (const std::size_t at : c.at) damaged[at] ^= 0x5a;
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

TEST(Zip, TheReadBackNamesEachFaultOfTheEndRecordAndTheDirectoryInFull) {
  TempDir dir;
  const Bytes zip = pack(dir, {{"a.pch", Bytes(1000, 3)}, {"b.pch", Bytes(10, 4)}});
  const std::size_t end = zip.size() - 22;
  const std::size_t last_central = end - 46 - 5;
  struct Case {
    const char* what;
    Bytes bytes;
    const char* expected;
  };
  const auto changed = [&](std::size_t at, std::uint8_t value) {
    Bytes b = zip;
    b[at] = value;
    return b;
  };
  Bytes with_comment = zip;
  with_comment.push_back('!');
  const Case cases[] = {
      {"shorter than an end record", Bytes(21, 0), "a.zip: no end record when read back"},
      {"no end signature", changed(end, 'Q'), "a.zip: no end record when read back"},
      {"a byte after the end record", with_comment, "a.zip: no end record when read back"},
      {"directory offset one on", changed(end + 16, static_cast<std::uint8_t>(zip[end + 16] + 1)),
       "a.zip: a central directory out of place when read back"},
      {"one entry more than the directory", changed(end + 10, 3),
       "a.zip: a damaged central directory when read back"},
      {"a name past the directory", changed(last_central + 28, 200),
       "a.zip: a damaged central directory when read back"},
      {"a bad directory signature", changed(last_central, 'Q'),
       "a.zip: a damaged central directory when read back"},
      {"a damaged local header", changed(0, 'Q'),
       "a.zip: a.pch: a damaged local header when read back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir.file("bad.zip"), c.bytes);
    common::InputFile archive(dir.file("bad.zip"));
    try {
      check_zip(archive, "a.zip");
      ADD_FAILURE() << "no fault found";
    } catch (const ZipError& e) {
      EXPECT_EQ(std::string(e.what()), c.expected);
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
