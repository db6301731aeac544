// The checks that a run makes before it writes anything: a shard name that names files in the
// working directory only, and no output of the run that would be the settings file.
//   if (auto problem = shard_name_problem("../x")) throw std::runtime_error(*problem);
//   if (auto problem = settings_file_clash(RunFiles(request), request)) throw ...;
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrinel::patch {

struct RunRequest;
class RunFiles;

// Why the shard name cannot name the run's files, or nullopt when it can. It is refused when it
// holds "/", "\", a NUL or another control character (named in the message), is "." or "..",
// breaks the system's own rules for a file name (common::file_name_problem: on Windows a
// device name such as CON, a name ending in a dot or a space, or one of < > : " | ? *), or
// would make the longest output name, or its path in working_dir, longer than the system
// allows (common::name_length_problem).
std::optional<std::string> shard_name_problem(std::string_view shard_name,
                                              const std::string& working_dir = "");

// Why the run would overwrite the settings file that its values came from, or nullopt: the
// descriptor or, with auto-update on, the info file being the settings file (the same file as
// the system names it, or the same path without regard to ASCII case).
std::optional<std::string> settings_file_clash(const RunFiles& files, const RunRequest& request);

}  // namespace tavrinel::patch
