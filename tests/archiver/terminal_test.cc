// lhpack for a person at the terminal: the output path that x makes, the note on an output
// path that names a member, and the percentage of a large member.
#include <gtest/gtest.h>

#include "archive_facts.h"
#include "codec/archive.h"
#include "e2e_support.h"
#include "fakes.h"

namespace lh::test {
namespace {

namespace fs = std::filesystem;

// The prompt at the end of its (empty) input.
const std::string kNotAsked = "New filename: \n";

TEST(LhpackTerminal, ExtractionMakesAMissingOutputPath) {
  struct Row {
    const char* why;
    std::vector<std::string> args;
    std::string err;
    int status;
    std::vector<std::string> made;  // folders that exist afterwards
  };
  const Row rows[] = {
      {"folders below folders", {"x", "ARC.LZH", "NEW/DEEP"}, "", 0, {"NEW/DEEP"}},
      {"backslashes", {"x", "ARC.LZH", "NEW\\DEEP"}, "", 0, {"NEW/DEEP"}},
      {"a trailing separator", {"x", "ARC.LZH", "NEW/"}, "", 0, {"NEW"}},
      {"nothing selected makes nothing",
       {"x", "ARC.LZH", "NEW", "NONE"},
       "lhpack: 'NONE' matched no member\n",
       0,
       {}},
      {"p makes nothing", {"p", "ARC.LZH", "NEW", "DOC.TXT"}, "", 0, {}},
      {"a file in the way",
       {"x", "ARC.LZH", "FILE/SUB"},
       "lhpack: can't create the output path 'FILE/SUB'\nCan't open DOC.TXT\n" + kNotAsked,
       1,
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    ScratchDir dir;
    dir.write("ARC.LZH", archiveOf({storedMember("DOC.TXT", bytesOf("doc"))}));
    dir.write("FILE", "");
    Outcome o = dir.run(row.args);
    EXPECT_EQ(o.status, row.status);
    EXPECT_EQ(o.err, row.err);
    for (const std::string& folder : row.made) EXPECT_EQ(dir.read(folder + "/DOC.TXT"), "doc");
    if (row.made.empty()) {
      EXPECT_EQ(dir.entries(), (std::vector<std::string>{"ARC.LZH", "FILE"}));
    }
  }
  // A missing archive is fatal before any folder is made.
  ScratchDir dir;
  Outcome o = dir.run({"x", "NONE.LZH", "NEW"});
  EXPECT_EQ(o.status, 1);
  EXPECT_FALSE(dir.exists("NEW"));
}

TEST(LhpackTerminal, AnOutputPathThatNamesAMemberIsPointedOut) {
  struct Row {
    std::vector<std::string> args;
    bool noted;
  };
  const Row rows[] = {
      {{"d", "ARC.LZH", "B.TXT"}, true},
      {{"p", "ARC.LZH", "B.TXT"}, true},
      {{"l", "ARC.LZH", "B.TXT"}, true},
      {{"r", "ARC.LZH", "B.TXT"}, true},
      {{"l", "ARC.LZH", "*.TXT"}, true},   // a pattern that matches names members too
      {{"d", "ARC.LZH", "b.txt"}, false},  // nor does another case
      {{"d", "ARC.LZH", "OUT"}, false},
      {{"d", "ARC.LZH", "B.TXT", "A.TXT"}, false},  // names follow it
      {{"a", "ARC.LZH", "B.TXT"}, false},           // the name to add
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args[2]);
    ScratchDir dir;
    dir.write("ARC.LZH", archiveOf({storedMember("A.TXT", bytesOf("a")),
                                    storedMember("B.TXT", bytesOf("b"))}));
    dir.write("B.TXT", "new b");
    const std::string before = dir.read("ARC.LZH");
    Outcome o = dir.run(row.args);
    const std::string note =
        "lhpack: '" + row.args[2] + "' is taken as the output path; name members after it\n";
    EXPECT_EQ(o.err.ends_with(note), row.noted) << o.err;
    if (row.args[0] == "d") {
      EXPECT_EQ(o.status, 0);
      if (row.args.size() == 3) {
        EXPECT_EQ(dir.read("ARC.LZH"), before);
      }
    }
  }
  // The behaviour stays: l lists, p prints and r replaces every member, after which the
  // note comes last.
  ScratchDir dir;
  dir.write("ARC.LZH",
            archiveOf({storedMember("A.TXT", bytesOf("a")), storedMember("B.TXT", bytesOf("b"))}));
  Outcome print = dir.run({"p", "ARC.LZH", "B.TXT"});
  EXPECT_EQ(print.out, "ab");
  EXPECT_EQ(print.err, "lhpack: 'B.TXT' is taken as the output path; name members after it\n");
  Outcome list = dir.run({"l", "ARC.LZH", "B.TXT"});
  EXPECT_EQ(namesOf(dir.read("ARC.LZH")).size(), 2u);
  EXPECT_NE(list.out.find("\nA.TXT "), std::string::npos);
  EXPECT_NE(list.out.find("\nB.TXT "), std::string::npos);
}

// A text of `size` bytes that compresses, but not to nothing.
std::string largeText(size_t size) {
  std::string text;
  uint32_t x = 7;
  while (text.size() < size) {
    text += "row " + std::to_string(text.size() % 997) + " value ";
    for (int i = 0; i < 12; ++i)
      text += static_cast<char>('a' + ((x = x * 1103515245 + 12345) >> 27));
    text += '\n';
  }
  text.resize(size);
  return text;
}

TEST(LhpackTerminal, ALargeMemberShowsItsPercentageOnATerminalOnly) {
  ScratchDir dir;
  dir.write("BIG.TXT", largeText(6 << 20));
  dir.write("SMALL.TXT", "small");
  int status = -1;
  const std::string seen = onTerminal(dir, {"a", "T.LZH", "SMALL.TXT", "BIG.TXT"}, "", &status);
  EXPECT_EQ(status, 0);
  // The terminal was sent percentages, the first low, the last at the end...
  EXPECT_NE(seen.find("  0% done"), std::string::npos) << seen.substr(0, 300);
  EXPECT_NE(seen.find("100% done"), std::string::npos);
  EXPECT_EQ(seen.find("Adding SMALL.TXT  0%"), std::string::npos);  // small: none
  // ... and shows the lines it shows without them.
  Outcome piped = dir.run({"a", "P.LZH", "SMALL.TXT", "BIG.TXT"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out.find('%'), piped.out.find("%\n"));  // nothing but the ratio
  EXPECT_EQ(rendered(seen), piped.out);
  EXPECT_TRUE(dir.read("T.LZH") == dir.read("P.LZH"));

  // r too; with standard output elsewhere, on a line of its own that is cleared.
  dir.write("BIG.TXT", largeText(5 << 20));
  const std::string replaced =
      onTerminal(dir, {"r", "T.LZH", ".", "BIG.TXT"}, "", &status, (dir / "OUT").string());
  EXPECT_EQ(status, 0);
  EXPECT_NE(replaced.find("\rReplacing BIG.TXT   0% done"), std::string::npos)
      << replaced.substr(0, 200);
  EXPECT_EQ(rendered(replaced), "");
  EXPECT_TRUE(dir.read("OUT").starts_with("Replacing BIG.TXT "));
}

}  // namespace
}  // namespace lh::test
