// The settings file and its keys, all in section "Custom".
#pragma once

#include <string_view>

namespace tavrinel::settings {

// A bare name with no folder: it is meant to follow a working directory path, whose trailing
// separator makes plain joining work, as in "/srv/client/" + "tavrinel.ini".
inline constexpr std::string_view kSettingsFileName = "tavrinel.ini";
// Section names compare without regard to case, so a file with "[custom]" is found too. When the
// section is absent, ini_assign appends it at the end of the text.
inline constexpr std::string_view kSection = "Custom";

namespace key {
// The version text of a run. Each kind's input and switch keys are in its description
// (patch/patch_kind.h).
inline constexpr std::string_view kVersion = "Version";
// Options dialog.
inline constexpr std::string_view kShardname = "Shardname";
inline constexpr std::string_view kIP = "IP";
inline constexpr std::string_view kAutoUpdate = "AutoUpdate";
inline constexpr std::string_view kAutoUpdateInfo = "AutoUpdateInfo";
inline constexpr std::string_view kAutoUpdateData = "AutoUpdateData";
inline constexpr std::string_view kLVersion = "LVersion";
inline constexpr std::string_view kAutoUpdateBase = "AutoUpdateBase";
inline constexpr std::string_view kAutoUpdateBaseData = "AutoUpdateBaseData";
inline constexpr std::string_view kBaseLVersion = "BaseLVersion";
}  // namespace key

}  // namespace tavrinel::settings
