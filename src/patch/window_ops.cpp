/*
 * Maps each main-window field to two fixed strings, its own name and its settings key, through two
 * independent switches that share no state, so a new field needs a case in both.
 */
#include "patch/window_ops.h"

#include "settings/settings_keys.h"

namespace tavrinel::patch {

// The views refer to string literals, so they stay valid for the whole run and callers need not
// copy them.
std::string_view field_name(Field field) {
  switch (field) {
    case Field::Edit1: return "Edit1";
    case Field::Edit2: return "Edit2";
    case Field::Edit3: return "Edit3";
    case Field::Edit4: return "Edit4";
    case Field::Edit5: return "Edit5";
    case Field::Edit7: return "Edit7";
    case Field::Edit8: return "Edit8";
    case Field::Edit10: return "Edit10";
    case Field::Edit11: return "Edit11";
    case Field::Edit12: return "Edit12";
    case Field::Edit13: return "Edit13";
    case Field::Edit14: return "Edit14";
    case Field::Edit15: return "Edit15";
  }
  // Reached only by a value cast from outside the enumerators, as each one has a case above.
  return "";
}

std::string_view field_settings_key(Field field) {
  namespace key = settings::key;
  // Without a default label, compilers that warn about unhandled enumerators can point out a field
  // left without a key.
  switch (field) {
    case Field::Edit1: return key::kOStatics;
    case Field::Edit2: return key::kOStaidx;
    case Field::Edit3: return key::kPStatics;
    case Field::Edit4: return key::kPStaidx;
    case Field::Edit5: return key::kVersion;
    case Field::Edit7: return key::kOMap;
    case Field::Edit8: return key::kPMap;
    case Field::Edit10: return key::kOMulti;
    case Field::Edit11: return key::kOMultiIdx;
    case Field::Edit12: return key::kPMulti;
    case Field::Edit13: return key::kPMultiIdx;
    case Field::Edit14: return key::kOVerdata;
    case Field::Edit15: return key::kPVerdata;
  }
  return "";
}

}  // namespace tavrinel::patch
