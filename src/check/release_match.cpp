/*
 * Holds the text of a release's two ini files against the values that the request's settings would
 * produce and words each difference as a phrase. Both public functions go through their keys in a
 * fixed order and hand them to compare, compare_one and absent, which append to one shared vector.
 * An empty vector therefore means a match, and findings stand in the order of the checks. The info
 * file is read from disk here, while the descriptor arrives already parsed from the caller.
 */
#include "check/release_match.h"

#include <optional>
#include <string_view>

#include "common/file.h"
#include "patch/patch_kind.h"
#include "patch/run_files.h"
#include "patch/shard_descriptor.h"
#include "settings/ini_file.h"
#include "settings/ini_text.h"
#include "settings/settings_keys.h"

namespace tavrinel::check {
namespace {

// The value as a run stores it and a reader reads it back: a line break or blanks around it
// come out of the file as the file takes them.
std::string as_stored(std::string_view section, std::string_view key, std::string_view value) {
  // The setting goes through an ini text in memory so that both sides of a comparison have passed
  // the same writer and reader. Compared raw, a setting with a blank at its end would differ from
  // the file for good, even straight after a run.
  const std::string text = settings::ini_assign("", section, key, value, "\r\n");
  return settings::IniSnapshot(text).lookup(section, key).value_or("");
}

// A missing key shows as the bare word nothing, an empty value as a pair of quotes, so the message
// tells the two apart.
std::string quoted(const std::optional<std::string>& value) {
  return value ? "\"" + *value + "\"" : std::string("nothing");
}

// The file's value of key against what a run writes from the setting settings_key.
void compare(const settings::IniSnapshot& file, const std::string& file_name,
             std::string_view section, std::string_view key, std::string_view settings_key,
             std::string_view wanted, std::vector<std::string>& found) {
  const std::optional<std::string> stated = file.lookup(section, key);
  const std::string expected = as_stored(section, key, wanted);
  // The key has to be there as well as equal: when the setting is empty and the file lacks the
  // key, that is still a finding, worded with =nothing.
  if (stated && *stated == expected) return;
  found.push_back(file_name + " says " + std::string(key) + "=" + quoted(stated) +
                  ", but the settings say " + std::string(settings_key) + "=\"" + expected + "\"");
}

// A key that a run writes as "1" whenever it writes it.
void compare_one(const settings::IniSnapshot& file, const std::string& file_name,
                 std::string_view section, std::string_view key, std::vector<std::string>& found) {
  const std::optional<std::string> stated = file.lookup(section, key);
  // The text itself is compared, not its meaning as a switch, so "01" or "yes" is a finding just
  // as a missing key is.
  if (stated && *stated == "1") return;
  found.push_back(file_name + " says " + std::string(key) + "=" + quoted(stated) +
                  ", but a run writes " + std::string(key) + "=\"1\"");
}

// A key that a run with today's settings does not write.
void absent(const settings::IniSnapshot& file, const std::string& file_name,
            std::string_view section, std::string_view key, std::string_view why,
            std::vector<std::string>& found) {
  const std::optional<std::string> stated = file.lookup(section, key);
  // Presence alone counts here, so a key with an empty value is reported too.
  if (!stated) return;
  found.push_back(file_name + " says " + std::string(key) + "=\"" + *stated + "\", which " +
                  std::string(why));
}

}  // namespace

std::vector<std::string> info_file_mismatches(const patch::RunRequest& request) {
  std::vector<std::string> found;
  const patch::AutoUpdateRequest& update = request.auto_update;
  if (!update.on) return found;
  const std::string path = patch::info_path(request);
  const std::string name(common::file_name_of(path));
  std::string text;
  // A missing file ends the check with one finding; going on would add another for each key looked
  // up in an empty text.
  if (!settings::read_ini_text(path, text)) {
    found.push_back(name + " does not exist");
    return found;
  }
  const settings::IniSnapshot info(text);
  using patch::kAutoUpdateSection;
  compare_one(info, name, kAutoUpdateSection, "Update", found);
  compare(info, name, kAutoUpdateSection, "Version", "LVersion", update.version, found);
  compare(info, name, kAutoUpdateSection, "DataFile", "AutoUpdateData", update.data, found);
  // With base files offered, each of the three base keys is held to its own setting. With none
  // offered, one or more of them in the file, whatever the value, give a single finding.
  if (update.base) {
    compare_one(info, name, kAutoUpdateSection, "BaseUpdate", found);
    compare(info, name, kAutoUpdateSection, "BaseVersion", "BaseLVersion", update.base_version,
            found);
    compare(info, name, kAutoUpdateSection, "BaseDataFile", "AutoUpdateBaseData", update.base_data,
            found);
  } else if (info.lookup(kAutoUpdateSection, "BaseUpdate") ||
             info.lookup(kAutoUpdateSection, "BaseVersion") ||
             info.lookup(kAutoUpdateSection, "BaseDataFile")) {
    found.push_back(name + " offers base files, which the settings do not");
  }
  return found;
}

std::vector<std::string> descriptor_mismatches(const patch::RunRequest& request,
                                               const settings::IniSnapshot& descriptor,
                                               const std::string& descriptor_name) {
  using settings::kSection;
  std::vector<std::string> found;
  compare(descriptor, descriptor_name, kSection, "ShardName", "Shardname", request.shard_name,
          found);
  compare(descriptor, descriptor_name, kSection, "IP", "IP", request.ip, found);
  compare(descriptor, descriptor_name, kSection, "Version", "Version", request.version, found);
  for (const patch::KindFiles& kind : patch::kind_files(request)) {
    const patch::PatchKind& k = *kind.kind;
    if (kind.switched_on) {
      // A switch key that is absent or off is verify's finding: the run skipped the kind.
      if (descriptor.read_bool(kSection, k.switch_key, false)) {
        // The value already reads as on at this point, so this reports only a spelling other than
        // "1".
        compare_one(descriptor, descriptor_name, kSection, k.switch_key, found);
      }
      continue;
    }
    // A kind that the descriptor has on and the settings have off gets this one finding; the
    // continue keeps its switch and sum keys from being reported again below.
    if (descriptor.read_bool(kSection, k.switch_key, false)) {
      found.push_back(descriptor_name + " lists the " + std::string(k.name) +
                      " patch, which the settings switch off");
      continue;
    }
    const std::string why =
        "a run with the " + std::string(k.name) + " patch switched off " + "does not write";
    // The switch key is missing or reads as off here. One left in the file as "0" is still a
    // finding, and so is a byte-sum key left without its switch, so a kind can add two.
    absent(descriptor, descriptor_name, kSection, k.switch_key, why, found);
    absent(descriptor, descriptor_name, kSection, k.sum_key, why, found);
  }
  using patch::kAutoUpdateSection;
  const bool described = descriptor.read_bool(kAutoUpdateSection, "AutoUpdate", false);
  // When the two sides disagree on auto-update, that is the only finding about the section. Its
  // keys are looked at singly only where both sides agree.
  if (described != request.auto_update.on) {
    found.push_back(descriptor_name + (request.auto_update.on ? " has no" : " has an") +
                    " AutoUpdate section, but the settings switch auto-update " +
                    (request.auto_update.on ? "on" : "off"));
  } else if (request.auto_update.on) {
    compare_one(descriptor, descriptor_name, kAutoUpdateSection, "AutoUpdate", found);
    compare(descriptor, descriptor_name, kAutoUpdateSection, "Info", "AutoUpdateInfo",
            request.auto_update.info, found);
  } else {
    const std::string why = "a run with auto-update off does not write";
    // Both sides are off here, yet an AutoUpdate key that reads as off, or an Info key by itself,
    // still differs from what a run writes.
    absent(descriptor, descriptor_name, kAutoUpdateSection, "AutoUpdate", why, found);
    absent(descriptor, descriptor_name, kAutoUpdateSection, "Info", why, found);
  }
  return found;
}

}  // namespace tavrinel::check
