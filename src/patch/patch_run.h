// The patch run, the CreateFiles action: descriptor header, the four generators in their
// frames, the auto-update step and the closing line, reported to an observer.
//   RunRequest request = request_from_settings(ini.snapshot(), working_dir);
//   PatchRunReport r = run_patch(request, observer);   // throws on a file error
#pragma once

#include <cstdint>
#include <string_view>

#include "patch/run_observer.h"
#include "patch/run_request.h"

namespace tavrinel::patch {

inline constexpr std::string_view kClosingLine = "----------------- FINISHED -----------------";

struct PatchRunReport {
  std::uint32_t switched_on = 0;  // generators whose switch is on
  std::uint32_t skipped = 0;      // of those, the ones skipped because an input was missing
  bool input_missing() const { return skipped != 0; }
};

// Runs one whole patch run as the request says. Before it writes anything it refuses a shard
// name that is no plain file name, a descriptor or info file that would be the settings file or
// an input that the request names (also one that does not exist yet), and a second run in the
// same working directory (the lock is held to the end); it then removes temporary files that
// killed runs left behind. An exception (common::FileError for
// file errors) ends the run where it arises; the files of the run are released, earlier patch
// files stay whole, and the observer hears run_ended before it leaves.
PatchRunReport run_patch(const RunRequest& request, RunObserver& observer);

}  // namespace tavrinel::patch
