/*
 * Records the auto-update settings in the descriptor first, then gathers the info file's section
 * as one set of changes and stages it.
 */
#include "patch/auto_update.h"

#include "settings/ini_file.h"

namespace tavrinel::patch {

void run_auto_update(const RunRequest& request, ShardDescriptor& descriptor,
                     common::FileCommit& commit) {
  const AutoUpdateRequest& update = request.auto_update;
  descriptor.write_auto_update(update.on, update.info);
  // The descriptor is already updated here; an info file from an earlier run is left alone.
  if (!update.on) return;

  settings::IniFile info(request.working_dir + request.shard_name + ".inf", settings::LineEnd::CRLF,
                         settings::Durability::Unsynced, settings::Links::Replace);
  settings::IniChanges changes;
  // Erasing first drops base keys of an earlier run, which nothing below overwrites when base is
  // off.
  changes.erase_section(kAutoUpdateSection)
      .set_bool(kAutoUpdateSection, "Update", true)
      .set(kAutoUpdateSection, "Version", update.version)
      .set(kAutoUpdateSection, "DataFile", update.data);
  if (update.base) {
    changes.set_bool(kAutoUpdateSection, "BaseUpdate", true)
        .set(kAutoUpdateSection, "BaseVersion", update.base_version)
        .set(kAutoUpdateSection, "BaseDataFile", update.base_data);
  }
  stage_ini(info, changes, commit);
}

}  // namespace tavrinel::patch
