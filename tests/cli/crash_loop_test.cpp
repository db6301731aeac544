// Full-size runs of tavrinel-cli killed with SIGKILL at random moments: whatever the moment,
// the settings file and the inputs are untouched, every patch file is the earlier whole file
// or the new whole file, the descriptor and the info file are whole INI files, and the next
// run succeeds and leaves no temporary file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "common/file.h"
#include "sample/sample_world.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tavrinel::cli {
namespace {

using test::read_file;
using test::TempDir;
using Clock = std::chrono::steady_clock;
using Files = std::map<std::string, std::string>;

const char* const kOutputs[] = {"Sample_staidx0.pch",  "Sample_statics0.pch", "Sample_map0.pch",
                                "Sample_multiidx.pch", "Sample_multi.pch",    "Sample_verdata.pch",
                                "Sample.ini",          "Sample.inf"};

int run_to_the_end(const TempDir& dir) { return test::ChildProcess(dir.path(), {"run"}).wait(); }

Files outputs_of(const TempDir& dir) {
  Files files;
  for (const char* name : kOutputs) files[name] = read_file(dir.file(name));
  return files;
}

// Every input under base/ and patched/, by name, as a size and a hash of its bytes.
std::map<std::string, std::pair<std::size_t, std::size_t>> input_digest(const TempDir& dir) {
  std::map<std::string, std::pair<std::size_t, std::size_t>> digest;
  for (const char* folder : {"base", "patched"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.file(folder))) {
      std::string bytes = read_file(entry.path().string());
      digest[entry.path().string()] = {bytes.size(), std::hash<std::string>{}(bytes)};
    }
  }
  return digest;
}

// A whole INI file as the run writes it: CRLF lines, each a section header or a key.
bool whole_ini(const std::string& text) {
  if (text.empty()) return false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) return false;
    std::string line = text.substr(pos, end - pos);
    bool header = line.size() > 2 && line.front() == '[' && line.back() == ']';
    if (!header && line.find('=') == std::string::npos) return false;
    pos = end + 2;
  }
  return true;
}

TEST(CrashLoop, AKilledRunLeavesEveryFileWholeAndTheNextRunSucceeds) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "50 full-size runs take minutes under the sanitizers; the dev build runs them";
#endif
  TempDir dir;
  sample::SampleOptions options;
  options.seed = 1;
  sample::write_sample_world(dir.path(), options);
  ASSERT_EQ(run_to_the_end(dir), 0);
  const Files earlier = outputs_of(dir);

  // The same world with other changes: each run now writes other patch files.
  options.seed = 2;
  options.force = true;
  sample::write_sample_world(dir.path(), options);
  auto started = Clock::now();
  ASSERT_EQ(run_to_the_end(dir), 0);
  const auto full_run = Clock::now() - started;
  const Files newer = outputs_of(dir);
  for (const auto& [name, content] : earlier) test::write_file(dir.file(name), content);

  const std::string settings = read_file(dir.file("tavrinel.ini"));
  const auto inputs = input_digest(dir);
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long long> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(full_run).count() * 6 / 5);

  int killed_mid_run = 0;
#ifdef _WIN32
  const int kills = 20;  // each process start under wine takes a while
#else
  const int kills = 50;
#endif
  for (int kill = 0; kill < kills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    test::ChildProcess run(dir.path(), {"run"});
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    run.kill();
    if (run.wait() == -1) ++killed_mid_run;

    ASSERT_EQ(read_file(dir.file("tavrinel.ini")), settings);
    for (const char* name : kOutputs) {
      SCOPED_TRACE(name);
      const std::string now = read_file(dir.file(name));
      if (std::string_view(name).ends_with(".pch") || std::string_view(name).ends_with(".inf")) {
        ASSERT_TRUE(now == earlier.at(name) || now == newer.at(name)) << "a torn patch file";
      } else {
        ASSERT_TRUE(whole_ini(now)) << now;
      }
    }
  }
  EXPECT_GT(killed_mid_run, 0) << "no kill met a run in progress";

  EXPECT_EQ(input_digest(dir), inputs);
  ASSERT_EQ(run_to_the_end(dir), 0);
  EXPECT_EQ(outputs_of(dir), newer);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(common::kTempPrefix))
        << entry.path() << " stays after the run that follows the kills";
  }
}

}  // namespace
}  // namespace tavrinel::cli
