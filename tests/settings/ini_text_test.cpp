/*
 * Checks the INI functions on whole texts held in strings: each edit is compared with the complete
 * expected result, so untouched lines, blank lines and line ends are tested along with the change.
 * Lookup and erase answer nullopt when the name is not there, while assign creates the missing key
 * or section. Number parsing and cutting by characters are tested on their own, and the last test
 * puts lookup, assign and erase through the same unusual inputs.
 */
#include "settings/ini_text.h"

#include <gtest/gtest.h>

namespace tavrinel::settings {
namespace {

// Decimal text may carry a sign and must fit in 32 signed bits. Hex text takes no sign and may
// fill all 32 bits, so $FFFFFFFF reads as -1, while 0x100000000 needs a 33rd bit and gives
// nullopt. Leading spaces pass, but a leading tab or a trailing space does not.
TEST(ParseIniInteger, ConvertsWholeNumbersOnly) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"12", 12},
      {"-3", -3},
      {"+7", 7},
      {"  42", 42},
      {"0x1F", 31},
      {"0X1f", 31},
      {"$1F", 31},
      {"x10", 16},
      {"X10", 16},
      {"$FFFFFFFF", -1},
      {"0x80000000", INT32_MIN},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"0x100000000", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"", std::nullopt},
      {"true", std::nullopt},
      {"yes", std::nullopt},
      {"1.5", std::nullopt},
      {"-0x10", std::nullopt},
      {"+$10", std::nullopt},
      {"12 ", std::nullopt},
      {"1a", std::nullopt},
      {"-", std::nullopt},
      {"\t5", std::nullopt},
      {"0001", 1},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text: '") + c.text + "'");
    EXPECT_EQ(parse_ini_integer(c.text), c.value);
  }
}

TEST(IniLookup, NamesIgnoreCaseAndValuesLoseTheirBlanks) {
  const std::string text =
      "[Other]\nShardname=wrong\n[CUSTOM]\r\n shardname = Britain  \r\nEmpty=\n; "
      "note\nIP=1.2.3.4:2593\n";
  // [Other] comes first with the same key, so a lookup that ignored sections would return "wrong".
  EXPECT_EQ(ini_lookup(text, "Custom", "Shardname"), "Britain");
  EXPECT_EQ(ini_lookup(text, "custom", "IP"), "1.2.3.4:2593");
  // A key with nothing after "=" is present and empty, which differs from the nullopt of a missing
  // key.
  EXPECT_EQ(ini_lookup(text, "Custom", "Empty"), "");
  EXPECT_EQ(ini_lookup(text, "Custom", "Missing"), std::nullopt);
  EXPECT_EQ(ini_lookup(text, "Missing", "IP"), std::nullopt);
  EXPECT_EQ(ini_lookup("", "Custom", "IP"), std::nullopt);
}

TEST(IniAssign, KeepsAKeysPlaceAndAppendsNewKeysAtTheEndOfTheirSection) {
  const std::string text = "[Custom]\nA=1\nB=2\n\n[Notes]\nX=y\n";
  // The line takes the caller's spelling of the key: A=1 becomes a=9.
  EXPECT_EQ(ini_assign(text, "Custom", "a", "9", "\n"), "[Custom]\na=9\nB=2\n\n[Notes]\nX=y\n");
  // The new key goes above the blank line, which stays as the separator before [Notes].
  EXPECT_EQ(ini_assign(text, "custom", "C", "3", "\n"),
            "[Custom]\nA=1\nB=2\nC=3\n\n[Notes]\nX=y\n");
  EXPECT_EQ(ini_assign(text, "New", "K", "v", "\n"), text + "[New]\nK=v\n");
  EXPECT_EQ(ini_assign("", "Custom", "K", "v", "\r\n"), "[Custom]\r\nK=v\r\n");
  // The unended last line gets its line end first; otherwise the result would read A=1B=2.
  EXPECT_EQ(ini_assign("[Custom]\nA=1", "Custom", "B", "2", "\n"), "[Custom]\nA=1\nB=2\n");
  EXPECT_EQ(ini_assign("[Custom]\r\nA=1\r\n", "Custom", "A", "", "\r\n"), "[Custom]\r\nA=\r\n");
}

TEST(IniEraseSection, RemovesTheHeaderAndItsKeysOnly) {
  const std::string text = "[Custom]\nA=1\n[AutoUpdate]\nAutoUpdate=1\nInfo=x\n[Notes]\nN=1\n";
  EXPECT_EQ(ini_erase_section(text, "autoupdate"), "[Custom]\nA=1\n[Notes]\nN=1\n");
  EXPECT_EQ(ini_erase_section(text, "Notes"),
            "[Custom]\nA=1\n[AutoUpdate]\nAutoUpdate=1\nInfo=x\n");
  EXPECT_EQ(ini_erase_section(text, "Missing"), std::nullopt);
}

TEST(CutToChars, CountsCharactersNotBytes) {
  EXPECT_EQ(cut_to_chars("abc", 2), "ab");
  EXPECT_EQ(cut_to_chars("abc", 3), "abc");
  // Three characters of two bytes each: a limit of 2 keeps four bytes.
  EXPECT_EQ(cut_to_chars("\xC3\xA4\xC3\xB6\xC3\xBC", 2), "\xC3\xA4\xC3\xB6");
}

// Windows editors may start the file with a byte-order mark, and old Mac editors end lines
// with a lone CR: both read as plain INI text, and edits keep the mark and the line ends.
TEST(IniText, AByteOrderMarkAndCrOnlyLineEndsReadAndEditLikeAnyText) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* what;
    std::string text;
    std::string assigned;  // after setting B=2 in Custom
    std::string erased;    // after erasing Custom
  } cases[] = {
      {"byte-order mark", bom + "[Custom]\r\nA=1\r\n[Notes]\r\nN=1\r\n",
       bom + "[Custom]\r\nA=1\r\nB=2\r\n[Notes]\r\nN=1\r\n", bom + "[Notes]\r\nN=1\r\n"},
      {"lone CR", "[Custom]\rA=1\r[Notes]\rN=1\r", "[Custom]\rA=1\rB=2\r[Notes]\rN=1\r",
       "[Notes]\rN=1\r"},
      {"mark and lone CR, no end", bom + "[Custom]\rA=1", bom + "[Custom]\rA=1\rB=2\r", bom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ini_lookup(c.text, "Custom", "A"), "1");
    EXPECT_EQ(ini_assign(c.text, "Custom", "B", "2", detect_line_end(c.text, "\n")), c.assigned);
    EXPECT_EQ(ini_erase_section(c.text, "Custom"), c.erased);
  }
  // The new section goes behind the mark, which must stay at the very start.
  EXPECT_EQ(ini_assign(bom, "Custom", "K", "v", "\n"), bom + "[Custom]\nK=v\n");
}

}  // namespace
}  // namespace tavrinel::settings
