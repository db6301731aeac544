#include "patch/patch_run.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/file.h"
#include "common/file_commit.h"
#include "common/index_entry.h"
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

// The last part of a path, after its last "/".
std::string_view last_part(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether path names the file at name, whether or not it exists yet: the same last part in the
// same folder, for path as given and for the file that its links lead to.
bool names_the_file(const std::string& path, const std::string& name) {
  const auto folder = common::file_id_of(common::folder_of(name));
  auto same = [&](const std::string& p) {
    return last_part(p) == last_part(name) && folder &&
           common::file_id_of(common::folder_of(p)) == folder;
  };
  if (same(path)) return true;
  try {
    return same(common::resolve_links(path));
  } catch (const common::FileError&) {
    return false;  // a loop of links leads to no file
  }
}

// An INI output of the run that is one of the protected files, or that an input of the run
// names (the run would create it and then read it), is refused like a failed write.
void refuse_if_protected(const std::string& path, const RunRequest& request,
                         const std::vector<common::FileId>& ids) {
  auto id = common::file_id_of(path);
  bool refused = id && std::find(ids.begin(), ids.end(), *id) != ids.end();
  for (const PatchKind* generator : patch_kinds()) {
    for (InputRole role : generator->inputs)
      refused = refused || names_the_file(request.*role, path);
  }
  if (refused) throw common::FileError("Unable to write to " + path);
}

// A patch file that the run will write and that an input of the run names, whether it exists
// yet or not, is refused before anything is written: a later generator would read what an
// earlier one has just written.
void refuse_patch_files_named_as_inputs(const RunRequest& request) {
  for (const KindFiles& kind : kind_files(request)) {
    if (!kind.switched_on) continue;
    for (const std::string& output : kind.outputs()) {
      for (const PatchKind* other : patch_kinds()) {
        for (InputRole role : other->inputs) {
          if (names_the_file(request.*role, output)) {
            throw common::FileError("Cannot create file " + output);
          }
        }
      }
    }
  }
}

}  // namespace

PatchRunReport run_patch(const RunRequest& request, RunObserver& observer) {
  PatchRunReport report;
  RunScope scope(observer);

  if (auto problem = shard_name_problem(request.shard_name)) throw common::FileError(*problem);
  if (auto problem = settings_file_clash(request)) throw common::FileError(*problem);
  const common::FolderLock lock(request.working_dir);
  if (lock.recovered()) observer.log_line(*lock.recovered());
  const std::vector<common::FileId> keep_out = protected_files(request);
  const std::string stem = request.working_dir + request.shard_name;
  refuse_if_protected(stem + ".ini", request, keep_out);
  if (request.auto_update.on) refuse_if_protected(stem + ".inf", request, keep_out);
  refuse_patch_files_named_as_inputs(request);
  common::remove_stale_temp_files(request.working_dir.empty() ? "." : request.working_dir);

  // Every file of the run takes its name in one commit at its end: a kill before it leaves the
  // earlier release whole, a kill during it leaves a record that the next command finishes.
  common::FileCommit commit(request.working_dir, "run");
  ShardDescriptor descriptor(request.working_dir, request.shard_name);
  descriptor.start(request.shard_name, request.ip, request.version);

  // A run that stops part-way still keeps what it wrote: the patch files of the generators
  // that completed and the descriptor's keys so far.
  auto commit_written = [&] {
    descriptor.stage(commit);
    commit.commit();
  };
  try {
    observer.progress_total(common::kBlockCount);

    for (const PatchKind* generator : patch_kinds()) {
      if (run_generator_frame(*generator, request, descriptor, observer, commit, keep_out) ==
          FrameOutcome::InputMissing) {
        report.input_missing = true;
      }
    }

    run_auto_update(request, descriptor, commit);
  } catch (...) {
    try {
      commit_written();
    } catch (const common::FileError&) {
      // The failure that stopped the run is the one to report.
    }
    throw;
  }
  commit_written();
  observer.log_line(kClosingLine);
  return report;
}

}  // namespace tavrinel::patch
