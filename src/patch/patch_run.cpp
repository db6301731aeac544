#include "patch/patch_run.h"

#include <vector>

#include "common/file.h"
#include "common/file_commit.h"
#include "common/index_entry.h"
#include "patch/auto_update.h"
#include "patch/frame_lanes.h"
#include "patch/generator_frame.h"
#include "patch/patch_kind.h"
#include "patch/run_checks.h"
#include "patch/run_files.h"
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

// An INI output of the run (the descriptor or the info file) that is an input of the run or
// the settings file, whether it exists yet or not (the run would create it and then read it),
// is refused like a failed write.
void refuse_if_protected(const RunFile& output, const RunFiles& files) {
  if (files.input_naming(output.identity) != nullptr ||
      common::same_file(output.identity, files.settings().identity)) {
    throw common::FileError("Unable to write to " + output.path);
  }
}

// A patch file that the run will write and that an input of the run names, whether it exists
// yet or not, is refused before anything is written: a later generator would read what an
// earlier one has just written.
void refuse_patch_files_named_as_inputs(const RunFiles& files) {
  for (const RunFile& output : files.patch_files()) {
    if (output.switched_on && files.input_naming(output.identity) != nullptr) {
      throw common::FileError("Cannot create file " + output.path);
    }
  }
}

}  // namespace

PatchRunReport run_patch(const RunRequest& request, RunObserver& observer) {
  PatchRunReport report;
  RunScope scope(observer);

  if (auto problem = shard_name_problem(request.shard_name, request.working_dir)) {
    throw common::FileError(*problem);
  }
  const RunFiles files(request);
  if (auto problem = settings_file_clash(files, request)) throw common::FileError(*problem);
  const common::FolderLock lock(request.working_dir);
  if (lock.recovered()) observer.log_line(*lock.recovered());
  const std::vector<common::FileId> keep_out = files.input_and_settings_ids();
  refuse_if_protected(files.descriptor(), files);
  if (request.auto_update.on) refuse_if_protected(files.info(), files);
  refuse_patch_files_named_as_inputs(files);
  common::remove_stale_temp_files(request.working_dir.empty() ? "." : request.working_dir);

  // Every file of the run takes its name in one commit at its end: a kill before it leaves the
  // earlier release whole, a kill during it leaves a record that the next command finishes.
  common::FileCommit commit(request.working_dir, "run");
  ShardDescriptor descriptor(request.working_dir, request.shard_name);
  descriptor.start(request.shard_name, request.ip, request.version);

  // A run that stops part-way commits nothing: the staged files are removed with the commit,
  // and the folder keeps the earlier release whole, descriptor and info file included.
  observer.progress_total(common::kBlockCount);
  const auto generators = patch_kinds();
  const FrameCounts counts =
      run_frames(generators, request, descriptor, observer, commit, keep_out);
  report.switched_on = counts.switched_on;
  report.skipped = counts.skipped;
  run_auto_update(request, descriptor, commit);
  descriptor.stage(commit);
  commit.commit();
  observer.log_line(kClosingLine);
  return report;
}

}  // namespace tavrinel::patch
