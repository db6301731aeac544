#include "settings/ini_encoding.h"

#include <gtest/gtest.h>

#include "common/code_page.h"
#include "settings/ini_text.h"
#include "support/notepad_files.h"

namespace tavrinel::settings {
namespace {

using test::utf16be_file;
using test::utf16le_file;
using test::utf8_bom_file;

// A code page of one byte per character, as Latin-1, whose byte 0x81 has no character: it reads
// as U+FFFD, as unassigned bytes and broken two-byte sequences of real code pages do, so that
// reading alone cannot give its byte back.
class TestCodePage final : public common::CodePage {
 public:
  std::string name() const override { return "ANSI code page 28591"; }
  std::string to_utf8(std::string_view bytes) const override {
    std::string out;
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x80) {
        out.push_back(c);
      } else if (b == 0x81) {
        out += "\xEF\xBF\xBD";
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
        continue;
      }
      if ((b != 0xC2 && b != 0xC3) || i + 1 >= utf8.size()) return std::nullopt;
      const auto c = static_cast<char>(((b & 0x03) << 6) | (utf8[++i] & 0x3F));
      if (static_cast<unsigned char>(c) == 0x81) return std::nullopt;
      out.push_back(c);
    }
    return out;
  }
};

const TestCodePage kCodePage;

// One settings file in every encoding that Notepad saves, and the text the program reads.
const std::string kText =
    "[Custom]\r\nShardname=J\xC3\xBCrgen\r\nOMap=C:\\W\xC3\xB6rld\\map0.mul\r\n";
const std::string kEdited =
    "[Custom]\r\nShardname=J\xC3\xBCrgen\r\nOMap=C:\\W\xC3\xB6rld\\map0.mul\r\nIP=M\xC3\xBChle\r\n";
struct Saved {
  const char* as;
  TextEncoding encoding;
  std::string bytes;
  std::string edited;  // the same file after IP=Mühle was added
};
std::vector<Saved> saved_files() {
  return {
      {"UTF-8", TextEncoding::Utf8, kText, kEdited},
      {"UTF-8 with BOM", TextEncoding::Utf8WithMark, utf8_bom_file(kText), utf8_bom_file(kEdited)},
      {"UTF-16 LE", TextEncoding::Utf16LE,
       utf16le_file(u"[Custom]\r\nShardname=J\u00fcrgen\r\nOMap=C:\\W\u00f6rld\\map0.mul\r\n"),
       utf16le_file(u"[Custom]\r\nShardname=J\u00fcrgen\r\nOMap=C:\\W\u00f6rld\\map0.mul\r\n"
                    u"IP=M\u00fchle\r\n")},
      {"UTF-16 BE", TextEncoding::Utf16BE,
       utf16be_file(u"[Custom]\r\nShardname=J\u00fcrgen\r\nOMap=C:\\W\u00f6rld\\map0.mul\r\n"),
       utf16be_file(u"[Custom]\r\nShardname=J\u00fcrgen\r\nOMap=C:\\W\u00f6rld\\map0.mul\r\n"
                    u"IP=M\u00fchle\r\n")},
      {"ANSI", TextEncoding::Ansi,
       "[Custom]\r\nShardname=J\xFCrgen\r\nOMap=C:\\W\xF6rld\\map0.mul\r\n",
       "[Custom]\r\nShardname=J\xFCrgen\r\nOMap=C:\\W\xF6rld\\map0.mul\r\nIP=M\xFChle\r\n"},
  };
}

TEST(IniText, ReadsEveryEncodingThatNotepadSavesAndWritesEachBackInItsOwn) {
  for (const Saved& file : saved_files()) {
    SCOPED_TRACE(file.as);
    const IniText text(file.bytes, &kCodePage);
    EXPECT_EQ(text.encoding(), file.encoding);
    EXPECT_EQ(text.text(), kText);
    EXPECT_EQ(ini_lookup(text.text(), "Custom", "Shardname"), "J\xC3\xBCrgen");
    EXPECT_EQ(text.encode(text.text()), file.bytes);
    EXPECT_EQ(text.encode(ini_assign(text.text(), "Custom", "IP", "M\xC3\xBChle", "\r\n")),
              file.edited);
  }
}

TEST(IniText, WithoutACodePageBytesThatAreNotUtf8StayAsTheyAre) {
  const std::string ansi = "[Custom]\r\nShardname=J\xFCrgen\r\n";
  const IniText text(ansi, nullptr);
  EXPECT_EQ(text.encoding(), TextEncoding::Utf8);
  EXPECT_EQ(text.text(), ansi);
  const std::string edited = ini_assign(text.text(), "Custom", "IP", "x", "\r\n");
  EXPECT_EQ(text.encode(edited), ansi + "IP=x\r\n");
  // Valid UTF-8 is UTF-8 even where a code page could read it.
  EXPECT_EQ(IniText(kText, &kCodePage).encoding(), TextEncoding::Utf8);
  EXPECT_EQ(IniText("", &kCodePage).encoding(), TextEncoding::Utf8);
}

// A byte that the code page reads as no character cannot be made again from the text; its line
// keeps it all the same, also when an erase and a new section move the line.
TEST(IniText, LinesThatAnEditLeavesKeepTheirBytesInACodePage) {
  const std::string bytes =
      "[Custom]\r\nOMap=C:\\x\x81y\\map0.mul\r\nPMap=\xFC\r\n[Notes]\r\nseen=\x81\r\n";
  const IniText text(bytes, &kCodePage);
  ASSERT_EQ(text.encoding(), TextEncoding::Ansi);
  EXPECT_EQ(ini_lookup(text.text(), "Custom", "OMap"), "C:\\x\xEF\xBF\xBDy\\map0.mul");

  std::string edited = ini_assign(text.text(), "Custom", "PMap", "\xC3\xA9", "\r\n");
  EXPECT_EQ(text.encode(edited),
            "[Custom]\r\nOMap=C:\\x\x81y\\map0.mul\r\nPMap=\xE9\r\n[Notes]\r\nseen=\x81\r\n");

  edited = *ini_erase_section(text.text(), "Custom");
  edited = ini_assign(edited, "Custom", "OMap", "C:\\x\xEF\xBF\xBDy\\map0.mul", "\r\n");
  EXPECT_EQ(text.encode(edited),
            "[Notes]\r\nseen=\x81\r\n[Custom]\r\nOMap=C:\\x\x81y\\map0.mul\r\n");
}

TEST(IniText, ATextThatTheEncodingCannotHoldIsRefusedNamingBoth) {
  struct Case {
    const char* as;
    std::string bytes;
    std::string value;
    std::string message;
  } cases[] = {
      {"a character outside the code page", "[Custom]\r\nIP=\xFC\r\n", "\xCE\xA9mega",
       "the file is in ANSI code page 28591, which has no \"\xCE\xA9\"; save it as UTF-8 or "
       "Unicode to store this value"},
      {"the code page's unreadable byte as U+FFFD", "[Custom]\r\nIP=\xFC\r\n", "\xEF\xBF\xBD",
       "the file is in ANSI code page 28591, which has no \"\xEF\xBF\xBD\"; save it as UTF-8 or "
       "Unicode to store this value"},
      {"a byte that is no UTF-8 into UTF-16", utf16le_file(u"[Custom]\r\nIP=1\r\n"), "J\xFCrgen",
       "the file is in UTF-16 LE, which has no character for the byte 0xFC; save it as UTF-8 or "
       "Unicode to store this value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.as);
    const IniText text(c.bytes, &kCodePage);
    try {
      text.encode(ini_assign(text.text(), "Custom", "IP", c.value, "\r\n"));
      ADD_FAILURE() << "no error";
    } catch (const EncodingError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(IniText, Utf16KeepsUnpairedSurrogatesAndCharactersPastTheBasicPlane) {
  // U+1F600 as a pair, then a lone high and a lone low surrogate.
  const std::u16string units = u"[Custom]\r\nIP=\U0001F600\xD800x\xDC00\r\n";
  for (const bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "BE" : "LE");
    const std::string bytes = test::utf16_file(units, big_endian);
    const IniText text(bytes, nullptr);
    EXPECT_EQ(ini_lookup(text.text(), "Custom", "IP"), "\xF0\x9F\x98\x80\xED\xA0\x80x\xED\xB0\x80");
    EXPECT_EQ(text.encode(text.text()), bytes);
  }
  // Half a character at the end reads as U+FFFD.
  EXPECT_EQ(IniText(utf16le_file(u"a=b") + "c", nullptr).text(), "a=b\xEF\xBF\xBD");
}

TEST(IsUtf8, AcceptsWellFormedUtf8Only) {
  struct Case {
    const char* bytes;
    bool utf8;
  } cases[] = {
      {"plain", true},
      {"J\xC3\xBCrgen", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80", true},
      {"J\xFCrgen", false},
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\x80", false},              // a lone continuation byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(is_utf8(c.bytes), c.utf8);
  }
}

// Windows' own code page 1252, the ANSI code page of western European Windows.
TEST(WindowsCodePage, ConvertsAndRefusesWhatItLacks) {
  const auto cp1252 = common::windows_code_page(1252);
  if (!cp1252) GTEST_SKIP() << "no Windows code pages on this system";
  EXPECT_EQ(cp1252->name(), "ANSI code page 1252");
  EXPECT_EQ(cp1252->to_utf8("J\xFCrgen \x80"), "J\xC3\xBCrgen \xE2\x82\xAC");
  EXPECT_EQ(cp1252->from_utf8("J\xC3\xBCrgen \xE2\x82\xAC"), "J\xFCrgen \x80");
  EXPECT_EQ(cp1252->from_utf8(""), "");
  EXPECT_EQ(cp1252->from_utf8("\xCE\xA9"), std::nullopt) << "Omega has no byte in 1252";
  EXPECT_EQ(cp1252->from_utf8("\xC4\x81"), std::nullopt) << "no best fit: a-macron is not a";
  EXPECT_EQ(cp1252->from_utf8("J\xFCrgen"), std::nullopt) << "not UTF-8";

  const IniText text("[Custom]\r\nShardname=J\xFCrgen\r\n", cp1252.get());
  EXPECT_EQ(text.encoding_name(), "ANSI code page 1252");
  EXPECT_EQ(ini_lookup(text.text(), "Custom", "Shardname"), "J\xC3\xBCrgen");
}

}  // namespace
}  // namespace tavrinel::settings
