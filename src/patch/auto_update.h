// The auto-update step that ends every run: the descriptor's section "AutoUpdate" and the
// auto-update info file, shard name + ".inf", for the players' updater.
//   run_auto_update(request, descriptor, commit);
#pragma once

#include "common/file_commit.h"
#include "patch/run_request.h"
#include "patch/shard_descriptor.h"

namespace tavrinel::patch {

// Erases the descriptor's section "AutoUpdate"; when auto-update is on, writes it again and
// stages the info file's section "AutoUpdate" (with the base keys when base files are offered
// too) into commit. Every value is copied from the request as stored. FileError "Unable to write
// to <info file>" when the info file could not be written.
void run_auto_update(const RunRequest& request, ShardDescriptor& descriptor,
                     common::FileCommit& commit);

}  // namespace tavrinel::patch
