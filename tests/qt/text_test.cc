// The program's texts in the Windows character set against Qt's Unicode.
#include <gtest/gtest.h>

#include "setup/windows/qt/ansi_text.h"

namespace qt_test {
namespace {

using win::qt::AnsiChar;
using win::qt::FromAnsi;
using win::qt::ToAnsi;

TEST(AnsiText, EveryByteComesBackAsItWent) {
  std::string all;
  for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
  EXPECT_EQ(ToAnsi(FromAnsi(all)), all);
}

TEST(AnsiText, CharactersOfTheSet) {
  const struct {
    unsigned char byte;
    char16_t unicode;
  } cases[] = {
      {'A', u'A'},       {0x80, u'\u20AC'}, {0x92, u'\u2019'}, {0x81, u'\u0081'},
      {0xE9, u'\u00E9'}, {0xA0, u'\u00A0'}, {0xFF, u'\u00FF'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(FromAnsi(std::string(1, static_cast<char>(c.byte))), QString(QChar(c.unicode)));
    EXPECT_EQ(static_cast<unsigned char>(AnsiChar(QChar(c.unicode))), c.byte);
  }
  // What the set cannot hold is left out rather than turned into another character.
  EXPECT_EQ(AnsiChar(QChar(u'\u4E00')), 0);
  EXPECT_EQ(ToAnsi(QStringLiteral("a\u4E00b")), "ab");
}

TEST(AnsiText, CaptionsKeepTheirBrackets) {
  EXPECT_EQ(win::qt::CaptionText("Notes [*] Setup"), QStringLiteral("Notes [*][*] Setup"));
}

}  // namespace
}  // namespace qt_test
