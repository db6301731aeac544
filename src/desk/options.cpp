/*
 * One table ties each control to its settings key, its kind and the moment it is stored; reading,
 * storing and filling all work from a row of it. fill_options carries values from the settings to
 * the controls, and store_option carries them back, turning a version's text into an integer on
 * the way.
 */
#include "desk/options.h"

#include "desk/layout.h"
#include "patch/patch_kind.h"
#include "settings/ini_text.h"
#include "settings/settings_keys.h"

namespace tavrinel::desk {
namespace {

namespace key = settings::key;
using settings::kSection;

// The shard's values and the auto-update's, then the Options dialog's check box of each kind, in
// the order of the dialog's rows, each stored on every change under its kind's switch key.
std::array<OptionField, kOptionCount> make_options() {
  std::array<OptionField, kOptionCount> options{{
      {"Edit1", key::kShardname, OptionKind::Text, StoredWhen::Left},
      {"Edit2", key::kIP, OptionKind::Text, StoredWhen::Left},
      {"CheckBox1", key::kAutoUpdate, OptionKind::Switch, StoredWhen::Changed},
      {"CheckBox6", key::kAutoUpdateBase, OptionKind::Switch, StoredWhen::Changed},
      {"Edit3", key::kAutoUpdateInfo, OptionKind::Text, StoredWhen::Changed},
      {"Edit4", key::kAutoUpdateData, OptionKind::Text, StoredWhen::Changed},
      {"Edit6", key::kAutoUpdateBaseData, OptionKind::Text, StoredWhen::Changed},
      {"Edit9", key::kLVersion, OptionKind::Version, StoredWhen::Changed},
      {"Edit7", key::kBaseLVersion, OptionKind::Version, StoredWhen::Changed},
  }};
  // The kinds' rows follow the nine fixed ones, so i starts at 9; another fixed row needs
  // kOptionCount raised with it.
  std::size_t i = kOptionCount - patch::kKindCount;
  for (const ControlRow& c : options_dialog_controls()) {
    if (c.switch_on == nullptr || i == options.size()) continue;
    options[i++] = {c.name, patch::kind_of_switch(c.switch_on)->switch_key, OptionKind::Switch,
                    StoredWhen::Changed};
  }
  return options;
}

const std::array<OptionField, kOptionCount>& option_table() {
  // Built on the first call and kept until the program ends, so the pointers option() hands out
  // stay valid.
  static const std::array<OptionField, kOptionCount> made = make_options();
  return made;
}

}  // namespace

const std::array<OptionField, kOptionCount>& option_fields() { return option_table(); }

const OptionField* option(std::string_view control) {
  for (const OptionField& f : option_table()) {
    if (f.control == control) return &f;
  }
  return nullptr;
}

// Fills only the member that suits the kind. The other keeps its default, and a front end's
// shown() must leave it so too, or fill_options finds a difference every time.
OptionValue read_option(const settings::IniFile& settings, const OptionField& field) {
  switch (field.kind) {
    case OptionKind::Text:
      return {settings.read_string(kSection, field.key, ""), false};
    case OptionKind::Version:
      return {std::to_string(settings.read_integer(kSection, field.key, 1)), false};
    case OptionKind::Switch:
      return {"", settings.read_bool(kSection, field.key, false)};
  }
  return {};
}

std::int32_t version_number(std::string_view text) {
  return settings::parse_ini_integer(std::string(text)).value_or(0);
}

void store_option(settings::IniFile& settings, const OptionField& field, const OptionValue& value) {
  switch (field.kind) {
    case OptionKind::Text:
      settings.write_string(kSection, field.key, value.text);
      return;
    case OptionKind::Version:
      settings.write_integer(kSection, field.key, version_number(value.text));
      return;
    case OptionKind::Switch:
      settings.write_bool(kSection, field.key, value.checked);
      return;
  }
}

void fill_options(settings::IniFile& settings, OptionControls& controls) {
  for (const OptionField& f : option_table()) {
    const OptionValue value = read_option(settings, f);
    // With the key of "Edit9" absent and the control empty, "" differs from "1", so the control is
    // set and 1 is stored: activation can add a missing key.
    if (controls.shown(f) == value) continue;
    controls.show(f, value);
    // show() runs no handler, so the store happens here; fields stored on leaving are only shown.
    if (f.stored == StoredWhen::Changed) store_option(settings, f, value);
  }
}

}  // namespace tavrinel::desk
