#include "patch/shard_descriptor.h"

#include "settings/settings_keys.h"

namespace tavrinel::patch {

using settings::IniChanges;
using settings::kSection;

ShardDescriptor::ShardDescriptor(const std::string& working_dir, std::string_view shard_name)
    : ini_(working_dir + std::string(shard_name) + ".ini", settings::LineEnd::CRLF,
           settings::Durability::Unsynced) {}

void ShardDescriptor::start(std::string_view shard_name, std::string_view ip,
                            std::string_view version) {
  ini_.apply(IniChanges()
                 .erase_section(kSection)
                 .set(kSection, "ShardName", shard_name)
                 .set(kSection, "IP", ip)
                 .set(kSection, "Version", version));
}

void ShardDescriptor::write_switch(std::string_view key) { ini_.write_bool(kSection, key, true); }

void ShardDescriptor::write_sum(std::string_view key, std::uint32_t sum) {
  ini_.write_string(kSection, key, std::to_string(sum));
}

void ShardDescriptor::write_auto_update(bool on, std::string_view info) {
  IniChanges changes;
  changes.erase_section(kAutoUpdateSection);
  if (on) changes.set_bool(kAutoUpdateSection, "AutoUpdate", true).set(kAutoUpdateSection, "Info", info);
  ini_.apply(changes);
}

}  // namespace tavrinel::patch
