/*
 * Checks two name helpers with tables of cases: matchName decides whether a name fits a wildcard
 * pattern, and escapeName makes a name fit to show by turning control bytes and malformed UTF-8
 * into visible hex escapes.
 */
#include <gtest/gtest.h>

#include "archiver/names.h"

namespace lh::archiver {
namespace {

TEST(MatchName, WildcardsWithoutBacktracking) {
  struct Row {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Row rows[] = {
      {"AXBYB", "A*B", false},  // '*' stops at the first B
      {"AXB", "A*B", true},
      {"AB", "A*B", true},
      {"A.TXT", "*.TXT", true},
      {"A.B.TXT", "*.TXT", false},
      {"README.TXT", "readme.txt", false},  // case-sensitive
      {"README.TXT", "README.TXT", true},
      {"ANY.THING", "*", true},
      {"", "*", true},
      {"NODOT", "*.*", false},
      {"A.B", "*.*", true},
      {"ABC", "A?C", true},
      {"AC", "A?C", false},
      {"AB", "A??", false},
      {"ABCD", "ABC", false},
      {"ABC", "ABCD", false},
      {"X1.TXT", "X?.*", true},
      {"A*", "A*", true},
  };
  for (const Row& row : rows)
    EXPECT_EQ(matchName(row.name, row.pattern), row.matches) << row.name << " ~ " << row.pattern;
}

TEST(EscapeName, ControlBytesAndBrokenUtf8AreEscapedPrintableTextIsKept) {
  struct Row {
    std::string name;
    std::string shown;
  };
  // The name with a NUL is built with its length, since a plain literal would end at the A. Valid
  // multi-byte characters stay whole, but a broken sequence is escaped byte by byte: the three
  // bytes of the surrogate give three escapes.
  const Row rows[] = {
      {"README.TXT", "README.TXT"},
      {"DIR\\A B~.TXT", "DIR\\A B~.TXT"},
      {"\x1b[2J", "\\x1b[2J"},
      {std::string("A\0B", 3), "A\\x00B"},
      {"\t\n\r\x7f", "\\x09\\x0a\\x0d\\x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x80"},
      {"\xc2\x9bK", "\\xc2\\x9bK"},                  // C1 CSI (erase line) written in UTF-8
      {"\x9bK", "\\x9bK"},                           // the one-byte CSI
      {"\x82MIGO.TXT", "\\x82MIGO.TXT"},             // a DOS code page byte
      {"\xc3", "\\xc3"},                             // cut short
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // beyond U+10FFFF
  };
  for (const Row& row : rows) EXPECT_EQ(escapeName(row.name), row.shown) << row.shown;
}

}  // namespace
}  // namespace lh::archiver
