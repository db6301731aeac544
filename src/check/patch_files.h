// Names of a finished run's files that the checks need beyond each kind's own (patch_kind.h):
// the descriptor beside the patch files, and a path's file name.
//   for (const patch::KindFiles& kind : patch::kind_files(request)) if (kind.switched_on) ...
#pragma once

#include <string>
#include <string_view>

#include "patch/patch_kind.h"
#include "patch/run_request.h"

namespace tavrinel::check {

// working_dir + shard name + ".ini".
std::string descriptor_path(const patch::RunRequest& request);

// The file name of a path, as common::file_name_of gives it.
std::string_view file_name_of(std::string_view path);

}  // namespace tavrinel::check
