/*
 * Checks the rule for ending a message: a full stop is added when the last character sorts after
 * '.', so '/' (0x2F) gains one, while ',' (0x2C), a blank and empty text stay as they are.
 */
#include "common/message_text.h"

#include <gtest/gtest.h>

namespace tavrinel::common {
namespace {

TEST(MessageText, AppendsAFullStopOnlyAfterCharactersThatSortAfterIt) {
  struct Case {
    const char* message;
    const char* text;
  } cases[] = {
      {"", ""},
      {"Cannot open file map0.mul", "Cannot open file map0.mul."},
      {"Unable to write to /tmp/x.ini", "Unable to write to /tmp/x.ini."},
      {"Ends in a stop.", "Ends in a stop."},
      {"Ends in a comma,", "Ends in a comma,"},
      {"Ends in a slash/", "Ends in a slash/."},
      {"Ends in a blank ", "Ends in a blank "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(message_text(c.message), c.text);
  }
}

}  // namespace
}  // namespace tavrinel::common
