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

}  // namespace
}  // namespace lh::archiver
