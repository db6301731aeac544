/*
 * Passes both calls on to the patch and common layers, so each naming rule has one home.
 */
#include "check/patch_files.h"

#include "common/file.h"
#include "patch/run_files.h"

namespace tavrinel::check {

std::string descriptor_path(const patch::RunRequest& request) {
  return patch::descriptor_path(request);
}

std::string_view file_name_of(std::string_view path) { return common::file_name_of(path); }

}  // namespace tavrinel::check
