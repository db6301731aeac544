/*
 * Gathers the paths a run reads or writes, for switched-off kinds too, and turns them into file
 * identities, which do not depend on how a path is spelled.
 */
#include "app/run_files.h"

#include <string>

#include "check/patch_files.h"
#include "patch/patch_kind.h"

namespace tavrinel::app {

std::vector<common::FileId> run_files(const patch::RunRequest& request) {
  std::vector<std::string> paths = {request.settings_path, check::descriptor_path(request),
                                    request.working_dir + request.shard_name + ".inf"};
  for (const patch::KindFiles& kind : patch::kind_files(request)) {
    for (std::string& path : kind.inputs()) paths.push_back(std::move(path));
    for (std::string& path : kind.outputs()) paths.push_back(std::move(path));
  }
  std::vector<common::FileId> ids;
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    // A path with no existing file gives no identity and is left out.
    if (auto id = common::file_id_of(path)) ids.push_back(*id);
  }
  return ids;
}

}  // namespace tavrinel::app
