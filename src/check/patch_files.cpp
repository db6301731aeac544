#include "check/patch_files.h"

#include "common/file.h"

namespace tavrinel::check {

std::string descriptor_path(const patch::RunRequest& request) {
  return request.working_dir + request.shard_name + ".ini";
}

std::string_view file_name_of(std::string_view path) { return common::file_name_of(path); }

}  // namespace tavrinel::check
