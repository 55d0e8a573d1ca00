// lhpack end to end: the built program on real files in a scratch folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <regex>

#include "archive_facts.h"
#include "codec/archive.h"
#include "e2e_support.h"
#include "fakes.h"

namespace lh::test {
namespace {

// Compared whole with standard error, so any change of wording or spacing in the program has to be
// made here too. Its leading line feed puts a blank line after an unknown-command message.
const std::string kUsage =
    "\nUsage: lhpack command archive output-Path [file ...]\nCommands:\n"
    "   a: Add files to archive (replace if present)\n   x: Extract files from archive\n"
    "   r: Replace files in archive\n   d: Delete files from archive\n"
    "   p: Print files on standard output\n   l: List contents of archive\n"
    "If no files are named, all files in archive are processed,\n"
    "   except for commands 'a' and 'd'.\n\n";

// Each listing starts with this line; the column widths used by the rows in ListingFormat line up
// with it.
const std::string kHeading = "Filename         Original Compressed Ratio CRC Method\n";

// The line "Adding NAME  r.r%" for the member as it ended up in the archive.
std::string addedLine(const char* verb, const std::string& name, uint32_t packed,
                      uint32_t unpacked) {
  // The value is in tenths of a percent, split by hand to avoid floating point: 437 prints as
  // 43.7%. Callers pass the sizes read back from the archive, so the test does not depend on how
  // well the coder packs.
  unsigned r = perMille(packed, unpacked);
  char line[300];
  std::snprintf(line, sizeof line, "%s %s  %u.%u%%\n", verb, name.c_str(), r / 10, r % 10);
  return line;
}

// Both kinds of bad command line end with status 1 and the usage text on standard error. The
// archive is a single zero byte, an end mark with no members, so no row can fail merely because
// the file is missing.
TEST(Lhpack, BadCommandLinesGiveTheUsageText) {
  ScratchDir dir;
  dir.write("ARC.LZH", std::vector<uint8_t>{0});
  struct Row {
    std::vector<std::string> args;
    std::string before;  // what comes before the usage text
  };
  // The command is judged before the number of arguments: "q" alone is reported as unknown, while
  // "x" alone gets just the usage text. 'D' is not reported as unknown either; that row fails
  // because delete needs names. "--version" counts as the version request when it stands alone,
  // and is an unknown command once an archive follows it.
  const Row rows[] = {
      {{}, ""},
      {{"x"}, ""},
      {{"a", "ARC.LZH"}, ""},
      {{"D", "ARC.LZH"}, ""},
      {{"--help"}, ""},
      {{"xx", "ARC.LZH"}, "lhpack: unknown command 'xx'\n"},
      {{"z", "ARC.LZH"}, "lhpack: unknown command 'z'\n"},
      {{"q"}, "lhpack: unknown command 'q'\n"},
      {{"", "A"}, "lhpack: unknown command ''\n"},
      {{"--version", "ARC.LZH"}, "lhpack: unknown command '--version'\n"},
  };
  for (const Row& row : rows) {
    Outcome o = dir.run(row.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, row.before + kUsage);
    EXPECT_EQ(o.out, "");
  }
}

TEST(Lhpack, VersionOnStandardOutput) {
  ScratchDir dir;
  Outcome o = dir.run({"--version"});
  EXPECT_EQ(o.status, 0);
  // regex_match has to cover the whole output, so the three numbers must be followed by one line
  // feed and nothing else.
  EXPECT_TRUE(std::regex_match(o.out, std::regex("lhpack [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << o.out;
  EXPECT_EQ(o.err, "");
}

TEST(Lhpack, FatalConditionsOfTheCommandLine) {
  ScratchDir dir;
  dir.write("A.TXT", "a");
  // A.TXT exists and could be added, but one name with a wildcard rejects the whole run before an
  // archive is made.
  Outcome wild = dir.run({"a", "NEW.LZH", "A.TXT", "*.TXT"});
  EXPECT_EQ(wild.status, 1);
  EXPECT_EQ(wild.err, "\nFilenames may not contain '*' and '?'\n");
  EXPECT_FALSE(dir.exists("NEW.LZH"));

  Outcome missing = dir.run({"x", "MISSING.LZH", "OUT"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "\nCan't open archive 'MISSING.LZH'\n");
  // OUT is not in the list: the archive is opened before the output folder is created, so a
  // mistyped archive name leaves nothing behind.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"A.TXT"});
}

TEST(Lhpack, AddListExtractRoundTrip) {
  ScratchDir dir;
  std::string text;
  // Only 37 different lines occur among the 400, so this text is sure to shrink and must be stored
  // as -lh5-.
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i % 37) + " of the text\n";
  std::string noise;
  uint32_t x = 12345;
  // A fixed linear congruential generator gives the same noise on each run. Unsigned arithmetic
  // wraps at 32 bits, and the top byte is taken because the low bits of such a generator repeat
  // after short periods.
  for (int i = 0; i < 3000; ++i) noise += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  dir.write("TEXT.TXT", text);
  dir.write("NOISE.BIN", noise);
  dir.write("EMPTY", "");

  // TEXT.TXT is named twice to check that a repeated name yields one member, in the place of its
  // first mention.
  Outcome add = dir.run({"a", "ARC.LZH", "TEXT.TXT", "NOISE.BIN", "EMPTY", "TEXT.TXT"});
  ASSERT_EQ(add.status, 0) << add.err;
  EXPECT_EQ(add.err, "");
  std::vector<MemberFacts> members = membersOf(dir.read("ARC.LZH"));
  ASSERT_EQ(members.size(), 3u);  // the repeated name is added once
  EXPECT_EQ(members[0].method, "-lh5-");
  // Compression must have gained something here, whereas the noise below keeps its full 3000
  // bytes: the coder falls back to storing when packing does not help.
  EXPECT_LT(members[0].packed, members[0].unpacked);
  EXPECT_EQ(members[1].method, "-lh0-");  // incompressible: stored
  EXPECT_EQ(members[1].packed, 3000u);
  EXPECT_EQ(members[2].method, "-lh0-");  // empty: stored
  EXPECT_EQ(members[2].packed, 0u);
  std::string expected;
  for (const MemberFacts& m : members)
    expected += addedLine("Adding", m.name, m.packed, m.unpacked);
  // The progress lines are built from the finished archive, so a ratio printed before the fallback
  // to storing would show up as a difference.
  EXPECT_EQ(add.out, expected);
  // The archive closes with a zero byte, where the next member's header size would otherwise
  // stand.
  EXPECT_EQ(dir.read("ARC.LZH").back(), '\0');

  std::filesystem::create_directory(dir / "OUT");
  Outcome extract = dir.run({"x", "ARC.LZH", "OUT"});
  ASSERT_EQ(extract.status, 0) << extract.err;
  EXPECT_EQ(extract.out, "");
  EXPECT_EQ(dir.read("OUT/TEXT.TXT"), text);
  EXPECT_EQ(dir.read("OUT/NOISE.BIN"), noise);
  EXPECT_EQ(dir.read("OUT/EMPTY"), "");
  // The extracted file carries the member's date and time (two-second steps).
  auto stamp = [&](const std::string& name) {
    struct stat st {};
    stat((dir / name).c_str(), &st);
    // Halving drops the odd second that the archive cannot hold: 1000001 is stored as 1000000, and
    // both halve to 500000.
    return st.st_mtime / 2;
  };
  EXPECT_EQ(stamp("OUT/TEXT.TXT"), stamp("TEXT.TXT"));

  Outcome print = dir.run({"p", "ARC.LZH", "OUT", "TEXT.TXT"});
  EXPECT_EQ(print.status, 0);
  // With p the third argument still fills the output path's place, although OUT plays no part in
  // printing; the member names start after it.
  EXPECT_EQ(print.out, text);
}

TEST(Lhpack, ListingFormat) {
  ScratchDir dir;
  MemberSpec shortName = storedMember("DOC.TXT", bytesOf("hello"));
  // The last column prints time and date as one signed 32-bit number, time in the upper half:
  // 0x6C40 and 0x5A21 make 0x6C405A21, or 1816156705. The members get fixed stamps so that the
  // expected rows can be written out.
  shortName.date = 0x5A21;
  shortName.time = 0x6C40;
  // One character more than the name column allows: the name gets a line of its own and the sizes
  // follow on the next, still under their headings. The 14-character name further down is the
  // longest that shares its line.
  MemberSpec longName = storedMember("A-NAME-OF-15CHR", bytesOf("0123456789"));
  longName.method = "-lh5-";
  longName.data.resize(4);  // listing does not unpack; a packed size of 4 of 10
  longName.date = 0x0021;
  longName.time = 0x8000;  // high bit set: the date/time number is negative
  MemberSpec exactly14 = storedMember("FOURTEEN.CHARS", {});
  exactly14.date = 33;
  exactly14.time = 0;
  dir.write("ARC.LZH", archiveOf({shortName, longName, exactly14}));
  Outcome o = dir.run({"l", "ARC.LZH"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  char rows[600];
  // The rows are compared to the last space. A ratio is packed over original, so 4 of 10 gives
  // 0.400, and an empty member shows 0.000 instead of dividing by zero. The cast through int32_t
  // turns 0x80000021 into -2147483615 even where long has 64 bits.
  std::snprintf(rows, sizeof rows,
                "DOC.TXT                 5          5 1.000 %04X -lh0- %li\n"
                "A-NAME-OF-15CHR\n                       10          4 0.400 %04X -lh5- %li\n"
                "FOURTEEN.CHARS          0          0 0.000 0000 -lh0- 33\n",
                shortName.crc, static_cast<long>(0x6C405A21), longName.crc,
                static_cast<long>(static_cast<int32_t>(0x80000021u)));
  EXPECT_EQ(o.out, kHeading + rows);

  // Nothing at all when no member is listed.
  Outcome none = dir.run({"l", "ARC.LZH", "OUT", "NOSUCH"});
  EXPECT_EQ(none.status, 0);
  // The heading is held back as well until a first member is to be listed.
  EXPECT_EQ(none.out, "");
}

TEST(Lhpack, PatternsSelectMembers) {
  ScratchDir dir;
  std::vector<MemberSpec> members;
  for (const char* name : {"AXBYB", "AB", "A.TXT", "A.B.TXT", "README.TXT"})
    members.push_back(storedMember(name, bytesOf(name)));
  dir.write("ARC.LZH", archiveOf(members));
  struct Row {
    std::vector<std::string> patterns;
    std::vector<std::string> listed;
  };
  // A star runs to the first occurrence of the character after it and does not try again further
  // on. So "A*B" takes X, stops at the first B of AXBYB and fails on the rest, and "*.TXT" stops
  // at the first dot of A.B.TXT and meets B instead of T. A star at the end takes all that
  // remains. Case counts, which is why "readme.txt" finds nothing.
  const Row rows[] = {
      {{"A*B"}, {"AB"}},
      {{"*.TXT"}, {"A.TXT", "README.TXT"}},
      {{"readme.txt"}, {}},
      {{"*"}, {"AXBYB", "AB", "A.TXT", "A.B.TXT", "README.TXT"}},
      {{"*.*"}, {"A.TXT", "A.B.TXT", "README.TXT"}},
      {{"AB", "A.TXT"}, {"AB", "A.TXT"}},
      {{}, {"AXBYB", "AB", "A.TXT", "A.B.TXT", "README.TXT"}},  // an output path, no names
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = {"l", "ARC.LZH", "OUT"};
    args.insert(args.end(), row.patterns.begin(), row.patterns.end());
    Outcome o = dir.run(args);
    std::vector<std::string> listed;
    // Starts after the heading and cuts each line at its first space. The member names are short
    // on purpose: one over 14 characters would put its sizes on a second line and upset this
    // parsing. With empty output find gives npos, npos + 1 wraps to 0, and the loop ends at once
    // with an empty list.
    for (size_t at = o.out.find('\n') + 1; at < o.out.size(); at = o.out.find('\n', at) + 1)
      listed.push_back(o.out.substr(at, o.out.find(' ', at) - at));
    EXPECT_EQ(listed, row.listed) << (row.patterns.empty() ? "" : row.patterns[0]);
  }
}

// Two members share the name A to make the stopping rule visible: if the run went on after its one
// match, the later A would overwrite the first.
TEST(Lhpack, ExtractWithNamesStopsAfterAsManyAsNamed) {
  ScratchDir dir;
  dir.write("ARC.LZH",
            archiveOf({storedMember("A", bytesOf("first")), storedMember("B", bytesOf("b")),
                       storedMember("A", bytesOf("second"))}));
  std::filesystem::create_directory(dir / "OUT");
  Outcome o = dir.run({"x", "ARC.LZH", "OUT", "A"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(dir.read("OUT/A"), "first");
  EXPECT_FALSE(dir.exists("OUT/B"));
  // Without names every member is extracted, the later A last.
  EXPECT_EQ(dir.run({"x", "ARC.LZH", "OUT"}).status, 0);
  // The second run also writes over the OUT/A left by the first, without asking.
  EXPECT_EQ(dir.read("OUT/A"), "second");
}

TEST(Lhpack, NamesThatMatchedNothingAreReported) {
  ScratchDir dir;
  dir.write("ARC.LZH",
            archiveOf({storedMember("A.TXT", bytesOf("a")), storedMember("B.TXT", bytesOf("b"))}));
  // Kept because d and r rewrite the archive; each command has to start from the same two members.
  const std::string original = dir.read("ARC.LZH");
  dir.write("A.TXT", "new a");
  // The exit status stays 0: only what was named and found but not done makes it 1.
  for (const char* command : {"x", "p", "l", "d", "r"}) {
    SCOPED_TRACE(command);
    // A.TXT stands between two names that match nothing, so each command has real work to do, and
    // the two reports must come in the order of the command line. The pattern is quoted back as
    // typed.
    Outcome o = dir.run({command, "ARC.LZH", "OUT", "nosuch.txt", "A.TXT", "*.BIN"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err,
              "lhpack: 'nosuch.txt' matched no member\n"
              "lhpack: '*.BIN' matched no member\n");
    dir.write("ARC.LZH", original);
  }
  // Everything matched: nothing said.
  Outcome all = dir.run({"l", "ARC.LZH", "OUT", "A.TXT", "*.TXT"});
  EXPECT_EQ(all.err, "");
}

TEST(Lhpack, DeleteReplaceAndReAdd) {
  ScratchDir dir;
  dir.write("ARC.LZH",
            archiveOf({storedMember("ONE", bytesOf("1")), storedMember("TWO", bytesOf("2")),
                       storedMember("THREE", bytesOf("3"))}));
  const std::string original = dir.read("ARC.LZH");

  // Names that match nothing, and d with only an output path: byte for byte unchanged.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"d", "ARC.LZH", "OUT", "NONE", "T?"},
        std::vector<std::string>{"d", "ARC.LZH", "OUT"}}) {
    // "T?" asks for exactly two characters, so neither TWO nor THREE fits. The second argument
    // list gives d nothing but an output path, which must not be read as a wish to delete
    // everything.
    Outcome o = dir.run(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(dir.read("ARC.LZH"), original);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"ARC.LZH"});  // no temporary left
  }

  EXPECT_EQ(dir.run({"d", "ARC.LZH", "OUT", "TWO"}).status, 0);
  // The members that stay keep their order after a deletion.
  std::vector<MemberFacts> after = membersOf(dir.read("ARC.LZH"));
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].name, "ONE");
  EXPECT_EQ(after[1].name, "THREE");

  // r replaces in place; a name with no file keeps its old member, and the run says so.
  dir.write("THREE", std::string(500, '3'));
  // The names are given in the opposite order to the members, yet the archive keeps its own order.
  // ONE has no file at this point, since the test has put only THREE on disk.
  Outcome replace = dir.run({"r", "ARC.LZH", "OUT", "THREE", "ONE"});
  EXPECT_EQ(replace.status, 1);
  EXPECT_EQ(replace.err, "Can't open ONE\n");
  after = membersOf(dir.read("ARC.LZH"));
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].name, "ONE");
  // Still the original one-byte member: a file that cannot be opened must not cost the archive its
  // old copy.
  EXPECT_EQ(after[0].unpacked, 1u);
  EXPECT_EQ(after[1].name, "THREE");
  EXPECT_EQ(after[1].unpacked, 500u);
  EXPECT_EQ(replace.out, addedLine("Replacing", "THREE", after[1].packed, 500));

  // a puts the new version first and drops the old one.
  dir.write("ONE", "one again");
  EXPECT_EQ(dir.run({"a", "ARC.LZH", "ONE"}).status, 0);
  // ONE was in the archive already, so a count of two shows that the old version went when the new
  // one was put in front. "one again" is 9 bytes long.
  after = membersOf(dir.read("ARC.LZH"));
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].name, "ONE");
  EXPECT_EQ(after[0].unpacked, 9u);
  EXPECT_EQ(after[1].name, "THREE");
}

TEST(Lhpack, NewFilenamePromptForAnUncreatableOutput) {
  ScratchDir dir;
  dir.write("ARC.LZH", archiveOf({storedMember("DOC.TXT", bytesOf("doc")),
                                  storedMember("README", bytesOf("readme"))}));
  std::filesystem::create_directories(dir / "OUT" / "DOC.TXT");  // a folder in the way
  // At a terminal the answer is the new name; an empty one skips the member.
  int status = -1;
  // The answer is a name within the output folder, not within the current one: NEW.TXT ends up as
  // OUT/NEW.TXT. README follows without a prompt, as nothing blocks it.
  std::string seen = onTerminal(dir, {"x", "ARC.LZH", "OUT"}, "NEW.TXT\n", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, "Can't open DOC.TXT\nNew filename: ");
  EXPECT_EQ(dir.read("OUT/NEW.TXT"), "doc");
  EXPECT_EQ(dir.read("OUT/README"), "readme");
  // Naming DOC.TXT limits the run to the one member in trouble, so status 1 can come from nothing
  // else.
  seen = onTerminal(dir, {"x", "ARC.LZH", "OUT", "DOC.TXT"}, "\n", &status);
  EXPECT_EQ(status, 1);  // the member was not extracted
  EXPECT_EQ(seen, "Can't open DOC.TXT\nNew filename: ");

  // A piped answer is taken as a typed one; the end of input or an empty line skips the
  // member (the others extracted) and makes the exit status 1.
  struct Row {
    std::string input;
    int status;
    std::string err;
  };
  // At the end of input the program supplies the line feed that nobody typed, which is why that
  // row's text ends differently. In the last row the empty line is already the answer; PIPED.TXT
  // after it is not used, because there is no second prompt.
  const Row rows[] = {
      {"PIPED.TXT\n", 0, "Can't open DOC.TXT\nNew filename: "},
      {"PIPED.TXT", 0, "Can't open DOC.TXT\nNew filename: "},  // no line feed at the end
      {"", 1, "Can't open DOC.TXT\nNew filename: \n"},
      {"\nPIPED.TXT\n", 1, "Can't open DOC.TXT\nNew filename: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    // Clears what the previous row or the terminal run left, so that the files found afterwards
    // are the work of this row. Removing a file that is not there is no error.
    std::filesystem::remove(dir / "OUT/README");
    std::filesystem::remove(dir / "OUT/PIPED.TXT");
    Outcome piped = dir.run({"x", "ARC.LZH", "OUT"}, row.input);
    EXPECT_EQ(piped.status, row.status);
    EXPECT_EQ(piped.err, row.err);
    EXPECT_EQ(dir.exists("OUT/PIPED.TXT"), row.status == 0);
    EXPECT_EQ(dir.read("OUT/README"), "readme");
  }
}

TEST(Lhpack, ExtractionMakesTheMembersFolders) {
  ScratchDir dir;
  // The members cover a nested folder, a backslash as separator, a plain file where a folder is
  // needed, a link where a folder is needed, and a member at the top. TOP.TXT comes last to show
  // that extraction goes on after the refusals.
  dir.write(
      "ARC.LZH",
      archiveOf({storedMember("SUB/DEEP/A.TXT", bytesOf("a")),
                 storedMember("SUB\\B.TXT", bytesOf("b")), storedMember("FILE/C.TXT", bytesOf("c")),
                 storedMember("FILE/MORE/E.TXT", bytesOf("e")),
                 storedMember("LINK/D.TXT", bytesOf("d")), storedMember("TOP.TXT", bytesOf("t"))}));
  std::filesystem::create_directories(dir / "OUT");
  dir.write("OUT/FILE", "in the way");
  std::filesystem::create_directory(dir / "ELSEWHERE");
  // A relative link target is resolved from the link's own folder, so "../ELSEWHERE" in OUT leads
  // to the ELSEWHERE made just above.
  std::filesystem::create_directory_symlink("../ELSEWHERE", dir / "OUT/LINK");
  Outcome o = dir.run({"x", "ARC.LZH", "OUT"});
  EXPECT_EQ(o.status, 1);
  // Each refusal said once, with its reason, a folder's for its first member only; no
  // prompt for a folder.
  EXPECT_EQ(o.err,
            "Skipping FILE/C.TXT: can't create the folder 'FILE': Not a directory\n"
            "Skipping LINK/D.TXT: the path passes through a symbolic link\n");
  EXPECT_EQ(dir.read("OUT/SUB/DEEP/A.TXT"), "a");
  EXPECT_EQ(dir.read("OUT/SUB/B.TXT"), "b");
  EXPECT_EQ(dir.read("OUT/TOP.TXT"), "t");
  EXPECT_EQ(dir.read("OUT/FILE"), "in the way");
  // The contents of the linked folder are the real proof: the message alone would not show that
  // D.TXT stayed out of it.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "ELSEWHERE"));
}

TEST(Lhpack, DamagedMembersEndWithStatusOne) {
  ScratchDir dir;
  MemberSpec bad = storedMember("BAD.TXT", bytesOf("content"));
  // Flipping any bits of the stored CRC is enough, as the data itself stays intact and can be
  // compared below.
  bad.crc ^= 0x0101;
  MemberSpec unknown = storedMember("NEW.BIN", bytesOf("?"));
  unknown.method = "-lh6-";
  dir.write("ARC.LZH", archiveOf({bad, unknown, storedMember("GOOD", bytesOf("g"))}));
  std::filesystem::create_directory(dir / "OUT");
  Outcome o = dir.run({"x", "ARC.LZH", "OUT"});
  EXPECT_EQ(o.status, 1);
  // The first line belongs to BAD.TXT, the other two to NEW.BIN: 54 is the character code of the
  // '6' in -lh6-. Neither failure stops the run, so GOOD is still extracted.
  EXPECT_EQ(o.err, "CRC error\nUnknown method: 54\nCRC error\n");
  EXPECT_EQ(dir.read("OUT/BAD.TXT"), "content");  // kept
  EXPECT_EQ(dir.read("OUT/GOOD"), "g");
  Outcome print = dir.run({"p", "ARC.LZH", "OUT", "BAD.TXT"});
  EXPECT_EQ(print.status, 1);
  EXPECT_EQ(print.out, "content");

  // A damaged header is fatal.
  std::string bytes = dir.read("ARC.LZH");
  // Byte 1 of the header holds its checksum. With one added it no longer agrees with the header's
  // bytes, and since a reader could not find the next member reliably, the whole run ends, even
  // for a listing.
  bytes[1] = static_cast<char>(bytes[1] + 1);
  dir.write("ARC.LZH", bytes);
  Outcome fatal = dir.run({"l", "ARC.LZH"});
  EXPECT_EQ(fatal.status, 1);
  EXPECT_EQ(fatal.err, "\nHeader sum error\n");
}

TEST(Lhpack, UnsafeNamesAndUnstorableFilesAreRefused) {
  ScratchDir dir;
  dir.write("ARC.LZH", archiveOf({storedMember("../ESCAPE.TXT", bytesOf("x")),
                                  storedMember("/tmp/ABSOLUTE.TXT", bytesOf("x")),
                                  storedMember("SAFE.TXT", bytesOf("s"))}));
  std::filesystem::create_directory(dir / "OUT");
  Outcome o = dir.run({"x", "ARC.LZH", "OUT"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "Skipping ../ESCAPE.TXT: the name leads outside the output directory\n"
            "Skipping /tmp/ABSOLUTE.TXT: the name leads outside the output directory\n");
  // The member would have landed beside OUT, in the scratch folder itself, had its ".." been
  // followed.
  EXPECT_FALSE(dir.exists("ESCAPE.TXT"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/ABSOLUTE.TXT"));
  EXPECT_EQ(dir.read("OUT/SAFE.TXT"), "s");

  std::filesystem::create_directory(dir / "FOLDER");
  // One byte over the limit of 230, yet short enough for the file system to hold, so the refusal
  // comes from the archiver.
  std::string longName(231, 'n');
  dir.write(longName, "long");
  {
    std::FILE* big = std::fopen((dir / "BIG").c_str(), "w");
    // 2^32 is one more than the largest size a 32-bit field can hold, 4294967295.
    ASSERT_EQ(ftruncate(fileno(big), off_t{1} << 32), 0);  // sparse, 4 GiB
    std::fclose(big);
  }
  dir.write("OK", "fine");
  // The empty FOLDER adds no member and draws no message. The two refusals alone make the status
  // 1, and OK is stored all the same.
  Outcome add = dir.run({"a", "NEW.LZH", "FOLDER", longName, "BIG", "OK"});
  EXPECT_EQ(add.status, 1);
  EXPECT_EQ(add.err, "Can't add " + longName +
                         ": the name is longer than 230 bytes\n"
                         "Can't add BIG: files of 4 GiB or more cannot be stored\n");
  std::vector<MemberFacts> members = membersOf(dir.read("NEW.LZH"));
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].name, "OK");
}

TEST(Lhpack, AStoresNamesThatXExtracts) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "T/SRC");
  std::filesystem::create_directories(dir / "W");
  dir.write("T/SRC/TOP.TXT", "top");
  dir.write("T/ABS.TXT", "abs");
  dir.write("PLAIN.TXT", "plain");
  // A folder really called "C:" makes the DOS-style name in the second row lead to an existing
  // file once its backslash is read as a separator.
  std::filesystem::create_directories(dir / "W/C:");
  dir.write("W/C:/D.TXT", "d");
  const std::string absolute = (dir / "T/ABS.TXT").string();
  struct Row {
    std::vector<std::string> names;
    std::vector<std::string> stored;
    std::string err;
    int status;
  };
  // The files behind the ".." names exist, so these are refused for the name and not for a failed
  // open. In the first row the absolute path is given with one and with three leading slashes;
  // both lose them all, become the same name and are stored once. In the second row two kinds of
  // prefix are dropped, but the single message names the first.
  const Row rows[] = {
      // A leading '/' is dropped, said once per run.
      {{absolute, "//" + absolute, "../PLAIN.TXT", "../T/SRC/TOP.TXT"},
       {absolute.substr(1)},
       "lhpack: removing leading '/' from member names\n"
       "Can't add ../PLAIN.TXT: the name has a '..' component\n"
       "Can't add ../T/SRC/TOP.TXT: the name has a '..' component\n",
       1},
      // A drive-like prefix goes too, and is the one named.
      {{"C:\\D.TXT", absolute},
       {"D.TXT", absolute.substr(1)},
       "lhpack: removing leading 'C:\\' from member names\n",
       0},
      {{"../T/SRC/../ABS.TXT", "../PLAIN.TXT"},
       {},
       "Can't add ../T/SRC/../ABS.TXT: the name has a '..' component\n"
       "Can't add ../PLAIN.TXT: the name has a '..' component\n",
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.names[0]);
    // Otherwise members stored by an earlier row would show up in this row's list.
    std::filesystem::remove(dir / "W/NEW.LZH");
    std::vector<std::string> args = {"a", "NEW.LZH"};
    args.insert(args.end(), row.names.begin(), row.names.end());
    Outcome o = dir.runIn("W", args);
    EXPECT_EQ(o.status, row.status);
    EXPECT_EQ(o.err, row.err);
    std::vector<std::string> stored;
    // When each name is refused the test accepts either no archive at all or one without members.
    if (dir.exists("W/NEW.LZH"))
      for (const MemberFacts& m : membersOf(dir.read("W/NEW.LZH"))) stored.push_back(m.name);
    EXPECT_EQ(stored, row.stored);
  }
  // What a stored, x extracts.
  dir.run({"a", "W/NEW.LZH", absolute});
  Outcome x = dir.run({"x", "W/NEW.LZH", "OUT"});
  EXPECT_EQ(x.status, 0) << x.err;
  // The path begins with '/', so joining it to "OUT" gives the place beneath OUT where the
  // stripped name belongs.
  EXPECT_EQ(dir.read("OUT" + absolute), "abs");
}

TEST(Lhpack, FoldersAreAddedWithEverythingBeneath) {
  ScratchDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir / "SRC/sub/deep");
  fs::create_directories(dir / "SRC/a dir");
  fs::create_directories(dir / "SRC/empty");
  dir.write("SRC/b.txt", std::string(3000, 'b'));
  dir.write("SRC/a dir/c.txt", "c");
  dir.write("SRC/sub/deep/d.txt", "d");
  dir.write("SRC/sub/Z.txt", "z");
  dir.write("OUTSIDE.TXT", "outside");
  // Three links for three rules: one to a file inside the folder named, one to a file outside it,
  // and one to a folder. The folder "empty" has nothing to store and so appears nowhere in the
  // expected names.
  fs::create_symlink("b.txt", dir / "SRC/inlink");
  fs::create_symlink("../OUTSIDE.TXT", dir / "SRC/outlink");
  fs::create_directory_symlink("sub", dir / "SRC/folderlink");
  // Sorted by name at each level, '/' between folders; the inner link stored as its file.
  const std::vector<std::string> expected = {"SRC/a dir/c.txt", "SRC/b.txt", "SRC/inlink",
                                             "SRC/sub/Z.txt", "SRC/sub/deep/d.txt"};
  const std::string skipped =
      "Skipping SRC/folderlink: a link to a folder is not followed\n"
      "Skipping SRC/outlink: the link leads outside 'SRC/'\n";
  // Holds the archive of the first pass, made with one thread, against which the pass with four is
  // compared.
  std::string first;
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    fs::remove(dir / "ARC.LZH");
    fs::remove_all(dir / "OUT");
    const std::string env = std::string("LHPACK_THREADS=") + threads + " ";
    Outcome add = dir.runIn("", {"a", "ARC.LZH", "SRC/"}, "", env);
    // Links passed over while walking a folder are reported but do not count as work left undone,
    // unlike a name that cannot be added.
    EXPECT_EQ(add.status, 0);
    EXPECT_EQ(add.err, skipped);
    std::vector<std::string> names;
    for (const MemberFacts& m : membersOf(dir.read("ARC.LZH"))) names.push_back(m.name);
    EXPECT_EQ(names, expected);
    if (first.empty()) first = dir.read("ARC.LZH");
    EXPECT_TRUE(dir.read("ARC.LZH") == first);  // the same bytes on any number of threads
    Outcome x = dir.runIn("", {"x", "ARC.LZH", "OUT"}, "", env);
    EXPECT_EQ(x.status, 0) << x.err;
    for (const std::string& name : expected)
      EXPECT_EQ(dir.read("OUT/" + name), dir.read(name)) << name;
    // The link went in as the bytes of b.txt and so comes out as a regular file.
    EXPECT_FALSE(fs::is_symlink(dir / "OUT/SRC/inlink"));
  }

  // The archive being written is never added to itself, nor its temporary file.
  dir.write("SRC/b.txt", "changed");
  // This first run makes the archive exist inside SRC, so that the next one meets it twice, once
  // by name and once while walking the folder. The message is still expected once.
  Outcome self = dir.run({"a", "SRC/SELF.LZH", "SRC/b.txt"});
  EXPECT_EQ(self.status, 0);
  self = dir.run({"a", "SRC/SELF.LZH", "SRC/SELF.LZH", "SRC/"});
  EXPECT_EQ(self.status, 0);
  EXPECT_EQ(self.err, "Skipping SRC/SELF.LZH: it is the archive being written\n" + skipped);
  std::vector<std::string> names;
  for (const MemberFacts& m : membersOf(dir.read("SRC/SELF.LZH"))) names.push_back(m.name);
  // b.txt was already a member; the list shows that it was replaced rather than stored a second
  // time.
  EXPECT_EQ(names, expected);

  // r replaces the members beneath a folder named.
  dir.write("SRC/sub/Z.txt", "new z");
  Outcome replace = dir.run({"r", "ARC.LZH", "OUT", "SRC/sub"});
  EXPECT_EQ(replace.status, 0) << replace.err;
  // Only the first 19 characters are compared, because the ratio that follows depends on the
  // coder.
  EXPECT_EQ(replace.out.substr(0, 19), "Replacing SRC/sub/Z");
  EXPECT_EQ(dir.run({"p", "ARC.LZH", "OUT", "SRC/sub/Z.txt"}).out, "new z");
}

TEST(Lhpack, SourceDateEpochClampsLaterStamps) {
  ScratchDir dir;
  dir.write("OLD", "old");
  dir.write("NEW", "new");
  auto setTime = [&](const std::string& name, time_t seconds) {
    // utimensat takes the access time first and the modification time second; both are set alike.
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, (dir / name).c_str(), times, 0);
  };
  auto timeOf = [&](const std::string& name) {
    struct stat st {};
    stat((dir / name).c_str(), &st);
    return st.st_mtime;
  };
  const time_t old = 946684800;     // 2000-01-01 00:00 UTC
  const time_t later = 1577836800;  // 2020-01-01
  const time_t epoch = 1262304000;  // 2010-01-01
  setTime("OLD", old);
  setTime("NEW", later);
  struct Row {
    std::string value;
    time_t oldTime, newTime;
    std::string err;
  };
  // OLD lies before the limit and must keep its own time in each row. In the second row the limit
  // is odd: NEW is moved to 1262304001, which the archive's two-second step turns into 1262304000.
  // A value that is not a number changes no stamp and does not fail the run.
  const Row rows[] = {
      {std::to_string(epoch), old, epoch, ""},      // only the later stamp is moved
      {std::to_string(epoch + 1), old, epoch, ""},  // to the two-second step below
      {"soon", old, later,
       "lhpack: SOURCE_DATE_EPOCH 'soon' is not a number of seconds; ignored\n"},
      {"", old, later, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    std::filesystem::remove(dir / "ARC.LZH");
    std::filesystem::remove_all(dir / "OUT");
    // DOS stamps hold local time without a zone, so adding and extracting both run in UTC to give
    // exact seconds back. The quotes keep the value one word for the shell.
    const std::string env = "TZ=UTC SOURCE_DATE_EPOCH='" + row.value + "' ";
    Outcome add = dir.runIn("", {"a", "ARC.LZH", "OLD", "NEW"}, "", env);
    EXPECT_EQ(add.status, 0);
    EXPECT_EQ(add.err, row.err);
    EXPECT_EQ(dir.runIn("", {"x", "ARC.LZH", "OUT"}, "", "TZ=UTC ").status, 0);
    EXPECT_EQ(timeOf("OUT/OLD"), row.oldTime);
    EXPECT_EQ(timeOf("OUT/NEW"), row.newTime);
  }
}

TEST(Lhpack, FullStandardOutputIsAWriteFailure) {
  ScratchDir dir;
  dir.write("ARC.LZH", archiveOf({storedMember("P.TXT", std::vector<uint8_t>(100000, 'p'))}));
  // /dev/full refuses each write as if the disk were full. The command is put together by hand
  // because the usual helper captures standard output, which here has to go to the device.
  std::string command =
      "cd '" + dir.path().string() + "' && '" LHPACK_PATH "' p ARC.LZH OUT >/dev/full 2>.stderr";
  int raw = std::system(command.c_str());
  // std::system returns a wait status, from which the program's exit status has to be extracted.
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(dir.read(".stderr"), "\nUnable to write\n");

  // a, on the archive and on a new one: their lines are lost, so the archive is not replaced.
  const std::string before = dir.read("ARC.LZH");
  dir.write("N.TXT", "new");
  for (const char* archive : {"ARC.LZH", "NEW.LZH"}) {
    SCOPED_TRACE(archive);
    command = "cd '" + dir.path().string() + "' && '" LHPACK_PATH "' a " + archive +
              " N.TXT >/dev/full 2>.stderr";
    raw = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(dir.read(".stderr"), "\nUnable to write\n");
  }
  // Compared byte for byte. The archive is put in place only after the progress lines have been
  // written, so losing them leaves the old file, or no file, as before.
  EXPECT_EQ(dir.read("ARC.LZH"), before);
  EXPECT_FALSE(dir.exists("NEW.LZH"));
}

}  // namespace
}  // namespace lh::test
