// The auto-update step that ends every run: the descriptor's section "AutoUpdate" and the
// auto-update info file, shard name + ".inf", for the players' updater.
#pragma once

#include <string>

#include "patch/shard_descriptor.h"
#include "settings/ini_file.h"

namespace tavrinel::patch {

// Erases the descriptor's section "AutoUpdate"; when the setting AutoUpdate is on, writes it
// again and writes the info file's section "AutoUpdate" (with the base keys when
// AutoUpdateBase is on). Every value is copied from the settings as stored.
void run_auto_update(const std::string& working_dir, const settings::IniFile& settings,
                     ShardDescriptor& descriptor);

}  // namespace tavrinel::patch
