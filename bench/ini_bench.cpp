// A settings write through the INI text as each encoding keeps it: read the file's bytes into
// text, set one key, write the bytes back. The Options dialog does this once per keystroke.
#include <benchmark/benchmark.h>

#include <string>

#include "common/code_page.h"
#include "settings/ini_encoding.h"
#include "settings/ini_text.h"

namespace {

using namespace tavrinel;

// Latin-1 as a code page: one byte per character below U+0100.
class Latin1 final : public common::CodePage {
 public:
  std::string name() const override { return "ANSI code page 28591"; }
  std::string to_utf8(std::string_view bytes) const override {
    std::string out;
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x80) {
        out.push_back(c);
      } else {
        out.push_back(static_cast<char>(0xC0 | (b >> 6)));
        out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
      }
    }
    return out;
  }
  std::optional<std::string> from_utf8(std::string_view utf8) const override {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      const auto b = static_cast<unsigned char>(utf8[i]);
      if (b < 0x80) {
        out.push_back(utf8[i]);
      } else if ((b == 0xC2 || b == 0xC3) && i + 1 < utf8.size()) {
        out.push_back(static_cast<char>(((b & 0x03) << 6) | (utf8[++i] & 0x3F)));
      } else {
        return std::nullopt;
      }
    }
    return out;
  }
};

// A settings file of the 26 keys, each path with a character outside ASCII, in the encoding
// that the argument names: 0 UTF-8, 1 UTF-16 LE, 2 an ANSI code page.
std::string settings_file(int encoding) {
  std::u16string text = u"[Custom]\r\n";
  for (int k = 0; k < 26; ++k) {
    text += u"Key" + std::u16string(1, static_cast<char16_t>(u'A' + k)) +
            u"=C:\\Cli\u00ebnts\\M\u00fcller\\base\\map0.mul\r\n";
  }
  std::string bytes;
  if (encoding == 1) bytes = "\xFF\xFE";
  for (const char16_t c : text) {
    if (encoding == 1) {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    } else if (encoding == 2 || c < 0x80) {
      bytes.push_back(static_cast<char>(c));
    } else {
      bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
      bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return bytes;
}

void BM_SettingsWrite(benchmark::State& state) {
  const Latin1 code_page;
  const std::string bytes = settings_file(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const settings::IniText file(bytes, &code_page);
    std::string out = file.encode(
        settings::ini_assign(file.text(), "Custom", "KeyM", "C:\\Neu\\M\xC3\xBCller", "\r\n"));
    benchmark::DoNotOptimize(out);
  }
  state.SetLabel(state.range(0) == 0 ? "UTF-8" : state.range(0) == 1 ? "UTF-16 LE" : "ANSI");
}
BENCHMARK(BM_SettingsWrite)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
