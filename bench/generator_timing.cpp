// Figures for the statics and verdata generators on full-size inputs: prints wall times (and
// peak memory of the file runs), never passes or fails.
//   generator_timing                 generates the inputs in a new temp folder and runs both
//   generator_timing --statics-only DIR  runs the statics generator alone on the inputs in DIR, so
//                                    that its peak memory is its own
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/file.h"
#include "common/file_commit.h"
#include "common/index_entry.h"
#include "patch/client_files.h"
#include "patch/generator_frame.h"
#include "patch/indexed_patch.h"
#include "patch/patch_kind.h"
#include "patch/shard_descriptor.h"
#include "patch/verdata_patch.h"
#include "settings/ini_file.h"

namespace {

using namespace tavrinel;
using Buf = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// std::mt19937 yields 32-bit values in a type that may be wider, so the cast loses nothing.
std::uint32_t rnd(std::mt19937& rng) { return static_cast<std::uint32_t>(rng()); }

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Linux gives this figure in KiB, as the highest the process has reached so far. It never falls,
// so a run after a hungrier step in the same process shows that step's peak.
long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Counts the output and drops it, so the in-memory comparison is timed without the cost of storing
// its result.
struct NullSink : common::ByteSink {
  std::uint64_t bytes = 0;
  void write(common::Bytes data) override { bytes += data.size(); }
};

// Bytes kept in a vector, for building inputs through the client files' writers.
struct BufferSink : common::ByteSink {
  // Held by reference: the buffer must outlive the sink, and new bytes go after those already in
  // it.
  Buf& out;
  explicit BufferSink(Buf& into) : out(into) {}
  void write(common::Bytes data) override { out.insert(out.end(), data.begin(), data.end()); }
};

class QuietObserver : public patch::RunObserver {
 public:
  // Lines are kept here and printed by run_generator once the clock has stopped, so console output
  // is not timed.
  std::vector<std::string> log;
  void run_started() override {}
  void log_line(std::string_view line) override { log.emplace_back(line); }
  void progress_total(std::uint32_t) override {}
  void progress(std::uint32_t) override {}
  void run_ended() override {}
};

void write_file(const std::string& path, const Buf& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Statics inputs: 393,216 blocks of 0 to 200 bytes (about 40 MB) laid out in order; the patched
// copy changes a byte in 2% of the blocks in place, moves 1% to new data appended at the end
// and removes 0.5%.
void make_statics_inputs(const std::string& dir, std::uint64_t& data_bytes) {
  // A fixed seed makes the same inputs on each run, so figures can be compared.
  std::mt19937 rng(7);
  std::vector<common::IndexEntry> base(common::kBlockCount);
  Buf base_data;
  for (auto& e : base) {
    if (rnd(rng) % 10 == 0) continue;
    // The lookup is the data size before this block's bytes are appended, so blocks lie end to end
    // and never overlap.
    e = {static_cast<std::int32_t>(base_data.size()), static_cast<std::int32_t>(rnd(rng) % 201), 0};
    for (std::int32_t i = 0; i < e.length; ++i)
      base_data.push_back(static_cast<std::uint8_t>(rnd(rng)));
  }
  std::vector<common::IndexEntry> patched = base;
  Buf patched_data = base_data;
  for (auto& e : patched) {
    // One roll of 0 to 999 picks the change: 0 to 19 alters a byte, 20 to 29 moves the block, 30
    // to 34 removes it. An entry without data that rolls under 20 takes the second branch instead.
    const unsigned roll = rnd(rng) % 1000;
    if (roll < 20 && e.length > 0) {
      // XOR with a nonzero value is sure to change the byte. Lookup and length stay as they were,
      // so only comparing the data can find this change.
      patched_data[static_cast<std::size_t>(e.lookup)] ^= 0x5A;
    } else if (roll < 30) {
      // The block's old bytes stay in the data file with no entry pointing at them; the new length
      // is 0 to 300.
      e = {static_cast<std::int32_t>(patched_data.size()),
           static_cast<std::int32_t>(rnd(rng) % 301), 1};
      for (std::int32_t i = 0; i < e.length; ++i)
        patched_data.push_back(static_cast<std::uint8_t>(rnd(rng)));
    } else if (roll < 35) {
      e = {-1, -1, 0};
    }
  }
  auto image = [](const std::vector<common::IndexEntry>& entries) {
    Buf out(entries.size() * common::kIndexEntrySize);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      common::encode_index_entry(entries[i], out.data() + i * common::kIndexEntrySize);
    }
    return out;
  };
  write_file(dir + "staidx0.base", image(base));
  write_file(dir + "statics0.base", base_data);
  write_file(dir + "staidx0.new", image(patched));
  write_file(dir + "statics0.new", patched_data);
  // Covers the two data files only; main prints the index bytes separately.
  data_bytes = base_data.size() + patched_data.size();
}

// Verdata inputs: a million entries a side with 0 to 32 data bytes each; the patched copy holds
// the entries in another order, 5% of them with a changed byte and 1% duplicated.
void make_verdata_inputs(Buf& base, Buf& patched) {
  constexpr std::uint32_t kEntries = 1'000'000;
  std::mt19937 rng(11);
  struct Entry {
    std::uint32_t file_id, block_id, extra;
    Buf data;
  };
  std::vector<Entry> entries(kEntries);
  for (std::uint32_t k = 0; k < kEntries; ++k) {
    // The block id is the loop counter, so no two entries share one until duplicates are added
    // below. Braced values are evaluated left to right, which keeps the order of the random draws
    // fixed.
    entries[k] = {rnd(rng) % 32, k, rnd(rng), Buf(rnd(rng) % 33)};
    for (auto& b : entries[k].data) b = static_cast<std::uint8_t>(rnd(rng));
  }
  auto image = [](const std::vector<Entry>& es) {
    Buf out;
    BufferSink sink{out};
    patch::VerdataWriter writer(sink, static_cast<std::uint32_t>(es.size()));
    for (const Entry& e : es) {
      const auto length = static_cast<std::uint32_t>(e.data.size());
      // All entries go in before the first data, and the data follows in the same order. A refused
      // entry ends the program, so that no incomplete image is timed.
      if (!writer.add_entry({e.file_id, e.block_id, 0, length, e.extra})) std::abort();
    }
    for (const Entry& e : es) writer.add_data(e.data);
    return out;
  };
  // Built before the shuffle and the changes, which must reach the patched image only.
  base = image(entries);
  std::shuffle(entries.begin(), entries.end(), rng);
  for (auto& e : entries) {
    // The draw comes before the test for empty data, so each entry uses one random number whatever
    // its length.
    if (rnd(rng) % 100 < 5 && !e.data.empty()) e.data[0] ^= 1;
  }
  // Drops the last 10,000 of the 1,000,000 shuffled entries, then repeats the first 10,000 at the
  // end, so both images hold the same number of entries.
  entries.resize(kEntries - kEntries / 100);
  for (std::uint32_t k = 0; k < kEntries / 100; ++k) entries.push_back(entries[k]);
  patched = image(entries);
}

// Runs one generator on files and prints its time and memory. Paths are made by plain joining, so
// dir must end in a slash.
void run_generator(const std::string& dir, const patch::PatchKind& generator,
                   const std::vector<std::pair<patch::InputRole, std::string>>& inputs,
                   const char* what) {
  patch::RunRequest request;
  request.working_dir = dir;
  request.shard_name = "bench";
  // The kind names its own switch through a member pointer, as the roles below name their path
  // fields, so this function serves both generators.
  request.*generator.switch_on = true;
  for (const auto& [role, path] : inputs) request.*role = dir + path;
  patch::ShardDescriptor descriptor(dir, "bench");
  QuietObserver window;
  // Shows what the process had already used: if the peak afterwards is the same, the run stayed
  // below it.
  const long rss_before = peak_rss_kib();
  const auto start = Clock::now();
  common::FileCommit commit(dir, "bench");
  patch::run_generator_frame(generator, request, descriptor, window, commit);
  // The commit is inside the timed span, so the figure covers the whole run and not just the
  // comparison.
  commit.commit();
  const double ms = ms_since(start);
  std::printf("%-34s %8.1f ms   peak RSS %ld KiB (before: %ld KiB)\n", what, ms, peak_rss_kib(),
              rss_before);
  for (const auto& line : window.log) std::printf("    %s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using R = patch::RunRequest;
  const std::vector<std::pair<patch::InputRole, std::string>> statics_fields = {
      {&R::base_staidx, "staidx0.base"},
      {&R::base_statics, "statics0.base"},
      {&R::patched_staidx, "staidx0.new"},
      {&R::patched_statics, "statics0.new"}};
  // The mode in which the full run starts itself again; it expects the four statics files to be in
  // DIR already.
  if (argc == 3 && std::string(argv[1]) == "--statics-only") {
    const std::string dir = std::string(argv[2]);
    std::filesystem::current_path(dir);
    run_generator(dir, patch::statics_kind(), statics_fields, "statics generator (files)");
    return 0;
  }

  std::string dir = std::filesystem::temp_directory_path().string() + "/tavrinel-bench-" +
                    std::to_string(getpid()) + "/";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);

  std::uint64_t data_bytes = 0;
  make_statics_inputs(dir, data_bytes);
  std::printf("statics inputs: 2 x %zu index bytes, %.1f MB of data\n",
              std::size_t{common::kBlockCount} * common::kIndexEntrySize,
              static_cast<double>(data_bytes) / 1e6);
  // The child writes to the same output. Without the flush, lines still buffered here could appear
  // after the child's.
  std::fflush(stdout);
  // Resolved through /proc because the current directory has changed, so a relative program path
  // would no longer work.
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  // A failed child ends the run here, before the clean-up, so its inputs stay in the temp folder.
  if (std::system(("'" + self + "' --statics-only '" + dir + "'").c_str()) != 0) return 1;

  Buf base, patched;
  make_verdata_inputs(base, patched);
  std::printf("verdata inputs: %.1f MB base, %.1f MB patched\n",
              static_cast<double>(base.size()) / 1e6, static_cast<double>(patched.size()) / 1e6);
  NullSink sink;
  patch::VerdataIssues issues;
  auto start = Clock::now();
  patch::VerdataTotals t = patch::compare_verdata(base, patched, sink, issues);
  std::printf("%-34s %8.1f ms   (%u different, %u same, %llu bytes out)\n",
              "compare_verdata (memory)", ms_since(start), t.different, t.same,
              static_cast<unsigned long long>(sink.bytes));
  write_file(dir + "verdata.base", base);
  write_file(dir + "verdata.new", patched);
  run_generator(dir, patch::verdata_kind(),
                {{&R::base_verdata, "verdata.base"}, {&R::patched_verdata, "verdata.new"}},
                "verdata generator (files)");
  std::filesystem::remove_all(dir);
  return 0;
}
