#include "patch/shard_descriptor.h"

#include "settings/settings_keys.h"

namespace tavrinel::patch {

using settings::kSection;

ShardDescriptor::ShardDescriptor(const std::string& working_dir, std::string_view shard_name)
    : ini_(working_dir + std::string(shard_name) + ".ini", settings::LineEnd::CRLF,
           settings::Durability::Unsynced) {}

void ShardDescriptor::start(std::string_view shard_name, std::string_view ip,
                            std::string_view version) {
  ini_.erase_section(kSection);
  ini_.write_string(kSection, "ShardName", shard_name);
  ini_.write_string(kSection, "IP", ip);
  ini_.write_string(kSection, "Version", version);
}

void ShardDescriptor::write_switch(std::string_view key) { ini_.write_bool(kSection, key, true); }

void ShardDescriptor::write_sum(std::string_view key, std::uint32_t sum) {
  ini_.write_string(kSection, key, std::to_string(sum));
}

void ShardDescriptor::erase_auto_update() { ini_.erase_section(kAutoUpdateSection); }

void ShardDescriptor::write_auto_update(std::string_view info) {
  ini_.write_bool(kAutoUpdateSection, "AutoUpdate", true);
  ini_.write_string(kAutoUpdateSection, "Info", info);
}

}  // namespace tavrinel::patch
