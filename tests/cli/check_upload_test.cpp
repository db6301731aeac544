// tavrinel-cli check-upload and apply --from end to end, on Linux and under wine: a release made
// from the sample world, packed, and uploaded to a real HTTP server on 127.0.0.1, checked as it
// stands and with the faults an upload meets (a byte changed, a file missing, a server that
// stalls, a redirect, the info file of the previous release); and the data archive applied as
// the players' updater applies it, to the same bytes as apply on the release folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sample/sample_world.h"
#include "settings/ini_file.h"
#include "support/cli_run.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace tavrinel::cli {
namespace {

namespace fs = std::filesystem;
using test::cli;
using test::HttpServer;
using test::read_bytes;
using test::Result;
using test::TempDir;

// Every file under folder with its content, to tell that a command wrote nothing there.
std::map<std::string, std::string> contents(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    // The test's captures of the command's output streams lie in the same folder under these two
    // names and change with a run, so counting them would make two snapshots differ for no fault
    // of the command.
    if (!e.is_regular_file() || name == ".out" || name == ".err") continue;
    files[e.path().string()] = test::read_file(e.path().string());
  }
  return files;
}

// The sample world's release, its URLs on the test server, run and packed once; each test
// uploads it afresh into the server's folder and scripts its faults.
class CheckUpload : public ::testing::Test {
 protected:
  // The order matters: the server must be up before the settings are written, because url() asks
  // it for its address, and the settings must be complete before run and pack, which produce the
  // three Sample files that SetUp copies. A failed ASSERT leaves this function early, with
  // release_ already set.
  static void SetUpTestSuite() {
    release_ = std::make_unique<TempDir>();
    const TempDir& dir = *release_;
    fs::create_directory(dir.file("upload"));
    server_ = std::make_unique<HttpServer>(dir.file("upload/"));
    // The fixed seed and the 150 changes settle what the release holds; the apply test below
    // expects exactly 150 map blocks in the log.
    sample::write_sample_world(dir.path(),
                               {.seed = 5, .changes = 150, .verdata_entries = 100, .small = true});
    settings::IniFile settings(dir.file("tavrinel.ini"));
    settings.write_string("Custom", "AutoUpdateInfo", url("Sample.inf"));
    settings.write_string("Custom", "AutoUpdateData", url("Sample-1.zip"));
    settings.write_string("Custom", "AutoUpdateBaseData", url("Sample-base.zip"));
    const Result run = cli(dir, "run");
    ASSERT_EQ(run.code, 0) << run.err;
    const Result pack = cli(dir, "pack");
    ASSERT_EQ(pack.code, 0) << pack.err << pack.out;
  }
  // The server goes first because it serves a folder inside release_, which must outlast it.
  static void TearDownTestSuite() {
    server_.reset();
    release_.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(release_);
    // The arrow calls the server's own reset, while the dot in TearDownTestSuite destroys the
    // server. The object has to live through the whole suite, since the settings and the packed
    // info file hold URLs made from its address.
    server_->reset();
    // Wiping the folder also removes what an earlier test or fault case left there, such as tmp,
    // short.zip or a moved info file. The files are then copied afresh from the release, which the
    // fault scripts leave untouched.
    fs::remove_all(file("upload"));
    fs::create_directories(file("upload/moved"));
    for (const char* name : {"Sample.inf", "Sample-1.zip", "Sample-base.zip"}) {
      fs::copy_file(file(name), file("upload/" + std::string(name)));
    }
  }

  static std::string url(const std::string& name) { return server_->url(name); }
  static std::string file(const std::string& name) { return release_->file(name); }
  // Measures the file of the release, not its copy under upload, so the expected size stays right
  // after a script has cut the uploaded copy short.
  static std::string size_of(const std::string& name) {
    return std::to_string(fs::file_size(file(name)));
  }

  static std::unique_ptr<TempDir> release_;
  static std::unique_ptr<HttpServer> server_;
};

std::unique_ptr<TempDir> CheckUpload::release_;
std::unique_ptr<HttpServer> CheckUpload::server_;

TEST_F(CheckUpload, AFaithfulUploadChecksOkEndToEndAndWritesNothingHere) {
  // The snapshot is taken before the command and reaches into upload too, as that folder lies
  // under the release. The tmp folder created below does not disturb it, because contents()
  // records regular files and not directories.
  const auto before = contents(release_->path());
#ifdef _WIN32
  const Result r = cli(*release_, "check-upload");
#else
  // The downloads and the applied copies go to the system's temporary folder, and away again.
  fs::create_directory(file("upload/tmp"));
  // The third argument is shell text placed before the program, here a variable assignment for
  // this one command. Since the temporary folder is then known, the next line can check that
  // nothing stayed behind in it.
  const Result r = cli(*release_, "check-upload", "TMPDIR='" + file("upload/tmp") + "'");
  EXPECT_TRUE(fs::is_empty(file("upload/tmp")));
#endif
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  // Lines that go on with figures or wording not pinned here are cut off after the stable part,
  // for example after "4096 blocks as ". They are looked up as substrings, so their order in the
  // output is not checked.
  const std::vector<std::string> lines = {
      "Sample.inf: OK, " + size_of("Sample.inf") + " bytes as uploaded (" + url("Sample.inf") + ")",
      "Sample-1.zip: OK, " + size_of("Sample-1.zip") + " bytes as uploaded (" +
          url("Sample-1.zip") + ")",
      "Sample-base.zip: OK, " + size_of("Sample-base.zip") + " bytes as uploaded (" +
          url("Sample-base.zip") + ")",
      "statics: staidx0.mul and statics0.mul applied from Sample-1.zip: OK, 4096 blocks as ",
      "map: map0.mul applied from Sample-1.zip: OK, 4096 blocks as ",
      "multi: multi.idx and multi.mul applied from Sample-1.zip: OK, 4096 blocks as ",
      "verdata: verdata.mul applied from Sample-1.zip: OK, ",
      "check-upload: OK (3 files, 4 kinds)\n",
  };
  for (const std::string& line : lines)
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print the content of the
  // whole release.
  EXPECT_TRUE(contents(release_->path()) == before);
}

struct Fault {
  const char* name;
  // Runs after SetUp has laid out a faithful upload, so a script describes just its own deviation.
  // The lambdas need no capture because file(), url() and server_ are static.
  std::function<void()> script;
  std::string options;
  int code;
  std::vector<std::string> lines;  // each found in stdout; the last one its last line
};

// Both archives are compared byte for byte, but the patches come from Sample-1.zip. A missing
// Sample-base.zip therefore still lets the map line say OK, whereas a damaged or unreachable
// Sample-1.zip affects the applying as well.
TEST_F(CheckUpload, NamesEveryFaultOfTheUploadAndFollowsARedirect) {
  const std::string data_size = size_of("Sample-1.zip");
  const std::string info_size = size_of("Sample.inf");
  const std::vector<Fault> faults = {
      {"one byte changed",
       [] {
         std::vector<std::uint8_t> zip = read_bytes(file("upload/Sample-1.zip"));
         // Flipping the lowest bit is certain to change the byte and keeps the length, so the
         // report must give position 100 and the same size on both sides.
         zip[100] ^= 0x01;
         test::write_file(file("upload/Sample-1.zip"), zip);
       },
       "",
       1,
       {"Sample-1.zip: differs at byte 100: " + data_size + " bytes uploaded (" +
            url("Sample-1.zip") + "), " + data_size + " bytes here\n",
        // What the players would get: the damaged member is caught before anything is applied.
        "Sample-1.zip: cannot be applied: Sample_staidx0.pch in Sample-1.zip: ",
        "check-upload: FAILED: Sample-1.zip (differs), Sample-1.zip (cannot be applied)\n"}},
      {"a file cut short",
       [] { fs::resize_file(file("upload/Sample-base.zip"), 1000); },
       "",
       1,
       {"Sample-base.zip: differs: 1000 bytes uploaded (" + url("Sample-base.zip") + "), " +
            size_of("Sample-base.zip") + " bytes here\n",
        "check-upload: FAILED: Sample-base.zip (differs)\n"}},
      {"a missing file",
       [] { fs::remove(file("upload/Sample-base.zip")); },
       "",
       1,
       {"Sample-base.zip: HTTP 404 (" + url("Sample-base.zip") + ")\n",
        "map: map0.mul applied from Sample-1.zip: OK",
        "check-upload: FAILED: Sample-base.zip (HTTP 404)\n"}},
      {"a server that stalls",
       [] { server_->stall("/Sample-1.zip"); },
       "--timeout 1",
       1,
       {"Sample-1.zip: unreachable (" + url("Sample-1.zip") +
            "): timed out: no answer within 1 s\n",
        "Sample-base.zip: OK", "check-upload: FAILED: Sample-1.zip (unreachable)\n"}},
      {"a redirect",
       [] {
         // The file leaves its old place, so a client that ignored the redirect would get nothing
         // there. The report still names the original URL, the one in the settings.
         fs::rename(file("upload/Sample.inf"), file("upload/moved/Sample.inf"));
         server_->redirect("/Sample.inf", "/moved/Sample.inf");
       },
       "",
       0,
       {"Sample.inf: OK, " + info_size + " bytes as uploaded (" + url("Sample.inf") + ")\n",
        "check-upload: OK (3 files, 4 kinds)\n"}},
      {"the info file of the previous release",
       [] {
         std::string inf = test::read_file(file("Sample.inf"));
         // Old and new text have equal length, 9 characters here and 12 below, so the file keeps
         // its size and differs in content alone. The data URL then leads to Sample-0.zip, which
         // is not uploaded: the 404 shows that the command follows the uploaded info file, not the
         // local settings.
         inf.replace(inf.find("Version=1"), 9, "Version=0");
         inf.replace(inf.find("Sample-1.zip"), 12, "Sample-0.zip");
         test::write_file(file("upload/Sample.inf"), inf);
       },
       "",
       1,
       {"Sample.inf: differs at byte ", "Sample-1.zip: HTTP 404 (" + url("Sample-0.zip") + ")\n",
        "check-upload: FAILED: Sample.inf (differs), Sample-1.zip (HTTP 404)\n"}},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    // The framework calls SetUp once per test, not per table row, so it is called by hand to clear
    // the previous row's damage from the folder and the server.
    SetUp();
    f.script();
    const Result r = cli(*release_, "check-upload " + f.options);
    EXPECT_EQ(r.code, f.code) << r.out << r.err;
    for (const std::string& line : f.lines) {
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n---\n" << r.out;
    }
    const std::string& last = f.lines.back();
    // The text must end the output: with 500 characters of stdout and a last line of 40, it has to
    // start at 460.
    EXPECT_EQ(r.out.rfind(last), r.out.size() - last.size()) << r.out;
  }
}

TEST_F(CheckUpload, ApplyFromTheArchiveGivesTheFilesThatApplyGivesFromTheRelease) {
  const Result from_folder = cli(*release_, "apply applied-here");
  ASSERT_EQ(from_folder.code, 0) << from_folder.err;
  const Result from_zip = cli(*release_, "apply --from upload/Sample-1.zip applied-zip");
  ASSERT_EQ(from_zip.code, 0) << from_zip.err;
  // The source is printed as archive:member, which proves that the patch was read from the zip and
  // not from the loose file of the same name in the release folder.
  EXPECT_NE(from_zip.out.find("map: 150 blocks from Sample-1.zip:Sample_map0.pch into "),
            std::string::npos)
      << from_zip.out;
  unsigned compared = 0;
  for (const auto& e : fs::directory_iterator(file("applied-here"))) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(read_bytes(e.path().string()) == read_bytes(file("applied-zip/" + name))) << name;
    ++compared;
  }
  // The count keeps the loop from passing on an empty folder. The six are staidx0.mul,
  // statics0.mul, map0.mul, multi.idx, multi.mul and verdata.mul.
  EXPECT_EQ(compared, 6u);
  // SetUp clears upload alone, so these two folders have to be removed here.
  fs::remove_all(file("applied-here"));
  fs::remove_all(file("applied-zip"));
}

TEST_F(CheckUpload, ApplyFromAnArchiveThatLacksAListedPatchChangesNothing) {
  // The descriptor lists four patches; the archive holds it and the map patch only.
  test::ZipBuilder zip;
  // One member is compressed and the other stored, so the archive uses both methods.
  zip.add("Sample.ini", test::read_file(file("Sample.ini")), test::ZipBuilder::Deflated);
  zip.add("Sample_map0.pch", test::read_file(file("Sample_map0.pch")), test::ZipBuilder::Stored);
  test::write_file(file("upload/short.zip"), zip.bytes());
  fs::create_directory(file("upload/out"));
  // A file with known content stands where the map patch would be applied. The map patch is
  // present in the archive, so an apply that checked its patches one at a time could overwrite
  // this file before it met the gap.
  test::write_file(file("upload/out/map0.mul"), "earlier");
  const Result r = cli(*release_, "apply --from upload/short.zip upload/out");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "short.zip holds no Sample_staidx0.pch, although its Sample.ini lists the statics "
            "patch; nothing in upload/out was changed.\n");
  EXPECT_EQ(test::read_file(file("upload/out/map0.mul")), "earlier");
  // Exactly one entry means that map0.mul is alone: no other output and no temporary file was left
  // beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file("upload/out")), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tavrinel::cli
