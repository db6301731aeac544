#include "patch/frame_lanes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "common/file_commit.h"
#include "patch/patch_kind.h"
#include "patch/shard_descriptor.h"
#include "support/run_fixture.h"

namespace tavrinel::patch {
namespace {

using test::RunFixture;
using test::write_file;
using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// An index of `count` entries of ten bytes each, laid out in block order, and its data; the
// patched copy changes one block in place, grows another at the data's end and removes a third.
void write_indexed(const RunFixture& f, const std::string& stem, std::uint8_t seed) {
  Bytes index;
  Bytes data;
  Bytes patched_index;
  Bytes patched_data;
  constexpr std::uint32_t kCount = 40;
  for (std::uint32_t i = 0; i < kCount; ++i) {
    put32(index, i * 10);
    put32(index, 10);
    put32(index, i);
    for (int b = 0; b < 10; ++b) data.push_back(static_cast<std::uint8_t>(seed + i * 3 + b));
  }
  patched_data = data;
  patched_data[5 * 10 + 2] ^= 0xFF;
  for (int b = 0; b < 14; ++b) patched_data.push_back(static_cast<std::uint8_t>(b + seed));
  for (std::uint32_t i = 0; i < kCount; ++i) {
    const bool grown = i == 9;
    const bool removed = i == 20;
    put32(patched_index, removed ? 0xFFFFFFFF : grown ? kCount * 10 : i * 10);
    put32(patched_index, removed ? 0 : grown ? 14 : 10);
    put32(patched_index, i);
  }
  write_file(f.dir.file(stem + "-base.idx"), index);
  write_file(f.dir.file(stem + "-base.mul"), data);
  write_file(f.dir.file(stem + "-patched.idx"), patched_index);
  write_file(f.dir.file(stem + "-patched.mul"), patched_data);
}

void write_verdata(const std::string& path, std::uint32_t changed) {
  constexpr std::uint32_t kCount = 3;
  Bytes out;
  put32(out, kCount);
  const std::uint32_t data_at = 4 + kCount * 20;
  for (std::uint32_t k = 0; k < kCount; ++k) {
    for (std::uint32_t v : {std::uint32_t{2}, k, data_at + k * 8, std::uint32_t{8}, k}) {
      put32(out, v);
    }
  }
  for (std::uint32_t k = 0; k < kCount; ++k) {
    for (int b = 0; b < 8; ++b) out.push_back(static_cast<std::uint8_t>(k == changed ? 0xEE : k));
  }
  write_file(path, out);
}

// Every input of the four kinds in the fixture's folder, every switch on, the shard "s".
void write_world(RunFixture& f) {
  for (const char* key : {"PatchStatics", "PatchMap", "PatchMulti", "PatchVerdata"})
    f.set(key, "1");
  f.set("Shardname", "s");
  write_indexed(f, "statics", 1);
  write_indexed(f, "multi", 7);
  constexpr std::size_t kBlock = 196;
  Bytes base_map(kBlock * 30);
  for (std::size_t i = 0; i < base_map.size(); ++i) base_map[i] = static_cast<std::uint8_t>(i);
  Bytes patched_map = base_map;
  patched_map[kBlock * 4 + 9] ^= 1;
  patched_map[kBlock * 17] ^= 1;
  write_file(f.dir.file("base.map"), base_map);
  write_file(f.dir.file("patched.map"), patched_map);
  write_verdata(f.dir.file("base.ver"), 99);
  write_verdata(f.dir.file("patched.ver"), 1);
  RunRequest& r = f.request;
  r.base_staidx = f.dir.file("statics-base.idx");
  r.base_statics = f.dir.file("statics-base.mul");
  r.patched_staidx = f.dir.file("statics-patched.idx");
  r.patched_statics = f.dir.file("statics-patched.mul");
  r.base_map = f.dir.file("base.map");
  r.patched_map = f.dir.file("patched.map");
  r.base_multi_idx = f.dir.file("multi-base.idx");
  r.base_multi = f.dir.file("multi-base.mul");
  r.patched_multi_idx = f.dir.file("multi-patched.idx");
  r.patched_multi = f.dir.file("multi-patched.mul");
  r.base_verdata = f.dir.file("base.ver");
  r.patched_verdata = f.dir.file("patched.ver");
}

// Every observer call in order, and whether each came on the thread that made the observer.
class CallLog : public RunObserver {
 public:
  std::vector<std::string> calls;
  bool other_thread = false;

  void run_started() override { note("started"); }
  void log_line(std::string_view line) override { note("line " + std::string(line)); }
  void progress_total(std::uint32_t total) override { note("total " + std::to_string(total)); }
  void progress(std::uint32_t done) override { note("progress " + std::to_string(done)); }
  void loading(std::uint64_t done, std::uint64_t total) override {
    note("loading " + std::to_string(done) + "/" + std::to_string(total));
  }
  void run_ended() override { note("ended"); }

 private:
  void note(std::string call) {
    other_thread = other_thread || std::this_thread::get_id() != thread_;
    calls.push_back(std::move(call));
  }
  std::thread::id thread_ = std::this_thread::get_id();
};

struct Outcome {
  std::vector<std::string> calls;
  std::map<std::string, std::string> files;  // every file of the folder after the run
  std::string error = "(no error)";
  std::uint32_t switched_on = 0;
  std::uint32_t skipped = 0;
  bool other_thread = false;
};

// The frames of the world that `setup` makes, run as a patch run runs them, on one thread or
// on two; the descriptor and the patch files are committed when the frames end without error.
Outcome run_world(bool two_threads, const std::function<void(RunFixture&)>& setup,
                  bool* apart = nullptr) {
  Outcome outcome;
  RunFixture f;
  write_world(f);
  setup(f);
  const RunRequest request = f.full_request();
  if (apart != nullptr) *apart = inputs_apart(patch_kinds(), request);
  CallLog log;
  try {
    common::FileCommit commit(request.working_dir, "run");
    ShardDescriptor descriptor(request.working_dir, request.shard_name);
    descriptor.start(request.shard_name, request.ip, request.version);
    const auto kinds = patch_kinds();
    const FrameCounts counts = run_frames(kinds, request, descriptor, log, commit, {}, two_threads);
    outcome.switched_on = counts.switched_on;
    outcome.skipped = counts.skipped;
    descriptor.stage(commit);
    commit.commit();
  } catch (const std::exception& e) {
    outcome.error = e.what();
  }
  // The folder differs from run to run; the lines and the message name it as DIR/.
  auto named = [&](std::string text) {
    for (auto at = text.find(f.dir.path()); at != std::string::npos; at = text.find(f.dir.path())) {
      text.replace(at, f.dir.path().size(), "DIR/");
    }
    return text;
  };
  for (const std::string& call : log.calls) outcome.calls.push_back(named(call));
  outcome.error = named(outcome.error);
  outcome.other_thread = log.other_thread;
  for (const auto& entry : std::filesystem::directory_iterator(f.dir.path())) {
    const std::string name = entry.path().filename().string();
    outcome.files[name] =
        entry.is_directory() ? "(folder)" : test::read_file(entry.path().string());
  }
  return outcome;
}

// Two threads or one, a run reports the same calls in the same order, all on the run's thread,
// writes the same files and ends with the same error, whatever generator it ends at.
TEST(FrameLanes, TwoThreadsReportAndWriteAsOneThreadDoes) {
  struct Case {
    const char* name;
    std::function<void(RunFixture&)> setup;
    std::string error;  // "" for none; else how the message starts
    std::string last_line;
  };
  const std::vector<Case> cases = {
      {"every kind with changes", [](RunFixture&) {}, "", "line Same Blocks found : 2"},
      {"an input missing in the third kind",
       [](RunFixture& f) { f.request.base_multi = f.dir.file("no such file"); }, "",
       "line Same Blocks found : 2"},
      {"the second kind ends the run while the first runs beside it",
       [](RunFixture& f) { f.request.patched_map = f.request.base_map; }, "Cannot open file",
       "line ------------------   MAP   ------------------"},
      {"the last kind cannot create its output",
       [](RunFixture& f) { std::filesystem::create_directory(f.dir.file("s_verdata.pch")); },
       "Cannot create file s_verdata.pch", "line ------------------ VERDATA ------------------"},
      {"the first kind fails to create an output while the second works",
       [](RunFixture& f) { std::filesystem::create_directory(f.dir.file("s_statics0.pch")); },
       "Cannot create file s_statics0.pch", "line ------------------ STATICS ------------------"},
      {"only map and verdata switched on",
       [](RunFixture& f) {
         f.set("PatchStatics", "0");
         f.set("PatchMulti", "0");
       },
       "", "line Same Blocks found : 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome one = run_world(false, c.setup);
    const Outcome two = run_world(true, c.setup);
    if (c.error.empty()) {
      EXPECT_EQ(two.error, "(no error)");
      EXPECT_TRUE(two.files.contains("s.ini"));
    } else {
      EXPECT_EQ(two.error.rfind(c.error, 0), 0u) << two.error;
      EXPECT_FALSE(two.files.contains("s.ini")) << "a failed run commits nothing";
    }
    ASSERT_FALSE(two.calls.empty());
    EXPECT_EQ(two.calls.back(), c.last_line);
    EXPECT_EQ(two.error, one.error);
    EXPECT_EQ(two.calls, one.calls);
    EXPECT_EQ(two.files, one.files);
    EXPECT_EQ(two.switched_on, one.switched_on);
    EXPECT_EQ(two.skipped, one.skipped);
    EXPECT_FALSE(two.other_thread) << "every observer call comes on the run's thread";
  }
}

// A file that two kinds both read would be held twice at once: such a run keeps to one thread
// and reads it in each kind in turn, as it always did.
TEST(FrameLanes, AFileReadByTwoKindsIsReadByOneAfterTheOther) {
  auto share = [](RunFixture& f) {
    f.request.base_verdata = f.dir.file("map-as-verdata");
    std::filesystem::create_hard_link(f.dir.file("base.map"), f.dir.file("map-as-verdata"));
  };
  bool apart = true;
  const Outcome two = run_world(true, share, &apart);
  EXPECT_FALSE(apart) << "a hard link is the same file";
  EXPECT_EQ(two.error, "(no error)");
  EXPECT_EQ(two.calls, run_world(false, share).calls);

  run_world(
      true, [](RunFixture&) {}, &apart);
  EXPECT_TRUE(apart);
  run_world(
      true, [](RunFixture& f) { f.request.base_map = f.request.patched_map; }, &apart);
  EXPECT_TRUE(apart) << "a file named twice within one kind is that kind's own error";
}

}  // namespace
}  // namespace tavrinel::patch
