// Fuzz target: the INI text functions on any text, with a section, key and value taken from
// the input. After an assignment the key must read back as assigned. The file's text, read in
// its encoding, must write back to the same bytes (but for half a UTF-16 character at its end).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "settings/ini_encoding.h"
#include "settings/ini_snapshot.h"
#include "settings/ini_text.h"

using namespace tavrinel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parts = fuzz::split_parts(data, size, 2);
  const std::string text(parts[1].begin(), parts[1].end());
  // Names and a value that the program could write: no line breaks, brackets or "=", no
  // blanks at their ends.
  std::string name(parts[0].begin(), parts[0].end());
  std::string clean;
  for (char c : name) {
    if (c != '\r' && c != '\n' && c != '[' && c != ']' && c != '=' && c != ' ' && c != '\t')
      clean += c;
  }
  const std::string section = clean.empty() ? "Custom" : clean;
  const std::string key = "Key" + clean;
  const std::string value = "v" + clean;

  settings::IniSnapshot snapshot(text);
  (void)snapshot.read_integer(section, key, 1);
  (void)settings::ini_lookup(text, section, key);
  (void)settings::parse_ini_integer(text);
  (void)settings::cut_to_chars(text, 7);
  (void)settings::ini_erase_section(text, section);

  const std::string line_end(settings::detect_line_end(text, "\r\n"));
  const std::string assigned = settings::ini_assign(text, section, key, value, line_end);
  if (settings::ini_lookup(assigned, section, key) != value) std::abort();

  const settings::IniText file(text, nullptr);
  const bool utf16 = file.encoding() == settings::TextEncoding::Utf16LE ||
                     file.encoding() == settings::TextEncoding::Utf16BE;
  if ((!utf16 || text.size() % 2 == 0) && file.encode(file.text()) != text) std::abort();
  try {
    const std::string edited = file.encode(settings::ini_assign(
        file.text(), section, key, value, settings::detect_line_end(file.text(), "\r\n")));
    if (settings::ini_lookup(settings::IniText(edited, nullptr).text(), section, key) != value)
      std::abort();
  } catch (const settings::EncodingError&) {
    // A name or value that is not UTF-8, for a UTF-16 file.
  }
  return 0;
}
