// tavrinel-cli pack end to end, on Linux and under wine: the archives of a run's release hold
// exactly its files (decoded by the test's own reader), the same release packs to the same
// bytes, a release that fails verify or whose descriptor no longer matches the settings is
// refused, and verify names a patch file that the release leaves out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sample/sample_world.h"
#include "settings/ini_file.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"
#include "support/zip_reader.h"

namespace tavrinel::cli {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::cli;
using test::read_bytes;
using test::Result;
using test::TempDir;

// Leaves dir holding a finished release named Sample with LVersion 1, which is what the names and
// versions expected below rest on. ASSERT_EQ returns from this helper alone, so a test goes on
// after a failed run with that failure already recorded.
void run_sample(const TempDir& dir) {
  sample::write_sample_world(dir.path(),
                             {.seed = 3, .changes = 200, .verdata_entries = 120, .small = true});
  const Result run = cli(dir, "run");
  ASSERT_EQ(run.code, 0) << run.err;
}

// Writes the settings file only. A change made after a run therefore leaves the release behind the
// settings until the next run, which is how the refusal cases below come about.
void set(const TempDir& dir, std::string_view key, std::string_view value) {
  settings::IniFile(dir.file("tavrinel.ini")).write_string("Custom", key, value);
}

// A key of an INI file of the release, as an operator's editor leaves it.
void set_in(const TempDir& dir, const char* file, std::string_view section, std::string_view key,
            std::string_view value) {
  settings::IniFile(dir.file(file), settings::LineEnd::CRLF).write_string(section, key, value);
}

// Keeps the archive's own order and any duplicates, so comparing the result with a list checks the
// order and count of the entries as well as their names.
std::vector<std::string> names(const std::vector<test::ZipFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.name);
  return out;
}

TEST(Pack, TheArchivesHoldExactlyTheReleaseAndPackToTheSameBytes) {
  TempDir dir;
  run_sample(dir);
  Result pack = cli(dir, "pack");
  ASSERT_EQ(pack.code, 0) << pack.err << pack.out;
  EXPECT_EQ(pack.err, "");
  // The expected text spans two lines, so nothing may be printed between verify's result and the
  // first archive. It stops after the comma because the archive's size is not checked here.
  EXPECT_NE(pack.out.find("verify: OK (4 kinds)\npacked Sample-1.zip: 8 files, "),
            std::string::npos)
      << pack.out;
  EXPECT_NE(pack.out.find("\npacked Sample-base.zip: 6 files, "), std::string::npos);
  // The size comes from the patch file on disk, so the expected line follows the sample world when
  // that changes.
  const std::string map_size = std::to_string(read_bytes(dir.file("Sample_map0.pch")).size());
  EXPECT_NE(pack.out.find("\n  Sample_map0.pch: " + map_size + " bytes, "), std::string::npos);

  const Bytes data_zip = read_bytes(dir.file("Sample-1.zip"));
  const std::vector<test::ZipFile> data = test::read_zip(data_zip);
  EXPECT_EQ(names(data),
            (std::vector<std::string>{"Sample_staidx0.pch", "Sample_statics0.pch",
                                      "Sample_map0.pch", "Sample_multiidx.pch", "Sample_multi.pch",
                                      "Sample_verdata.pch", "Sample.ini", "Sample.inf"}));
  // Comparing inside EXPECT_TRUE makes a failure print the file's name instead of its bytes.
  for (const auto& f : data) EXPECT_TRUE(f.content == read_bytes(dir.file(f.name))) << f.name;

  const std::vector<test::ZipFile> base = test::read_zip(read_bytes(dir.file("Sample-base.zip")));
  EXPECT_EQ(names(base), (std::vector<std::string>{"staidx0.mul", "statics0.mul", "map0.mul",
                                                   "multi.idx", "multi.mul", "verdata.mul"}));
  // The entries carry bare names, while the files they must equal lie in the folder patched.
  for (const auto& f : base) {
    EXPECT_TRUE(f.content == read_bytes(dir.file("patched/" + f.name))) << f.name;
  }

  // Again, later: the same bytes.
  ASSERT_EQ(cli(dir, "pack").code, 0);
  // data_zip was read before the second pack, so this compares the first archive with the one
  // written over it.
  EXPECT_TRUE(read_bytes(dir.file("Sample-1.zip")) == data_zip);
}

TEST(Pack, AStalePatchFileIsLeftOutAndNamedByVerify) {
  TempDir dir;
  run_sample(dir);
  // The map switched off: last run's map patch stays in the folder.
  set(dir, "PatchMap", "0");
  set(dir, "AutoUpdateBase", "0");
  set(dir, "AutoUpdateData", "https://example.org/get?file=1");
  // Brings the release in line with the three settings changed above. The map patch on disk still
  // comes from the first run.
  ASSERT_EQ(cli(dir, "run").code, 0);
  // Guards the premise: were the old map patch gone, its absence from the archive would prove
  // nothing.
  ASSERT_TRUE(test::exists(dir.file("Sample_map0.pch")));

  // A left-over patch file is reported but is no failure: the exit code stays 0, and the count
  // drops from 4 kinds to 3 because the map is off.
  const Result verify = cli(dir, "verify");
  EXPECT_EQ(verify.code, 0);
  EXPECT_NE(
      verify.out.find("\nSample_map0.pch is not part of this release\nverify: OK (3 kinds)\n"),
      std::string::npos)
      << verify.out;

  const Result pack = cli(dir, "pack");
  ASSERT_EQ(pack.code, 0) << pack.err;
  const auto files = test::read_zip(read_bytes(dir.file("Sample-1.zip")));
  EXPECT_EQ(names(files),
            (std::vector<std::string>{"Sample_staidx0.pch", "Sample_statics0.pch",
                                      "Sample_multiidx.pch", "Sample_multi.pch",
                                      "Sample_verdata.pch", "Sample.ini", "Sample.inf"}))
      << "named after the shard and LVersion when AutoUpdateData ends in no .zip";
  EXPECT_EQ(pack.out.find("Sample-base.zip"), std::string::npos) << "no base files offered";
}

TEST(Pack, ARefusedReleaseWritesNoArchive) {
  // The lambdas capture nothing, so they convert to plain function pointers; whatever a case
  // changes goes through the TempDir it is given.
  struct Case {
    const char* what;
    void (*spoil)(const TempDir&);
    const char* refusal;
  };
  // Two versions are in play: Version in Sample.inf is held against LVersion, and Version in
  // Sample.ini against the setting Version. Setting LVersion to 2 therefore brings a refusal about
  // Sample.inf, and setting Version to 2 one about Sample.ini.
  const Case cases[] = {
      {"a patch file changed after the run",
       [](const TempDir& d) {
         Bytes b = read_bytes(d.file("Sample_map0.pch"));
         // XOR with 1 changes the byte whatever its value and keeps the file's size, so only a
         // check of the content can notice it.
         b[10] ^= 1;
         test::write_file(d.file("Sample_map0.pch"), b);
       },
       "pack: refused: the release fails verify\n"},
      {"the version changed after the run", [](const TempDir& d) { set(d, "LVersion", "2"); },
       "pack: refused: Sample.inf says Version=\"1\", but the settings say LVersion=\"2\": run "
       "again before packing\n"},
      {"auto-update switched off after the run",
       [](const TempDir& d) { set(d, "AutoUpdate", "0"); },
       "pack: refused: Sample.ini has an AutoUpdate section, but the settings switch auto-update "
       "off: run again before packing\n"},
      {"the descriptor's version edited by hand",
       [](const TempDir& d) { set_in(d, "Sample.ini", "Custom", "Version", "9"); },
       "pack: refused: Sample.ini says Version=\"9\", but the settings say Version=\"1\": run "
       "again before packing\n"},
      {"the descriptor's IP edited by hand",
       [](const TempDir& d) { set_in(d, "Sample.ini", "Custom", "IP", "10.0.0.1:2593"); },
       "pack: refused: Sample.ini says IP=\"10.0.0.1:2593\", but the settings say "
       "IP=\"127.0.0.1:2593\": run again before packing\n"},
      {"the version changed in the settings after the run",
       [](const TempDir& d) { set(d, "Version", "2"); },
       "pack: refused: Sample.ini says Version=\"1\", but the settings say Version=\"2\": run "
       "again before packing\n"},
      {"a byte sum left by hand for a kind switched off",
       [](const TempDir& d) {
         set(d, "PatchVerdata", "0");
         // This 0 agrees with the setting and is refused all the same: for a kind switched off,
         // the key's presence is the mismatch, not its value.
         set_in(d, "Sample.ini", "Custom", "PatchVerdata", "0");
         // The second left-over key gives a second refusal line, which shows that pack goes on
         // past the first mismatch it finds.
         set_in(d, "Sample.ini", "Custom", "PSVerdata", "5");
       },
       "pack: refused: Sample.ini says PatchVerdata=\"0\", which a run with the verdata patch "
       "switched off does not write: run again before packing\n"
       "pack: refused: Sample.ini says PSVerdata=\"5\", which a run with the verdata patch "
       "switched off does not write: run again before packing\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own folder and run, so that one case's damage cannot cause the next one's
    // refusal.
    TempDir dir;
    run_sample(dir);
    c.spoil(dir);
    const Result pack = cli(dir, "pack");
    EXPECT_EQ(pack.code, 1);
    // The whole error output is compared, so an extra or missing refusal fails the case too.
    EXPECT_EQ(pack.err, std::string(c.refusal) + "pack: nothing was packed\n");
    EXPECT_FALSE(test::exists(dir.file("Sample-1.zip")));
    EXPECT_FALSE(test::exists(dir.file("Sample-base.zip")));
  }
}

// verify holds the info file to the settings as pack does: an info file of an earlier release
// beside a release that otherwise holds fails verify, and the fault names the key.
TEST(Verify, AnInfoFileThatNoLongerMatchesTheSettingsFails) {
  TempDir dir;
  run_sample(dir);
  // Only the info file is changed; LVersion stays 1 and the patch files stay as the run wrote
  // them.
  set_in(dir, "Sample.inf", "AutoUpdate", "Version", "0");
  const Result verify = cli(dir, "verify");
  EXPECT_EQ(verify.code, 1);
  EXPECT_NE(verify.out.find("Sample.inf says Version=\"0\", but the settings say LVersion=\"1\": "
                            "run again\n"),
            std::string::npos)
      << verify.out;
  // The line ends right after "info file", so no other part of the release may be listed as
  // failing.
  EXPECT_NE(verify.out.find("verify: FAILED: info file\n"), std::string::npos) << verify.out;
  std::filesystem::remove(dir.file("Sample.inf"));
  EXPECT_NE(cli(dir, "verify").out.find("Sample.inf does not exist: run again\n"),
            std::string::npos);
}

// The archive takes the last part of AutoUpdateData after "/" or "\\", on every system; two
// archive names that differ only in case are refused, since Windows makes them one file.
TEST(Pack, ArchiveNamesAreTheLastPartOfALocationAndDifferInMoreThanCase) {
  TempDir dir;
  // The world is written without run_sample because both locations have to be in the settings
  // before the first run.
  sample::write_sample_world(dir.path(),
                             {.seed = 3, .changes = 20, .verdata_entries = 12, .small = true});
  set(dir, "AutoUpdateData", "C:\\upd\\Data.zip");
  set(dir, "AutoUpdateBaseData", "https://example.org/base/data.ZIP");
  ASSERT_EQ(cli(dir, "run").code, 0);
  Result pack = cli(dir, "pack");
  EXPECT_EQ(pack.code, 1);
  // The locations reduce to Data.zip, after the last backslash, and data.ZIP, after the last
  // slash. They clash when case is ignored, and the message spells the name as AutoUpdateBaseData
  // has it.
  EXPECT_EQ(pack.err,
            "pack: refused: AutoUpdateData and AutoUpdateBaseData both name data.ZIP: name two "
            "archives\npack: nothing was packed\n");

  set(dir, "AutoUpdateBaseData", "https://example.org/base/Base.zip");
  // The run is repeated so that the release is made with the new base location before it is
  // packed.
  ASSERT_EQ(cli(dir, "run").code, 0);
  pack = cli(dir, "pack");
  EXPECT_EQ(pack.code, 0) << pack.err;
  EXPECT_TRUE(test::exists(dir.file("Data.zip")));
  EXPECT_TRUE(test::exists(dir.file("Base.zip")));
  // On Linux a backslash is an ordinary character in a file name, so a location that was not split
  // there could become one file with the whole path as its name. The loop looks for such a file.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find('\\'), std::string::npos);
  }
}

}  // namespace
}  // namespace tavrinel::cli
