/*
 * Answers INI reads from a hash map filled in one pass over the text. The constructor stores
 * copies of the values under lowered names, lookup builds its key the same way, and the typed
 * reads stack on it: read_bool calls read_integer, which calls read_string, which calls lookup.
 */
#include "settings/ini_snapshot.h"

#include <unordered_set>

#include "common/ascii_case.h"
#include "settings/ini_lines.h"
#include "settings/ini_text.h"

namespace tavrinel::settings {
namespace {

std::string lowered(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = common::ascii_lower(c);
  return out;
}

std::string joined(std::string_view section, std::string_view key) {
  return lowered(section) + '\n' + lowered(key);
}

}  // namespace

IniSnapshot::IniSnapshot(std::string_view text) {
  std::unordered_set<std::string> seen_sections;
  bool in_first_of_its_name = false;
  std::string section;
  ini_lines::LineCursor cursor(text);
  ini_lines::Line line;
  while (cursor.next(line)) {
    if (auto name = ini_lines::header_name(line.body)) {
      section = lowered(*name);
      // insert reports false for a name met before, so a repeated section is skipped whole, even
      // keys that the first one lacks.
      in_first_of_its_name = seen_sections.insert(section).second;
      continue;
    }
    if (!in_first_of_its_name) continue;
    auto key = ini_lines::key_name(line.body);
    if (!key) continue;
    // try_emplace leaves an existing entry alone, so a later duplicate key changes nothing.
    values_.try_emplace(section + '\n' + lowered(*key), ini_lines::key_value(line.body));
  }
}

std::optional<std::string> IniSnapshot::lookup(std::string_view section,
                                               std::string_view key) const {
  auto found = values_.find(joined(section, key));
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

std::string IniSnapshot::read_string(std::string_view section, std::string_view key,
                                     std::string_view default_value) const {
  auto value = lookup(section, key);
  return cut_to_chars(value ? *value : default_value, kMaxValueChars);
}

std::int32_t IniSnapshot::read_integer(std::string_view section, std::string_view key,
                                       std::int32_t default_value) const {
  return parse_ini_integer(read_string(section, key, "")).value_or(default_value);
}

bool IniSnapshot::read_bool(std::string_view section, std::string_view key,
                            bool default_value) const {
  // Any nonzero number is true, "-1" and "0x10" included; a word such as "true" does not parse and
  // gives the default.
  return read_integer(section, key, default_value ? 1 : 0) != 0;
}

}  // namespace tavrinel::settings
