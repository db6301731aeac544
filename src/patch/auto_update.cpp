/*
 * Brings the descriptor's auto-update section up to date first, then, only when auto-update is on,
 * gathers the info file's keys as one set of changes and stages them into the caller's commit.
 * With it off, the info file is left as it is.
 */
#include "patch/auto_update.h"

#include "patch/run_files.h"
#include "settings/ini_file.h"

namespace tavrinel::patch {

void run_auto_update(const RunRequest& request, ShardDescriptor& descriptor,
                     common::FileCommit& commit) {
  const AutoUpdateRequest& update = request.auto_update;
  descriptor.write_auto_update(update.on, update.info);
  if (!update.on) return;

  settings::IniFile info(info_path(request), settings::LineEnd::CRLF,
                         settings::Durability::Unsynced, settings::Links::Replace);
  settings::IniChanges changes;
  // The section is erased before it is filled, so base keys from an earlier run do not linger once
  // base files are no longer offered.
  changes.erase_section(kAutoUpdateSection)
      .set_bool(kAutoUpdateSection, info_key::kUpdate, true)
      .set(kAutoUpdateSection, info_key::kVersion, update.version)
      .set(kAutoUpdateSection, info_key::kDataFile, update.data);
  if (update.base) {
    changes.set_bool(kAutoUpdateSection, info_key::kBaseUpdate, true)
        .set(kAutoUpdateSection, info_key::kBaseVersion, update.base_version)
        .set(kAutoUpdateSection, info_key::kBaseDataFile, update.base_data);
  }
  stage_ini(info, changes, commit);
}

}  // namespace tavrinel::patch
