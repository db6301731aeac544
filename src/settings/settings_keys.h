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
// The input paths and the version text of a run.
inline constexpr std::string_view kOStatics = "OStatics";
// These strings are the names stored in users' files. Changing one by more than its case leaves
// the old line unread: ini_lookup gives nullopt for the new name, and ini_assign adds a second
// line instead of replacing the first.
inline constexpr std::string_view kOStaidx = "OStaidx";
inline constexpr std::string_view kPStatics = "PStatics";
inline constexpr std::string_view kPStaidx = "PStaidx";
inline constexpr std::string_view kVersion = "Version";
inline constexpr std::string_view kOMap = "OMap";
inline constexpr std::string_view kPMap = "PMap";
inline constexpr std::string_view kOMulti = "OMulti";
inline constexpr std::string_view kOMultiIdx = "OMultiIdx";
inline constexpr std::string_view kPMulti = "PMulti";
inline constexpr std::string_view kPMultiIdx = "PMultiIdx";
inline constexpr std::string_view kOVerdata = "OVerdata";
inline constexpr std::string_view kPVerdata = "PVerdata";
// Options dialog.
inline constexpr std::string_view kShardname = "Shardname";
inline constexpr std::string_view kIP = "IP";
inline constexpr std::string_view kAutoUpdate = "AutoUpdate";
inline constexpr std::string_view kAutoUpdateInfo = "AutoUpdateInfo";
inline constexpr std::string_view kAutoUpdateData = "AutoUpdateData";
// A different entry from kVersion and kBaseLVersion: the three names differ by more than case, so
// each has a line of its own.
inline constexpr std::string_view kLVersion = "LVersion";
inline constexpr std::string_view kAutoUpdateBase = "AutoUpdateBase";
inline constexpr std::string_view kAutoUpdateBaseData = "AutoUpdateBaseData";
inline constexpr std::string_view kBaseLVersion = "BaseLVersion";
inline constexpr std::string_view kPatchStatics = "PatchStatics";
inline constexpr std::string_view kPatchMap = "PatchMap";
inline constexpr std::string_view kPatchMulti = "PatchMulti";
inline constexpr std::string_view kPatchVerdata = "PatchVerdata";
}  // namespace key

}  // namespace tavrinel::settings
