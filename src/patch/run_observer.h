// What a patch run reports while it goes on: that it started and ended, its log lines and the
// progress of its comparisons. The desktop program, tavrinel-cli and the tests each observe it.
#pragma once

#include <cstdint>
#include <string_view>

namespace tavrinel::patch {

class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // The run begins: no further run may start until run_ended, and the log starts afresh.
  virtual void run_started() = 0;
  // One log line, without its line end.
  virtual void log_line(std::string_view line) = 0;
  // The range of the progress, 0 to total, set once per run before the first generator; the
  // progress shown so far is kept within it.
  virtual void progress_total(std::uint32_t total) = 0;
  // The comparison now stands at done of the total (0 when a generator starts); reported per
  // chunk of blocks, never more often than once per block.
  virtual void progress(std::uint32_t done) = 0;
  // A load without blocks to count (the verdata comparison's tables) stands at done of total
  // steps; reported a few dozen times per load, the progress left as it is, so that a front end
  // may keep its windows painted and show the load.
  virtual void loading(std::uint64_t /*done*/, std::uint64_t /*total*/) {}
  // The run has ended, normally or by an error; called on every path once run_started was.
  virtual void run_ended() = 0;
};

}  // namespace tavrinel::patch
