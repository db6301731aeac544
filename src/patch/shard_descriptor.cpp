#include "patch/shard_descriptor.h"

#include "common/file.h"
#include "settings/settings_keys.h"

namespace tavrinel::patch {

using settings::kSection;

void stage_ini(const settings::IniFile& ini, const settings::IniChanges& changes,
               common::FileCommit& commit) {
  std::string target;
  bool changed = false;
  const std::string text = ini.edited_text(changes, target, changed);
  // Unchanged text stages nothing, so the commit does not replace the file needlessly.
  if (!changed) return;
  try {
    commit.stage_text(target, text);
  } catch (const common::FileError&) {
    // The message names the path the caller knows, which may differ from target.
    throw common::FileError("Unable to write to " + ini.path());
  }
}

ShardDescriptor::ShardDescriptor(const std::string& working_dir, std::string_view shard_name)
    : ini_(working_dir + std::string(shard_name) + ".ini", settings::LineEnd::CRLF,
           settings::Durability::Unsynced, settings::Links::Replace) {}

void ShardDescriptor::start(std::string_view shard_name, std::string_view ip,
                            std::string_view version) {
  changes_.erase_section(kSection)
      .set(kSection, descriptor_key::kShardName, shard_name)
      .set(kSection, descriptor_key::kIP, ip)
      .set(kSection, descriptor_key::kVersion, version);
  // Where the file could not take these writes, the run stops here, before any generator.
  std::string target;
  bool changed = false;
  ini_.edited_text(changes_, target, changed);
  if (!common::can_replace(target)) throw common::FileError("Unable to write to " + path());
}

void ShardDescriptor::write_switch(std::string_view key) { changes_.set_bool(kSection, key, true); }

void ShardDescriptor::write_sum(std::string_view key, std::uint32_t sum) {
  changes_.set(kSection, key, std::to_string(sum));
}

void ShardDescriptor::write_auto_update(bool on, std::string_view info) {
  changes_.erase_section(kAutoUpdateSection);
  if (on) {
    changes_.set_bool(kAutoUpdateSection, descriptor_key::kAutoUpdate, true)
        .set(kAutoUpdateSection, descriptor_key::kInfo, info);
  }
}

void ShardDescriptor::stage(common::FileCommit& commit) const { stage_ini(ini_, changes_, commit); }

}  // namespace tavrinel::patch
