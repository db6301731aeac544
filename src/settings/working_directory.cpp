/*
 * Turns the process's current directory into a prefix to which a file name can be appended
 * directly.
 */
#include "settings/working_directory.h"

#include "common/file.h"

namespace tavrinel::settings {

std::string with_trailing_separator(std::string path) {
  // The empty test comes first because back() on an empty string is undefined; an empty path
  // becomes the separator alone.
  if (path.empty() || (path.back() != '/' && path.back() != common::kPathSeparator)) {
    path += common::kPathSeparator;
  }
  return path;
}

std::string current_working_directory_path() {
  return with_trailing_separator(common::current_directory());
}

}  // namespace tavrinel::settings
