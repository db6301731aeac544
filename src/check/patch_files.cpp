#include "check/patch_files.h"

namespace tavrinel::check {

std::string descriptor_path(const patch::RunRequest& request) {
  return request.working_dir + request.shard_name + ".ini";
}

std::string_view file_name_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace tavrinel::check
