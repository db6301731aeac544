// The shard descriptor, shard name + ".ini" beside the patch files: the shard's name, address
// and patch version in section "Custom", each generator's switch key and byte sum, and the
// auto-update section. A run writes it key by key; the program never reads it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/ini_file.h"

namespace tavrinel::patch {

inline constexpr std::string_view kAutoUpdateSection = "AutoUpdate";

class ShardDescriptor {
 public:
  // working_dir ends in "/"; the file is working_dir + shard_name + ".ini", created with CRLF.
  ShardDescriptor(const std::string& working_dir, std::string_view shard_name);

  // Erases section "Custom" and writes ShardName, IP and Version, in this order.
  void start(std::string_view shard_name, std::string_view ip, std::string_view version);
  // A generator's switch key, "1".
  void write_switch(std::string_view key);
  // A generator's byte sum, in unsigned decimal.
  void write_sum(std::string_view key, std::uint32_t sum);
  // Erases section "AutoUpdate" and, when on, writes it again: AutoUpdate = "1", Info = info.
  void write_auto_update(bool on, std::string_view info);

  const std::string& path() const { return ini_.path(); }

 private:
  settings::IniFile ini_;
};

}  // namespace tavrinel::patch
