#include "settings/working_directory.h"

#include <filesystem>
#include <stdexcept>

namespace tavrinel::settings {

std::string with_trailing_separator(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string current_working_directory_path() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) throw std::runtime_error("Cannot determine the current directory: " + ec.message());
  return with_trailing_separator(cwd.string());
}

}  // namespace tavrinel::settings
