// The generator frame: the steps that a run takes around each generator's own comparison
// (banner, switch, input tests, outputs, switch key, progress reset, release of every file),
// driven by the kind's description (patch_kind.h).
//   run_generator_frame(map_kind(), request, descriptor, observer);
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/file.h"
#include "common/file_commit.h"
#include "patch/patch_kind.h"
#include "patch/run_observer.h"
#include "patch/run_request.h"
#include "patch/shard_descriptor.h"

namespace tavrinel::patch {

class GeneratorContext;

// What a generator's own work hands back to the frame: the byte sum for the descriptor and the
// count lines that follow it in the log.
struct GeneratorResult {
  std::uint32_t byte_sum = 0;
  std::vector<std::string> count_lines;
};

// The progress that a run reports in steps of at most this many blocks: under one percent of
// the range each, so that a front end shows every whole percentage on its way.
inline constexpr std::uint32_t kProgressStep = 2048;

// What a generator's own work finds: its inputs open at their start, its outputs open and
// empty, its switch key written and the progress at 0. When the work returns, the frame closes
// the outputs, writes the byte sum into the descriptor and logs the count lines.
class GeneratorContext {
 public:
  GeneratorContext(std::vector<common::InputFile>& inputs, std::vector<common::OutputFile>& outputs,
                   RunObserver& observer)
      : inputs_(inputs), outputs_(outputs), observer_(observer) {}

  common::InputFile& input(std::size_t i) { return inputs_[i]; }
  common::OutputFile& output(std::size_t i) { return outputs_[i]; }

  void log(std::string_view line) { observer_.log_line(line); }
  // The comparison has handled the block numbers before done; called once per chunk, in block
  // order.
  void progress(std::uint32_t done);
  // A load without blocks stands at done of total steps (RunObserver::loading).
  void loading(std::uint64_t done, std::uint64_t total) { observer_.loading(done, total); }

 private:
  std::vector<common::InputFile>& inputs_;
  std::vector<common::OutputFile>& outputs_;
  RunObserver& observer_;
  std::uint32_t reported_ = 0;
};

enum class FrameOutcome { SwitchedOff, InputMissing, Completed };

// A generator's frame in two parts, for runs that take several generators at once: the first,
// on any thread, logs to its own observer and ends with the outputs complete but not staged; the
// second, in the run's order on the run's thread, writes the switch key, stages the outputs,
// writes the byte sum and logs the count lines (nothing when the generator did not complete).
// Together they do what run_generator_frame does: the descriptor's keys are written in the same
// order, and each file of the work is released when the FrameWork goes (an output not staged
// leaves the earlier file of its name whole).
struct FrameWork {
  FrameOutcome outcome = FrameOutcome::SwitchedOff;
  std::vector<common::OutputFile> outputs;
  GeneratorResult result;
};
FrameWork work_in_generator_frame(const PatchKind& generator, const RunRequest& request,
                                  RunObserver& observer,
                                  std::span<const common::FileId> keep_out = {});
void settle_generator_frame(const PatchKind& generator, FrameWork& work,
                            ShardDescriptor& descriptor, RunObserver& observer,
                            common::FileCommit& commit);

// Runs one generator inside the frame. Its outputs are written to temporary files and staged
// into the run's commit once its work has completed, before the byte sum is written; an output
// whose name is (or leads to) one of keep_out, the files of the run's inputs, is refused. File
// errors propagate as common::FileError; every file of the generator is released on every
// path, and an output that was not staged leaves the earlier file of its name whole.
FrameOutcome run_generator_frame(const PatchKind& generator, const RunRequest& request,
                                 ShardDescriptor& descriptor, RunObserver& observer,
                                 common::FileCommit& commit,
                                 std::span<const common::FileId> keep_out = {});

// The log line for an input path that names no existing file.
std::string missing_input_line(std::string_view path);

}  // namespace tavrinel::patch
