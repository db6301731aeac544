// The working directory path: the process's current directory, ending in "/", taken once
// when the program starts; the settings, descriptor and auto-update files are named by it.
#pragma once

#include <string>

namespace tavrinel::settings {

// path with "/" appended unless it already ends in one (so "/" stays "/").
std::string with_trailing_separator(std::string path);

// The current directory as a working directory path. Throws std::runtime_error when the
// current directory cannot be determined.
std::string current_working_directory_path();

}  // namespace tavrinel::settings
