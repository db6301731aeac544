#include "patch/patch_run.h"

#include <algorithm>
#include <vector>

#include "common/file.h"
#include "common/index_entry.h"
#include "common/run_lock.h"
#include "patch/auto_update.h"
#include "patch/generator_frame.h"
#include "patch/patch_kind.h"
#include "patch/run_checks.h"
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

// The files that no output of the run may be: every input that the request names, whether its
// generator runs or not, and the settings file.
std::vector<common::FileId> protected_files(const RunRequest& request) {
  std::vector<common::FileId> ids;
  for (const PatchKind* generator : patch_kinds()) {
    for (InputRole role : generator->inputs) {
      if (auto id = common::file_id_of(request.*role)) ids.push_back(*id);
    }
  }
  if (auto id = common::file_id_of(request.settings_path)) ids.push_back(*id);
  return ids;
}

// An INI output of the run that is one of the protected files is refused like a failed write.
void refuse_if_protected(const std::string& path, const std::vector<common::FileId>& ids) {
  auto id = common::file_id_of(path);
  if (id && std::find(ids.begin(), ids.end(), *id) != ids.end()) {
    throw common::FileError("Unable to write to " + path);
  }
}

}  // namespace

PatchRunReport run_patch(const RunRequest& request, RunObserver& observer) {
  PatchRunReport report;
  RunScope scope(observer);

  if (auto problem = shard_name_problem(request.shard_name)) throw common::FileError(*problem);
  if (auto problem = settings_file_clash(request)) throw common::FileError(*problem);
  const common::RunLock lock(request.working_dir);
  common::remove_stale_temp_files(request.working_dir.empty() ? "." : request.working_dir);
  const std::vector<common::FileId> keep_out = protected_files(request);
  const std::string stem = request.working_dir + request.shard_name;
  refuse_if_protected(stem + ".ini", keep_out);
  if (request.auto_update.on) refuse_if_protected(stem + ".inf", keep_out);

  ShardDescriptor descriptor(request.working_dir, request.shard_name);
  descriptor.start(request.shard_name, request.ip, request.version);

  observer.progress_total(common::kBlockCount);

  for (const PatchKind* generator : patch_kinds()) {
    if (run_generator_frame(*generator, request, descriptor, observer, keep_out) ==
        FrameOutcome::InputMissing) {
      report.input_missing = true;
    }
  }

  run_auto_update(request, descriptor);
  observer.log_line(kClosingLine);
  return report;
}

}  // namespace tavrinel::patch
