// The auto-update step that ends every run: the descriptor's section "AutoUpdate" and the
// auto-update info file, shard name + ".inf", for the players' updater.
//   run_auto_update(request, descriptor, commit);
#pragma once

#include <string_view>

#include "common/file_commit.h"
#include "patch/run_request.h"
#include "patch/shard_descriptor.h"

namespace tavrinel::patch {

// The keys of the info file's section "AutoUpdate".
namespace info_key {
inline constexpr std::string_view kUpdate = "Update";
inline constexpr std::string_view kVersion = "Version";
inline constexpr std::string_view kDataFile = "DataFile";
inline constexpr std::string_view kBaseUpdate = "BaseUpdate";
inline constexpr std::string_view kBaseVersion = "BaseVersion";
inline constexpr std::string_view kBaseDataFile = "BaseDataFile";
}  // namespace info_key

// Erases the descriptor's section "AutoUpdate"; when auto-update is on, writes it again and
// stages the info file's section "AutoUpdate" (with the base keys when base files are offered
// too) into commit. Every value is copied from the request as stored. FileError "Unable to write
// to <info file>" when the info file could not be written.
void run_auto_update(const RunRequest& request, ShardDescriptor& descriptor,
                     common::FileCommit& commit);

}  // namespace tavrinel::patch
