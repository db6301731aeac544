// The working directory path: the process's current directory, ending in "/" (on Windows in
// "\"), taken once when the program starts; the settings, descriptor and auto-update files are
// named by it.
#pragma once

#include <string>

namespace tavrinel::settings {

// path with the separator ("/", on Windows "\") appended unless it already ends in one or in
// "/" (so "/" stays "/", and "C:\" stays "C:\").
std::string with_trailing_separator(std::string path);

// The current directory as a working directory path. Throws common::FileError when the current
// directory cannot be determined.
std::string current_working_directory_path();

}  // namespace tavrinel::settings
