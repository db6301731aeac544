// Whether the descriptor and the info file of a release still say what a run with today's
// settings writes: every key that a run writes, held to the value it would write. Verify holds
// the info file to the settings, pack both files; each finding is one phrase such as
// "Sample.inf says Version=\"1\", but the settings say LVersion=\"2\"".
//   for (const std::string& why : info_file_mismatches(request)) refuse(why);
#pragma once

#include <string>
#include <vector>

#include "patch/run_request.h"
#include "settings/ini_snapshot.h"

namespace tavrinel::check {

// With auto-update on: the info file's absence, or each of its keys that a run would not write
// so (Update, Version, DataFile, and the base keys, or base keys where none are offered).
// Nothing with auto-update off, when a run does not touch the info file.
std::vector<std::string> info_file_mismatches(const patch::RunRequest& request);

// The descriptor's keys that a run with today's settings would not write so: ShardName, IP and
// Version; each kind's switch key and byte-sum key, present only for a kind switched on, the
// switch key as "1" (the byte sums are verify's); the AutoUpdate section's AutoUpdate and Info,
// present only with auto-update on. descriptor holds the file's text, named descriptor_name.
std::vector<std::string> descriptor_mismatches(const patch::RunRequest& request,
                                               const settings::IniSnapshot& descriptor,
                                               const std::string& descriptor_name);

}  // namespace tavrinel::check
