// The files of a run that a save from the desktop program (a picture, the log) never writes
// over: every input the request names, the settings file, and the patch, descriptor and info
// files the run writes.
//   common::OutputFile out(path, run_files(form1.stored_request()));
#pragma once

#include <vector>

#include "common/file.h"
#include "patch/run_request.h"

namespace tavrinel::app {

// The identities of those of them that exist.
std::vector<common::FileId> run_files(const patch::RunRequest& request);

}  // namespace tavrinel::app
