#include "patch/auto_update.h"

#include "settings/settings_keys.h"

namespace tavrinel::patch {

void run_auto_update(const std::string& working_dir, const settings::IniFile& settings,
                     ShardDescriptor& descriptor) {
  namespace key = settings::key;
  using settings::kSection;

  descriptor.erase_auto_update();
  if (!settings.read_bool(kSection, key::kAutoUpdate, false)) return;
  descriptor.write_auto_update(settings.read_string(kSection, key::kAutoUpdateInfo, ""));

  const std::string shard = settings.read_string(kSection, key::kShardname, "");
  settings::IniFile info(working_dir + shard + ".inf", settings::LineEnd::CRLF,
                         settings::Durability::Unsynced);
  info.erase_section(kAutoUpdateSection);
  info.write_bool(kAutoUpdateSection, "Update", settings.read_bool(kSection, key::kAutoUpdate, false));
  info.write_string(kAutoUpdateSection, "Version", settings.read_string(kSection, key::kLVersion, ""));
  info.write_string(kAutoUpdateSection, "DataFile",
                    settings.read_string(kSection, key::kAutoUpdateData, ""));
  if (settings.read_bool(kSection, key::kAutoUpdateBase, false)) {
    info.write_bool(kAutoUpdateSection, "BaseUpdate",
                    settings.read_bool(kSection, key::kAutoUpdateBase, false));
    info.write_string(kAutoUpdateSection, "BaseVersion",
                      settings.read_string(kSection, key::kBaseLVersion, ""));
    info.write_string(kAutoUpdateSection, "BaseDataFile",
                      settings.read_string(kSection, key::kAutoUpdateBaseData, ""));
  }
}

}  // namespace tavrinel::patch
