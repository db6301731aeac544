// The shard descriptor, shard name + ".ini" beside the patch files: the shard's name, address
// and patch version in section "Custom", each generator's switch key and byte sum, and the
// auto-update section. A run gathers its writes in order and stages the file once, with
// everything written so far, in the run's commit; the program never reads it.
//   ShardDescriptor descriptor(dir, "Sample");
//   descriptor.start("Sample", ip, "42");     // "Unable to write to <path>" when it cannot be
//   descriptor.write_sum("PSMap", 5503760);
//   descriptor.stage(commit);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/file_commit.h"
#include "settings/ini_file.h"

namespace tavrinel::patch {

inline constexpr std::string_view kAutoUpdateSection = "AutoUpdate";

// The descriptor's keys: the shard's name, address and patch version in section "Custom", the
// auto-update switch and the info file's address in section "AutoUpdate".
namespace descriptor_key {
inline constexpr std::string_view kShardName = "ShardName";
inline constexpr std::string_view kIP = "IP";
inline constexpr std::string_view kVersion = "Version";
inline constexpr std::string_view kAutoUpdate = "AutoUpdate";
inline constexpr std::string_view kInfo = "Info";
}  // namespace descriptor_key

class ShardDescriptor {
 public:
  // working_dir ends in "/"; the file is working_dir + shard_name + ".ini", created with CRLF.
  ShardDescriptor(const std::string& working_dir, std::string_view shard_name);

  // Erases section "Custom" and writes ShardName, IP and Version, in this order. Throws
  // FileError "Unable to write to <path>" when the file could not be written (a folder, a FIFO
  // or a read-only file at the path, a folder that may not be written).
  void start(std::string_view shard_name, std::string_view ip, std::string_view version);
  // A generator's switch key, "1".
  void write_switch(std::string_view key);
  // A generator's byte sum, in unsigned decimal.
  void write_sum(std::string_view key, std::uint32_t sum);
  // Erases section "AutoUpdate" and, when on, writes it again: AutoUpdate = "1", Info = info.
  void write_auto_update(bool on, std::string_view info);

  // The file as every write so far leaves it, staged into commit; "Unable to write to <path>".
  void stage(common::FileCommit& commit) const;

  const std::string& path() const { return ini_.path(); }

 private:
  settings::IniFile ini_;
  settings::IniChanges changes_;
};

// Stages the INI file that ini names, as ini.apply(changes) would write it, into commit; nothing
// when the changes leave the file as it is. FileError "Unable to write to <path>".
void stage_ini(const settings::IniFile& ini, const settings::IniChanges& changes,
               common::FileCommit& commit);

}  // namespace tavrinel::patch
