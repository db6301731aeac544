// IniSnapshot: the settings of one INI text, parsed once and then held, so that a run reads its
// settings file once, whatever the number of keys it needs. Reads answer as IniFile's do.
//   IniSnapshot s(text);
//   bool on = s.read_bool("Custom", "PatchMap", false);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tavrinel::settings {

class IniSnapshot {
 public:
  IniSnapshot() = default;
  // Parses text in one pass: of sections with the same name the first counts, of keys with the
  // same name in it the first.
  explicit IniSnapshot(std::string_view text);

  // The value of key in section (names compare without regard to case), blanks around it
  // removed; nullopt when the section or the key is absent. Not cut.
  std::optional<std::string> lookup(std::string_view section, std::string_view key) const;

  // As IniFile reads them: the value cut at kMaxValueChars, the default when absent.
  std::string read_string(std::string_view section, std::string_view key,
                          std::string_view default_value) const;
  std::int32_t read_integer(std::string_view section, std::string_view key,
                            std::int32_t default_value) const;
  bool read_bool(std::string_view section, std::string_view key, bool default_value) const;

 private:
  // Section name and key name, lowered, joined by a newline (neither can hold one).
  std::unordered_map<std::string, std::string> values_;
};

}  // namespace tavrinel::settings
