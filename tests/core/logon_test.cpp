// Log-on and registration: the pure helpers, and whole log-ons played as
// call scripts.
#include "core/logon.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Control codes are shown as a caret and the character 64 higher, so 13 gives ^M. Codes from 128
// up are named as if 128 lower: 200 gives H and 255 gives <DEL>.
TEST(KeyName, NamesPrintableControlAndDeleteKeys) {
  const struct {
    uint8_t c;
    const char* name;
  } cases[] = {
      {'A', "A"}, {' ', " "},     {'~', "~"}, {27, "^["},       {0, "^@"},      {13, "^M"},
      {31, "^_"}, {127, "<DEL>"}, {200, "H"}, {128 + 27, "^["}, {255, "<DEL>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KeyName(c.c), c.name) << int(c.c);
}

// Spaces are dropped before grouping, inner ones too, and a minus sign stays in front.
TEST(GroupThousands, PutsACommaBeforeEveryThreeDigitsFromTheRight) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"7", "7"},
      {"999", "999"},
      {"1234", "1,234"},
      {"123456", "123,456"},
      {"1234567", "1,234,567"},
      {" 12 34 ", "1,234"},
      {"-32768", "-32,768"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GroupThousands(c.in), c.out) << c.in;
}

}  // namespace
