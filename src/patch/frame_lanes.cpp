#include "patch/frame_lanes.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/processors.h"

namespace tavrinel::patch {
namespace {

// One observer call, kept until the run's thread passes it on.
struct Call {
  enum class Kind : std::uint8_t { Line, Progress, Loading } kind;
  std::string line;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};

void pass_on(const Call& call, RunObserver& to) {
  switch (call.kind) {
    case Call::Kind::Line:
      to.log_line(call.line);
      break;
    case Call::Kind::Progress:
      to.progress(static_cast<std::uint32_t>(call.done));
      break;
    case Call::Kind::Loading:
      to.loading(call.done, call.total);
      break;
  }
}

// The run's state shared by its two threads; every member below the mutex is guarded by it, but
// a slot's work and error, which only the run's thread touches once the slot has finished.
class Lanes {
 public:
  Lanes(std::span<const PatchKind* const> generators, const RunRequest& request,
        RunObserver& observer, std::span<const common::FileId> keep_out)
      : generators_(generators),
        request_(request),
        observer_(observer),
        keep_out_(keep_out),
        slots_(generators.size()) {}

  // Takes the next generator in order for the calling thread; false when none is left.
  bool take(std::size_t& index) {
    std::lock_guard lock(mutex_);
    if (stop_ || next_ == slots_.size()) return false;
    index = next_++;
    return true;
  }

  // The frame's work of generator index, on the calling thread. On the run's thread, while
  // every earlier generator has been passed on, its calls go straight to the observer.
  void work(std::size_t index, bool live) {
    Slot& slot = slots_[index];
    Recorder recorder(*this, slot, live);
    FrameWork work;
    std::exception_ptr error;
    try {
      work = work_in_generator_frame(*generators_[index], request_, recorder, keep_out_);
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      slot.work = std::move(work);
      slot.error = error;
      slot.finished = true;
    }
    changed_.notify_all();
  }

  // Passes on, in order, the calls of the generators from the first not yet passed on, and
  // settles each that has finished; with wait, it waits for the next one to finish. Returns
  // the number of generators settled so far. Rethrows a generator's error once its calls are
  // passed on.
  std::size_t pass_on_ready(bool wait, ShardDescriptor& descriptor, common::FileCommit& commit,
                            FrameCounts& counts) {
    while (settled_ < slots_.size()) {
      Slot& slot = slots_[settled_];
      std::vector<Call> calls;
      bool finished = false;
      {
        std::unique_lock lock(mutex_);
        if (wait) {
          changed_.wait(lock, [&] { return slot.finished || slot.calls.size() > slot.passed; });
        }
        calls.assign(slot.calls.begin() + static_cast<std::ptrdiff_t>(slot.passed),
                     slot.calls.end());
        slot.passed = slot.calls.size();
        finished = slot.finished;
      }
      for (const Call& call : calls) pass_on(call, observer_);
      if (!finished) {
        if (!wait) break;
        continue;
      }
      if (slot.error) std::rethrow_exception(slot.error);
      settle_generator_frame(*generators_[settled_], slot.work, descriptor, observer_, commit);
      if (slot.work.outcome != FrameOutcome::SwitchedOff) ++counts.switched_on;
      if (slot.work.outcome == FrameOutcome::InputMissing) ++counts.skipped;
      slot.work = FrameWork();
      ++settled_;
    }
    return settled_;
  }

  std::size_t settled() const { return settled_; }

  // No generator is taken any more.
  void stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }

 private:
  struct Slot {
    std::vector<Call> calls;
    std::size_t passed = 0;  // calls passed on to the observer
    bool finished = false;
    FrameWork work;
    std::exception_ptr error;
  };

  // The observer of one generator's frame: it keeps the calls for the run's thread, or makes
  // them at once when it is live.
  class Recorder : public RunObserver {
   public:
    Recorder(Lanes& lanes, Slot& slot, bool live) : lanes_(lanes), slot_(slot), live_(live) {}
    void run_started() override {}
    void run_ended() override {}
    void progress_total(std::uint32_t /*total*/) override {}
    void log_line(std::string_view line) override {
      if (live_) {
        lanes_.observer_.log_line(line);
      } else {
        keep({Call::Kind::Line, std::string(line)});
      }
    }
    void progress(std::uint32_t done) override {
      if (live_) {
        lanes_.observer_.progress(done);
      } else {
        keep({Call::Kind::Progress, {}, done});
      }
    }
    void loading(std::uint64_t done, std::uint64_t total) override {
      if (live_) {
        lanes_.observer_.loading(done, total);
      } else {
        keep({Call::Kind::Loading, {}, done, total});
      }
    }

   private:
    void keep(Call call) {
      {
        std::lock_guard lock(lanes_.mutex_);
        slot_.calls.push_back(std::move(call));
      }
      lanes_.changed_.notify_all();
    }
    Lanes& lanes_;
    Slot& slot_;
    bool live_;
  };

  std::span<const PatchKind* const> generators_;
  const RunRequest& request_;
  RunObserver& observer_;
  std::span<const common::FileId> keep_out_;
  std::size_t settled_ = 0;  // the run's thread's own

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  std::size_t next_ = 0;
  bool stop_ = false;
};

// The second thread of a run: it takes generators until none is left, and on every way out of
// the run it is stopped and joined before the work that it holds goes.
class SideLane {
 public:
  explicit SideLane(Lanes& lanes) : lanes_(lanes) {
    try {
      thread_ = std::thread([this, home = common::current_processor()] {
        common::move_off_processor(home);
        std::size_t index = 0;
        while (lanes_.take(index)) lanes_.work(index, false);
      });
    } catch (const std::system_error&) {
      // Without a second thread the run's own takes every generator.
    }
  }
  ~SideLane() {
    lanes_.stop();
    if (thread_.joinable()) thread_.join();
  }
  SideLane(const SideLane&) = delete;
  SideLane& operator=(const SideLane&) = delete;

 private:
  Lanes& lanes_;
  std::thread thread_;
};

}  // namespace

bool inputs_apart(std::span<const PatchKind* const> generators, const RunRequest& request) {
  std::vector<std::pair<std::size_t, common::FileId>> seen;
  for (std::size_t g = 0; g < generators.size(); ++g) {
    if (!(request.*generators[g]->switch_on)) continue;
    for (const KindInput& input : generators[g]->inputs) {
      const auto id = common::file_id_of(request.*input.role);
      if (!id) continue;
      for (const auto& [other, other_id] : seen) {
        if (other != g && other_id == *id) return false;
      }
      seen.emplace_back(g, *id);
    }
  }
  return true;
}

FrameCounts run_frames(std::span<const PatchKind* const> generators, const RunRequest& request,
                       ShardDescriptor& descriptor, RunObserver& observer,
                       common::FileCommit& commit, std::span<const common::FileId> keep_out,
                       bool two_threads) {
  FrameCounts counts;
  Lanes lanes(generators, request, observer, keep_out);
  std::size_t switched_on = 0;
  for (const PatchKind* g : generators) switched_on += (request.*g->switch_on) ? 1 : 0;
  const bool side = two_threads && switched_on >= 2 && common::usable_processors() >= 2 &&
                    inputs_apart(generators, request);
  // The run's thread takes the first generator, so that its calls reach the observer as they
  // come; the second thread then takes the next.
  std::size_t index = 0;
  if (!lanes.take(index)) return counts;
  std::optional<SideLane> side_lane;
  if (side) side_lane.emplace(lanes);
  do {
    lanes.pass_on_ready(false, descriptor, commit, counts);
    lanes.work(index, index == lanes.settled());
    lanes.pass_on_ready(false, descriptor, commit, counts);
  } while (lanes.take(index));
  lanes.pass_on_ready(true, descriptor, commit, counts);
  return counts;
}

}  // namespace tavrinel::patch
