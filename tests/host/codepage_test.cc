// Names shown to a person: ANSI text in the terminal's UTF-8, what could steer it escaped.
#include "setup/host/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShownName, AnsiTextInUtf8WithControlsEscaped) {
  ASSERT_TRUE(platform::codepage::SetCodePages("CP1252", "CP437"));
  const struct {
    std::string ansi, shown;
  } cases[] = {
      {"Atlas \xE9"
       "dition",
       "Atlas \xC3\xA9"
       "dition"},
      {"C:\\ATLAS\\\x80.TXT", "C:\\ATLAS\\\xE2\x82\xAC.TXT"},  // the euro sign of 1252
      {"Book\x1b]0;owned\x07", "Book\\x1b]0;owned\\x07"},
      {"\xE9\x81\xE9", "\xC3\xA9\\x81\xC3\xA9"},  // 0x81 has no character in 1252
      {"plain \\ ASCII", "plain \\ ASCII"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::codepage::ShownName(c.ansi), c.shown) << c.ansi;
  ASSERT_TRUE(platform::codepage::SetCodePages("CP1251", "CP866"));
  EXPECT_EQ(platform::codepage::ShownName("\xC0\xF2\xEB\xE0\xF1"), "Атлас");
  ASSERT_TRUE(platform::codepage::SetCodePages("CP1252", "CP437"));
}

}  // namespace
