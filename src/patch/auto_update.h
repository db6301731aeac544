// The auto-update step that ends every run: the descriptor's section "AutoUpdate" and the
// auto-update info file, shard name + ".inf", for the players' updater.
//   run_auto_update(request, descriptor);
#pragma once

#include "patch/run_request.h"
#include "patch/shard_descriptor.h"

namespace tavrinel::patch {

// Erases the descriptor's section "AutoUpdate"; when auto-update is on, writes it again and
// writes the info file's section "AutoUpdate" (with the base keys when base files are offered
// too). Every value is copied from the request as stored.
void run_auto_update(const RunRequest& request, ShardDescriptor& descriptor);

}  // namespace tavrinel::patch
