// The checks that a run makes before it writes anything: a shard name that names files in the
// working directory only, and no output of the run that would be the settings file.
//   if (auto problem = shard_name_problem("../x")) throw std::runtime_error(*problem);
//   if (auto problem = settings_file_clash(request)) throw std::runtime_error(*problem);
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrinel::patch {

struct RunRequest;

// Why the shard name cannot name the run's files, or nullopt when it can. It is refused when it
// holds "/", "\", a NUL or another control character (named in the message), is "." or "..",
// or breaks the system's own rules for a file name (common::file_name_problem: on Windows a
// device name such as CON, a name ending in a dot or a space, or one of < > : " | ? *).
std::optional<std::string> shard_name_problem(std::string_view shard_name);

// Why the run would overwrite the settings file that its values came from, or nullopt: the
// descriptor (working_dir + shard name + ".ini") or, with auto-update on, the info file
// (+ ".inf") being request.settings_path, the names compared without regard to case.
std::optional<std::string> settings_file_clash(const RunRequest& request);

}  // namespace tavrinel::patch
