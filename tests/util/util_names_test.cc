// Name and path rules, text helpers: pure functions, no drives needed.
#include <gtest/gtest.h>

#include <string>

#include "setup/host/text.h"
#include "setup/util/util.h"
#include "setup/windows/framework.h"

namespace {

// Runs tables of literal inputs through the name, path and text helpers and compares each result
// with a fixed expectation. NameCase serves the three tables of file names, directory paths and
// file paths; the later tables declare row types of their own. The loops use EXPECT and stream the
// input, so a failing row names itself and the rows after it still run. No test leaves state
// behind, so their order does not matter.
struct NameCase {
  const char* text;
  int valid;
};

TEST(NameRules, NameCharacters) {
  // Digits and both letter ranges are sampled at their ends, where a range comparison would be off
  // by one.
  const std::string valid = "*+!#$%&'()-^_`{}~09AZaz";
  for (char c : valid) EXPECT_EQ(util::IsValidNameChar(c), 1) << c;
  const std::string invalid = "\",./:;<=>?@[\\]| ";
  for (char c : invalid) EXPECT_EQ(util::IsValidNameChar(c), 0) << c;
  // Numbers, because a NUL inside a literal would cut the string short. Where char is signed, 0x80
  // and above arrive as negative values and must still be refused.
  for (int c : {0x00, 0x09, 0x20, 0x7F, 0x80, 0xC4, 0xFF})
    EXPECT_EQ(util::IsValidNameChar(static_cast<char>(c)), 0) << c;
}

TEST(NameRules, FileNames) {
  // ABCDEFGH.ABC sits on both limits, eight characters and three; one more on either side fails. A
  // dot needs text before and after it, and only one is allowed. The star passes because it is a
  // valid name character.
  const NameCase cases[] = {
      {"README", 1},    {"README.TXT", 1}, {"A*.TXT", 1},          {"ABCDEFGH.ABC", 1},
      {"A.B", 1},       {"", 0},           {"TOOLONGNAME.TXT", 0}, {"ABCDEFGHI", 0},
      {"NAME.", 0},     {".EXT", 0},       {"A.B.C", 0},           {"READ ME.TXT", 0},
      {"NAME.TEXT", 0}, {"A:B", 0},        {"ABCDEFGHI.TX", 0},    {"A.B\xC4", 0},
  };
  for (const NameCase& c : cases) EXPECT_EQ(util::IsValidFileName(c.text), c.valid) << c.text;
}

TEST(NameRules, DirectoryPaths) {
  // One trailing backslash is accepted, an empty component is not. Components have at most eight
  // characters and no extension, so SUB.DIR fails here although a file could have that name.
  const NameCase cases[] = {
      {"C:", 1},
      {"C:\\", 1},
      {"C:\\TITLES\\BOOK", 1},
      {"C:\\TITLES\\", 1},
      {"C:\\ABCDEFGH", 1},
      {"c:\\lower", 1},
      {"CD", 0},
      {"C", 0},
      {"", 0},
      {"C:\\\\", 0},
      {"C:\\A\\\\B", 0},
      {"C:\\ABCDEFGHI", 0},
      {"C:\\SUB.DIR", 0},
      {"\\DIR", 0},
      {"C:\\A B", 0},
      {"C:\\A:B", 0},
      {"?:\\A", 0},
  };
  for (const NameCase& c : cases) EXPECT_EQ(util::IsValidDirPath(c.text), c.valid) << c.text;
}

TEST(NameRules, FilePaths) {
  // The backslash after the colon is required. The last component follows the file name rule and
  // those before it the directory rule.
  const NameCase cases[] = {
      {"C:\\README.TXT", 1},
      {"C:\\TITLES\\BOOK\\SETUP.INI", 1},
      {"A:\\SETUP.2", 1},
      {"C:README.TXT", 0},
      {"C:\\", 0},
      {"C:\\TITLES\\", 0},
      {"C:\\SUB.DIR\\A.TXT", 0},
      {"C:\\A\\TOOLONGNAME.TXT", 0},
      {"X", 0},
  };
  for (const NameCase& c : cases) EXPECT_EQ(util::IsValidFilePath(c.text), c.valid) << c.text;
}

TEST(PathText, JoinAndStrip) {
  EXPECT_EQ(util::JoinPath("C:\\DIST", "BOOK.CAT"), "C:\\DIST\\BOOK.CAT");
  EXPECT_EQ(util::JoinPath("C:\\", "BOOK.CAT"), "C:\\BOOK.CAT");
  EXPECT_EQ(util::JoinPath("A:", "BOOK.CAT"), "A:\\BOOK.CAT");
  // A root loses its backslash too; JoinPath puts it back, as the A: case above shows.
  EXPECT_EQ(util::StripTrailingBackslash("C:\\"), "C:");
  EXPECT_EQ(util::StripTrailingBackslash("C:\\TITLES\\"), "C:\\TITLES");
  EXPECT_EQ(util::StripTrailingBackslash("C:\\TITLES"), "C:\\TITLES");
  EXPECT_EQ(util::StripTrailingBackslash("C:\\A\\\\"), "C:\\A\\");  // one only
}

// Whether a relative name stays below its directory, and the name it folds to.
TEST(PathText, StaysInsideAndFolds) {
  // Climbing is judged at every step, not at the end: A\..\..\B goes down one, back up, then above
  // the start, so the B that follows cannot rescue it.
  const struct {
    const char* relative;
    bool inside;
    const char* folded;
  } cases[] = {
      {"A\\B.TXT", true, "A\\B.TXT"},
      {"A\\..\\B", true, "B"},
      {".\\A\\.\\B\\", true, "A\\B"},
      {"A/../B", true, "B"},
      {"", true, ""},
      {"A\\..", true, ""},
      {"..", false, ""},
      {"A\\..\\..\\B", false, ""},
      {"\\WINDOWS", false, ""},
      {"C:WIN.INI", false, ""},
      {"/etc", false, ""},
  };
  for (const auto& c : cases) {
    // The marker shows whether the helper wrote its output: for A\.. the expected fold is empty,
    // which an untouched empty string would also match.
    std::string folded = "unset";
    EXPECT_EQ(util::StaysInside(c.relative, &folded), c.inside) << c.relative;
    if (c.inside) {
      EXPECT_EQ(folded, c.folded) << c.relative;
    }
  }
}

TEST(Megabytes, TruncatesBothParts) {
  // A megabyte here is 1000 x 1024 = 1024000 bytes, so a hundredth is 10240. 1048576 gives 1.024
  // and prints 1.02. The largest value holds 419430 whole hundredths; multiplying it by 100 first
  // would overflow 32 bits.
  const struct {
    uint32_t bytes;
    const char* text;
  } cases[] = {
      {0, "0.00 MB"},       {10239, "0.00 MB"},   {10240, "0.01 MB"},
      {1023999, "0.99 MB"}, {1024000, "1.00 MB"}, {1536000, "1.50 MB"},
      {2048000, "2.00 MB"}, {1048576, "1.02 MB"}, {0xFFFFFFFFu, "4194.30 MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(util::FormatMegabytes(c.bytes), c.text) << c.bytes;
}

TEST(ReplaceAll, SubstitutesWithoutRescanning) {
  // Matches are taken left to right without overlap: aaaa holds aa at 0 and 2, giving aa, where a
  // second pass would leave a single a.
  const struct {
    const char* text;
    const char* token;
    const char* replacement;
    const char* result;
  } cases[] = {
      {"Tom & Jerry", "&", "&&", "Tom && Jerry"},
      {"&&", "&", "&&", "&&&&"},  // the doubled ampersands are not searched again
      {"line\r\nline\r\n", "\r\n", "\n", "line\nline\n"},
      {"C:\\BOOK\\$DATABASE$\\X.DB", "$DATABASE$", "DATA", "C:\\BOOK\\DATA\\X.DB"},
      {"aaaa", "aa", "a", "aa"},
      {"abcabc", "abc", "", ""},
      {"no token", "$", "xyz", "no token"},
      {"", "&", "&&", ""},
      {"$database$", "$DATABASE$", "X", "$database$"},  // case-sensitive
      {"%s%s", "%s", "%s%s", "%s%s%s%s"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(util::ReplaceAll(c.text, c.token, c.replacement), c.result) << c.text;
  // An empty token would match at every position, so the text comes back unchanged.
  EXPECT_EQ(util::ReplaceAll("text", "", "x"), "text");
}

TEST(CaseRules, AsciiLeavesOtherBytes) {
  EXPECT_EQ(text::UpperAscii("c:\\titles\\book\xE9"), "C:\\TITLES\\BOOK\xE9");
  EXPECT_EQ(text::LowerAscii("SETUP.INI\xC9"), "setup.ini\xC9");
  EXPECT_TRUE(text::EqualNoCase("Setup.Ini", "SETUP.INI"));
  EXPECT_FALSE(text::EqualNoCase("SETUP.INI", "SETUP.IN"));
  EXPECT_FALSE(text::EqualNoCase("\xE9", "\xC9"));  // accented letters are not ASCII
  EXPECT_FALSE(text::EqualNoCase("[", "{"));        // 0x5B and 0x7B differ by 32 too
}

// The literals are split after \xE9 because a hex escape takes in every hex digit that follows,
// and the e of "es" is one.
TEST(CaseRules, AnsiMapsAccentedLetters) {
  // Lower-case block 0xE0-0xFE (without the division sign), and the letters among the
  // punctuation: s caron, oe, z caron, y diaeresis.
  EXPECT_EQ(win::AnsiUpper("donn\xE9"
                           "es\xE0\xFE\x9A\x9C\x9E\xFF"),
            "DONN\xC9"
            "ES\xC0\xDE\x8A\x8C\x8E\x9F");
  // No single offset covers these pairs: E9 and C9 differ by 32, 9A and 8A by 16, FF and 9F by 96.
  EXPECT_EQ(win::AnsiLower("DONN\xC9"
                           "ES\xC0\xDE\x8A\x8C\x8E\x9F"),
            "donn\xE9"
            "es\xE0\xFE\x9A\x9C\x9E\xFF");
  // Signs and letters without a partner stay: multiplication and division signs, sharp s, micro.
  EXPECT_EQ(win::AnsiUpper("\xF7\xDF\xB5"), "\xF7\xDF\xB5");
  // 0xD7 lies inside the capital block, and adding 32 would turn it into the division sign.
  EXPECT_EQ(win::AnsiLower("\xD7\xDF"), "\xD7\xDF");
}

}  // namespace
