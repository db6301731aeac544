// The Options dialog's behaviour: each control mirrors a key of section "Custom", of one of
// three kinds (text, version number, switch), and is stored either when the focus leaves it or
// on every change. Activation reads the keys in a fixed order; a control whose shown value
// changes and that stores on change writes the value just read back.
//   OptionValue v = read_option(settings, *option("Edit9"));       // "1" when absent
//   store_option(settings, *option("Edit9"), {"12a", false});      // stores 0
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "patch/patch_kind.h"
#include "settings/ini_file.h"

namespace tavrinel::desk {

enum class OptionKind { Text, Version, Switch };
enum class StoredWhen { Left, Changed };

struct OptionField {
  std::string_view control;  // "Edit1", "CheckBox2"
  std::string_view key;
  OptionKind kind;
  StoredWhen stored;
};

// The shard's name and address, the auto-update's seven values and a switch for each kind.
inline constexpr std::size_t kOptionCount = 9 + patch::kKindCount;

// The controls in the order in which activation reads them.
const std::array<OptionField, kOptionCount>& option_fields();
const OptionField* option(std::string_view control);

// What a control shows: the text of a field (a version in decimal), the state of a switch.
struct OptionValue {
  std::string text;
  bool checked = false;
  bool operator==(const OptionValue&) const = default;
};

// The value activation gives the control: a text key as it is (""), a version as the decimal
// of the integer read (1 when absent), a switch as the boolean read (false when absent).
OptionValue read_option(const settings::IniFile& settings, const OptionField& field);

// What the control's handler stores: a text unchanged, a version as the integer its text
// converts to (0 when it does not convert whole), a switch as "1" or "0".
void store_option(settings::IniFile& settings, const OptionField& field, const OptionValue& value);

// The integer a version field's text stores: leading blanks skipped, an optional sign and
// decimal digits, or hexadecimal digits after "$", "x" or "0x"; 0 when it does not convert.
std::int32_t version_number(std::string_view text);

// The controls of the dialog as a front end shows them.
class OptionControls {
 public:
  virtual ~OptionControls() = default;
  virtual OptionValue shown(const OptionField& field) const = 0;
  // Sets the control without running its own handler: fill_options stores what it must.
  virtual void show(const OptionField& field, const OptionValue& value) = 0;
};

// Activation: reads each key in order and sets each control whose shown value differs; such a
// control, when it stores on change, writes the value back. The first failure ends the filling
// and is thrown.
void fill_options(settings::IniFile& settings, OptionControls& controls);

}  // namespace tavrinel::desk
