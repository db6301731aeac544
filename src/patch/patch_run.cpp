#include "patch/patch_run.h"

#include "common/index_entry.h"
#include "patch/auto_update.h"
#include "patch/generators.h"
#include "patch/shard_descriptor.h"

namespace tavrinel::patch {
namespace {

// Tells the observer that the run ended, however it ends.
class RunScope {
 public:
  explicit RunScope(RunObserver& observer) : observer_(observer) { observer_.run_started(); }
  ~RunScope() { observer_.run_ended(); }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  RunObserver& observer_;
};

}  // namespace

PatchRunReport run_patch(const RunRequest& request, RunObserver& observer) {
  PatchRunReport report;
  RunScope scope(observer);

  ShardDescriptor descriptor(request.working_dir, request.shard_name);
  descriptor.start(request.shard_name, request.ip, request.version);

  observer.progress_total(common::kBlockCount);

  for (const GeneratorSpec* generator : generators_in_run_order()) {
    if (run_generator_frame(*generator, request, descriptor, observer) ==
        FrameOutcome::InputMissing) {
      report.input_missing = true;
    }
  }

  run_auto_update(request, descriptor);
  observer.log_line(kClosingLine);
  return report;
}

}  // namespace tavrinel::patch
