// The checker against a small distribution that is clean, then against copies of it with one
// fault each: every fault is found, once, in the file and on the line it is on.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "setup/check/check.h"
#include "setup/config/cat_file.h"
#include "tests/support/scratch_drives.h"
#include "tests/transfer/transfer_fixture.h"

namespace {

using setup::check::Finding;

// A title on a CD-ROM: a program archive and a plain file for $EXE$, a database archive
// glued from two pieces and a category file; the size keys are counted from the files.
struct Distribution {
  // Each element becomes one line of the file: Check adds the CR LF, so an element's index plus
  // one is the line number a finding should give.
  std::vector<std::string> ini;  // lines of SETUP.INI
  std::map<std::string, std::string> files;

  // Builds contents first and the INI last, because the size keys are computed from the contents.
  Distribution() {
    const std::string viewer(3000, 'v');
    const std::string help = transfer_test::SampleText(5000, 1);
    const std::string text = transfer_test::SampleText(20000, 2);
    const std::string program =
        transfer_test::BuildArchive({{"VIEWER.EXE", viewer}, {"BOOK.HLP", help}});
    const std::string database = transfer_test::BuildArchive({{"BOOK.TXT", text}});
    // Splitting at any point would do, since the two pieces joined in order give back the archive
    // byte for byte.
    const size_t half = database.size() / 2;
    setup::CatFile cat;
    cat.label = "Book";
    cat.names = {"NATURE"};
    std::string catBytes, error;
    // A constructor cannot hold an ASSERT, which returns a value-less return from a test function,
    // so a failure here is recorded and building goes on.
    EXPECT_TRUE(setup::WriteCatFile(cat, catBytes, error));
    files = {{"PROG.Z", program},
             {"README.TXT", "read me\r\n"},
             {"BOOK.CAT", catBytes},
             {"BOOK.PT1", database.substr(0, half)},
             {"BOOK.PT2", database.substr(half)},
             {"NATURE.CTG", "nature\r\n"},
             {"DB\\BOOK.TXT", text},  // the database stays on the disc
             {"EXE.DAT", "x"},
             {"TITLE.DAT", "x"}};
    const auto n = [](size_t v) { return std::to_string(v); };
    // The bare numbers in the sums are the lengths of the plain files: 9 bytes for "read me\r\n"
    // and 8 for "nature\r\n". So "EXE files size" is 3000 + 5000 + 9 = 8009 and "DB files size" is
    // 20000 + 8 = 20008. Changing either text means changing its number too.
    ini = {"[SETUP]",
           "Application Name=Book",
           "Group Name=Books",
           "Group File Name=BOOK.GRP",
           "Icon Name #1=Book",
           "media=CDROM",
           "executable name=VIEWER.EXE",
           "Required Space=100000",
           "Disk Space=50000",
           "EXE files size=" + n(viewer.size() + help.size() + 9),
           "EXE Z files size=" + n(program.size()),
           "DB files size=" + n(text.size() + 8),
           "DB GLUE files size=" + n(database.size()),
           "[QVBOOK]",
           "CAT file name=BOOK.CAT",
           "[DIRECTORIES]",
           "EXE=BOOK",
           "DATABASE #1=DB",
           "[TEXT]",
           "Exe Dir=a",
           "Exe Dir2=b",
           "Exe Old Dir=c",
           "Exe Old Dir2=d",
           "Exe Db Dir=e",
           "Exe Db Dir2=f",
           "[FILES]",
           "file1=PROG.Z",
           "target1=$EXE$",
           "file2=README.TXT",
           "target2=$EXE$",
           "file3=BOOK.PT1",
           "target3=$DATABASE$",
           "file4=BOOK.PT2",
           "target4=$DATABASE$",
           "file5=NATURE.CTG",
           "target5=NATURE",
           "[GLUE]",
           "glue1A=$DATABASE$\\BOOK.PT1",
           "glue1B=$DATABASE$\\BOOK.PT2",
           "glue1=$DATABASE$\\BOOK.Z"};
  }

  // The 1-based number of the first line that starts with `start`.
  size_t LineOf(const std::string& start) const {
    // The match is case-sensitive and only at the start of a line. Give the "=" as well when one
    // key begins another: "Exe Dir" would do for "Exe Dir2=" too, "Exe Dir=" does not.
    for (size_t i = 0; i < ini.size(); ++i)
      if (ini[i].rfind(start, 0) == 0) return i + 1;
    ADD_FAILURE() << "no line " << start;
    return 0;
  }
  // `start` has to match a line that is there. The line count stays the same, so the numbers of
  // the other lines hold.
  void Replace(const std::string& start, const std::string& line) { ini[LineOf(start) - 1] = line; }
  // The lines below move up by one, so look up line numbers only after the removal.
  void Remove(const std::string& start) { ini.erase(ini.begin() + long(LineOf(start) - 1)); }
  void InsertAfter(const std::string& start, const std::string& line) {
    ini.insert(ini.begin() + long(LineOf(start)), line);
  }

  // Writes the distribution to a fresh CD-ROM drive D: and runs the checker over it. The caller
  // owns the drives; the distribution itself is not changed, so LineOf still answers for exactly
  // what was checked.
  std::vector<Finding> Check(support::ScratchDrives& drives) const {
    drives.AddDrive('D', dos::DriveKind::cdrom);
    std::string text;
    // CR LF is put after every element, the last included. A fault that wants another line ending
    // has to carry it inside its element.
    for (const std::string& line : ini) text += line + "\r\n";
    drives.WriteFile("D:\\SETUP.INI", text);
    for (const auto& [name, bytes] : files) drives.WriteFile("D:\\" + name, bytes);
    return setup::check::CheckDistribution("D:");
  }
};

// Puts each finding on a line of its own for a failure message; no findings give an empty string.
std::string Shown(const std::vector<Finding>& findings) {
  std::string text;
  for (const Finding& f : findings) text += "\n  " + setup::check::FormatFinding(f);
  return text;
}

// The base for the fault tests below: they expect exactly one finding, which only means something
// while the unbroken distribution gives none.
TEST(Check, TheDistributionOfTheFixtureIsClean) {
  support::ScratchDrives drives;
  const auto findings = Distribution().Check(drives);
  EXPECT_TRUE(findings.empty()) << Shown(findings);
}

TEST(Check, AMissingSetupIniIsOneFinding) {
  support::ScratchDrives drives;
  // The drive is there but empty, so the missing file is what is reported and not a missing drive.
  // The expected text has neither a line number nor the fatal mark.
  drives.AddDrive('D', dos::DriveKind::cdrom);
  const auto findings = setup::check::CheckDistribution("D:");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(setup::check::FormatFinding(findings[0]),
            "SETUP.INI: is missing: this is not the setup directory of a distribution");
}

// One way to break the distribution and the single finding it must give. `lineOf` is looked up
// after `make` has run, so it names the line as the fault leaves it, for example "Aplication
// Name=" and not the correct spelling.
struct Fault {
  const char* name;
  std::function<void(Distribution&)> make;
  std::string file;    // of the finding
  std::string lineOf;  // the line it is reported on (its start), "" for the whole file
  std::string says;    // a piece of its text
  bool fatal = false;  // setup would stop
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; otherwise
// it would print the raw bytes of the struct.
void PrintTo(const Fault& fault, std::ostream* out) {
  *out << fault.name;
}

class Broken : public ::testing::TestWithParam<Fault> {};

// Breaks a new distribution, checks it and compares every field of the one finding. Each case has
// its own distribution and drives, so no fault reaches the next.
TEST_P(Broken, GivesItsFindingOnce) {
  const Fault& fault = GetParam();
  Distribution dist;
  fault.make(dist);
  support::ScratchDrives drives;
  const auto findings = dist.Check(drives);
  // An ASSERT, because the lines below read findings[0], which is not there when the list is
  // empty.
  ASSERT_EQ(findings.size(), 1u) << Shown(findings);
  EXPECT_EQ(findings[0].file, fault.file);
  EXPECT_EQ(findings[0].line, fault.lineOf.empty() ? 0 : dist.LineOf(fault.lineOf))
      << Shown(findings);
  EXPECT_NE(findings[0].text.find(fault.says), std::string::npos) << Shown(findings);
  EXPECT_EQ(findings[0].fatal, fault.fatal) << Shown(findings);
}

// Changes one byte in the middle of the second member's packed data and leaves its header alone.
// XOR with a nonzero value is sure to change the byte, whatever it was. The archive needs at least
// two members; it is taken by value, so the caller's copy stays whole.
std::string Damaged(std::string archive) {
  const auto layout = transfer_test::LayoutOf(archive);
  archive[layout[1].dataOffset + layout[1].packedSize / 2] ^= 0x55;
  return archive;
}

// The second member declares 4 GiB - 1 over its few packed bytes.
std::string Overdeclared(std::string archive) {
  const auto layout = transfer_test::LayoutOf(archive);
  // Four FF bytes read as 4294967295 in either byte order.
  for (size_t k = 0; k < 4; ++k) archive[layout[1].headerOffset + 2 + 9 + k] = '\xFF';
  // Has to follow the change above, as it works on the header bytes as they then stand. The case
  // expects a complaint about the packed data running out, not about the header.
  transfer_test::FixChecksum(archive, layout[1]);
  return archive;
}

// Each row must lead to one finding only, so a row whose change would upset a second check makes
// up for it, mostly by keeping the byte counts. The numbers sit on the limits: 4294967296 is 2^32,
// the first value that does not fit in 32 bits. "MEDIA=DISK" after "media=CDROM" and "[text]"
// after "[TEXT]" also show that names are compared without regard to case, and that the later line
// is the one reported.
const Fault kFaults[] = {
    {"MissingKey", [](Distribution& d) { d.Remove("Group File Name="); }, "SETUP.INI", "",
     "\"Group File Name\" is missing", true},
    {"MisspeltKey", [](Distribution& d) { d.Replace("Application Name=", "Aplication Name=Book"); },
     "SETUP.INI", "Aplication Name=", "is it \"Application Name\"?", true},
    {"UnknownKey", [](Distribution& d) { d.InsertAfter("media=", "colour=blue"); }, "SETUP.INI",
     "colour=", "setup never reads it"},
    {"KeyTwice", [](Distribution& d) { d.InsertAfter("media=", "MEDIA=DISK"); }, "SETUP.INI",
     "MEDIA=DISK", "given twice"},
    {"SectionTwice", [](Distribution& d) { d.ini.push_back("[text]"); }, "SETUP.INI", "[text]",
     "given twice"},
    {"SizeBeyond32Bits",
     [](Distribution& d) { d.Replace("Required Space=", "Required Space=4294967296"); },
     "SETUP.INI", "Required Space=", "beyond 32 bits"},
    {"NegativeSize", [](Distribution& d) { d.Replace("Required Space=", "Required Space=-1"); },
     "SETUP.INI", "Required Space=", "always fails", true},
    {"SizeWithLetters", [](Distribution& d) { d.Replace("Disk Space=", "Disk Space=50000x"); },
     "SETUP.INI", "Disk Space=", "setup reads 50000"},
    {"UnknownPlaceholder", [](Distribution& d) { d.Replace("target2=", "target2=$PROGRAM$"); },
     "SETUP.INI", "target2=", "unknown placeholder $PROGRAM$"},
    {"GlueTokenInLowerCase",
     [](Distribution& d) { d.Replace("glue1=", "glue1=$database$\\BOOK.Z"); }, "SETUP.INI",
     "glue1=", "write $DATABASE$"},
    {"SourceMissing", [](Distribution& d) { d.files.erase("README.TXT"); }, "SETUP.INI",
     "file2=", "README.TXT is not in the setup directory", true},
    {"IncompletePair", [](Distribution& d) { d.InsertAfter("target5=", "file6=MORE.TXT"); },
     "SETUP.INI", "file6=", "has a file but no target", true},
    {"GluePieceFromNoPair",
     [](Distribution& d) { d.Replace("glue1B=", "glue1B=$DATABASE$\\BOOK.PT3"); }, "SETUP.INI",
     "glue1A=", "BOOK.PT3 is put there by no [FILES] pair", true},
    {"GlueWithoutTarget", [](Distribution& d) { d.Remove("glue1="); }, "SETUP.INI",
     "glue1A=", "do not line up"},
    {"DamagedMember", [](Distribution& d) { d.files["PROG.Z"] = Damaged(d.files["PROG.Z"]); },
     "PROG.Z", "", "member BOOK.HLP fails its CRC", true},
    {"MemberDeclaresMoreThanItHolds",
     [](Distribution& d) { d.files["PROG.Z"] = Overdeclared(d.files["PROG.Z"]); }, "PROG.Z", "",
     "cannot be expanded: Packed data ends early", true},
    {"MemberNameNot83",
     [](Distribution& d) {
       // The contents are those of the fixture, so the expanded sizes still come to the sum in
       // SETUP.INI. The name has 12 characters before the dot, where 8.3 allows 8.
       d.files["PROG.Z"] =
           transfer_test::BuildArchive({{"VIEWER.EXE", std::string(3000, 'v')},
                                        {"LONGHELPNAME.HLP", transfer_test::SampleText(5000, 1)}});
     },
     "PROG.Z", "", "LONGHELPNAME.HLP is not an 8.3 file name"},
    {"MemberWithAWorkName",
     [](Distribution& d) {
       // This name does fit 8.3, so it gets past the rule of the case above and is reported for
       // its "$" form alone.
       d.files["PROG.Z"] =
           transfer_test::BuildArchive({{"VIEWER.EXE", std::string(3000, 'v')},
                                        {"BOOK.$LP", transfer_test::SampleText(5000, 1)}});
     },
     "PROG.Z", "", "member BOOK.$LP has a name of the kind setup gives its work files"},
    {"FileWithTheMarkersName",
     [](Distribution& d) {
       // The file is renamed, not added: the same 9 bytes stay under $EXE$ and "EXE files size"
       // still holds. The copy has to come before the erase.
       d.files["SETUP.$$$"] = d.files["README.TXT"];
       d.files.erase("README.TXT");
       d.Replace("file2=", "file2=SETUP.$$$");
     },
     "SETUP.INI", "file2=", "SETUP.$$$ has a name of the kind setup gives its work files"},
    {"UnreadableCat", [](Distribution& d) { d.files["BOOK.CAT"].resize(9); }, "BOOK.CAT", "",
     "ends before its last category name"},
    {"CategoryNotInCat", [](Distribution& d) { d.Replace("target5=", "target5=PLANTS"); },
     "SETUP.INI", "target5=", "category PLANTS is not in BOOK.CAT"},
    {"SumsDoNotAddUp", [](Distribution& d) { d.files["README.TXT"] += "more"; }, "SETUP.INI",
     "EXE files size=", "but the files come to"},
    {"ReleaseMarkerMissing", [](Distribution& d) { d.files.erase("TITLE.DAT"); }, "TITLE.DAT", "",
     "release marker"},
    {"ProgramNotInstalled",
     [](Distribution& d) { d.Replace("executable name=", "executable name=BOOK.EXE"); },
     "SETUP.INI", "executable name=", "installed by no $EXE$ pair"},
    {"CommaInGroupName", [](Distribution& d) { d.Replace("Group Name=", "Group Name=Books, old"); },
     "SETUP.INI", "Group Name=", "comma", true},
    {"DatabaseDirectoryOutside",
     [](Distribution& d) { d.Replace("DATABASE #1=", "DATABASE #1=..\\WINDOWS"); }, "SETUP.INI",
     "DATABASE #1=", "outside the installation directory", true},
    {"TargetOutside", [](Distribution& d) { d.Replace("target5=", "target5=NATURE\\..\\.."); },
     "SETUP.INI", "file5=", "pair 5 names a file outside the setup or installation directory",
     true},
    {"SourceOutside", [](Distribution& d) { d.Replace("file5=", "file5=C:\\NATURE.CTG"); },
     "SETUP.INI", "file5=", "pair 5 names a file outside the setup or installation directory",
     true},
    {"GlueOutside",
     [](Distribution& d) { d.Replace("glue1=", "glue1=$DATABASE$\\..\\..\\BOOK.Z"); }, "SETUP.INI",
     "glue1A=", "glue 1 names a file outside the installation directory"},
    {"GluePieceNamedThroughADot",
     [](Distribution& d) {
       // With "." dropped and "X\.." cancelled out this is $DATABASE$\BOOK.PT2, which pair 4
       // brings. It must give no finding, so the path has to be reduced before it is compared.
       d.Replace("glue1B=", "glue1B=$DATABASE$\\.\\X\\..\\BOOK.PT2");
       // The real fault: no pair brings BOOK.PT3. Were the dotted path above compared as written,
       // BOOK.PT2 would be reported as well.
       d.Replace("glue1A=", "glue1A=$DATABASE$\\BOOK.PT3");
     },
     "SETUP.INI", "glue1A=", "BOOK.PT3 is put there by no [FILES] pair", true},
    {"GlueTargetIsItsPiece", [](Distribution& d) { d.Replace("glue1=", "glue1=db\\.\\BOOK.PT2"); },
     "SETUP.INI", "glue1A=", "glue 1 makes one of its own pieces"},
    // SETUP.INI is read whole, as setup reads it: what lies beyond a long comment counts.
    {"SourceMissingBeyondALongComment",
     [](Distribution& d) {
       // 3 << 19 is 1572864 characters, so [FILES] starts more than 1.5 MiB into the file. A
       // reader that stopped at a smaller limit would miss the fault in file2.
       d.InsertAfter("[SETUP]", ";" + std::string(3u << 19, 'c'));
       d.files.erase("README.TXT");
     },
     "SETUP.INI", "file2=", "README.TXT is not in the setup directory", true},
    // What setup will do, said before it does it.
    {"PairsAfterAGap",
     [](Distribution& d) {
       // Pair 5 is followed by 7. README.TXT exists and the target is valid, so the gap is all
       // there is to report, and the 9 bytes of this unread pair must not be added to the sums.
       d.InsertAfter("target5=", "file7=README.TXT");
       d.InsertAfter("file7=", "target7=$EXE$");
     },
     "SETUP.INI", "file7=",
     "[FILES] has no pair 6: setup stops reading there and never reads "
     "number 7"},
    {"NumberWithALeadingZero", [](Distribution& d) { d.InsertAfter("target5=", "file06=X.TXT"); },
     "SETUP.INI", "file06=", "unknown key \"file06\" in [FILES]; is it \"file6\"?"},
    {"MisspeltSection", [](Distribution& d) { d.Replace("[GLUE]", "[GLEU]"); }, "SETUP.INI",
     "[GLEU]", "unknown section [GLEU]; is it [GLUE]?"},
    {"UnknownSection",
     [](Distribution& d) {
       // The key under the unknown section also has an odd placeholder, yet only the section may
       // be reported: its keys are not checked one by one.
       d.ini.push_back("[COLOURS]");
       d.ini.push_back("sky=$BLUE$");
     },
     "SETUP.INI", "[COLOURS]", "unknown section [COLOURS]: setup never reads the keys under it"},
    {"RequiredSpaceTooSmall",
     [](Distribution& d) { d.Replace("Required Space=", "Required Space=5000"); }, "SETUP.INI",
     "Required Space=", "\"Required Space\" is 5000, too small: the transfer needs"},
    {"DiskSpaceTooSmall", [](Distribution& d) { d.Replace("Disk Space=", "Disk Space=1000"); },
     "SETUP.INI", "Disk Space=", "\"Disk Space\" is 1000, too small: the transfer writes"},
    {"SpaceCutToItsBuffer",
     [](Distribution& d) {
       // The value is 25 characters long, 19 zeros and then 100000. As a whole it is large enough,
       // but the first 19 characters alone read as 0.
       d.Replace("Required Space=", "Required Space=" + std::string(19, '0') + "100000");
     },
     "SETUP.INI", "Required Space=", "longer than the 19 characters setup reads: it reads 0"},
    {"DatabaseFolderNotOnTheCd", [](Distribution& d) { d.files.erase("DB\\BOOK.TXT"); },
     "SETUP.INI", "DATABASE #1=", "DB is not a folder of the CD-ROM"},
    {"NoDisks", [](Distribution& d) { d.InsertAfter("media=", "Number of Disks=0"); }, "SETUP.INI",
     "Number of Disks=", "the transfer stops", true},
    {"EmptyGlueValue", [](Distribution& d) { d.Replace("glue1B=", "glue1B="); }, "SETUP.INI",
     "glue1B=", "glue 1 has an empty path"},
    {"LineEndingInCrAlone", [](Distribution& d) { d.InsertAfter("[SETUP]", "; one\rtwo"); },
     "SETUP.INI", "; one", "a line ends with CR alone"},
    {"NoticeLineEndingInLfAlone",
     [](Distribution& d) {
       // The first line ends in CR LF and the second in LF alone, so just one of them is at fault.
       // The notice is 31 bytes long.
       const std::string notice = "\xE1Line one\r\nline two\nline three\xE1";
       d.files["STEXT.DAT"] = notice;
       // Number 6 follows pair 5 directly, so no gap is reported. The target line is then placed
       // after the file line.
       d.InsertAfter("target5=", "file6=STEXT.DAT");
       d.InsertAfter("file6=", "target6=$EXE$");
       // The new file goes to $EXE$ and counts in that sum, so the key is raised by its size: 8009
       // + 31 = 8040. Without this the case would give a second finding.
       const size_t at = d.LineOf("EXE files size=") - 1;
       const size_t size = std::stoul(d.ini[at].substr(d.ini[at].find('=') + 1));
       d.ini[at] = "EXE files size=" + std::to_string(size + notice.size());
     },
     "STEXT.DAT", "", "notice 1 ends a line with LF alone"},
};

// The row's name ends the test name, as in Check/Broken.GivesItsFindingOnce/MissingKey. GoogleTest
// wants these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Check, Broken, ::testing::ValuesIn(kFaults),
                         [](const auto& param) { return std::string(param.param.name); });

// The line a packager reads for a misspelt required key says that setup stops, and why; the
// summary counts the findings that stop it.
TEST(Check, AMisspeltRequiredKeyIsFatalAndSaysSo) {
  Distribution dist;
  dist.Replace("Application Name=", "Aplication Name=Book");
  // A second required key, removed outright, to set the two wordings side by side: a key that is
  // simply missing has no line, a misspelt one is reported on its own line.
  dist.Remove("Icon Name #1=");
  support::ScratchDrives drives;
  const auto findings = dist.Check(drives);
  ASSERT_EQ(findings.size(), 2u) << Shown(findings);
  EXPECT_EQ(setup::check::FormatFinding(findings[0]),
            "SETUP.INI: fatal: [SETUP] \"Icon Name #1\" is missing: setup ends at once");
  EXPECT_EQ(setup::check::FormatFinding(findings[1]),
            "SETUP.INI:2: fatal: unknown key \"Aplication Name\" in [SETUP]; is it \"Application "
            "Name\"? As written, \"Application Name\" is missing: setup ends at once, naming no "
            "title");
  // Both findings are fatal, so the two counts agree. The empty list below has a wording of its
  // own.
  EXPECT_EQ(setup::check::Summary(findings),
            "2 problems found\n2 of them stop the installation (marked fatal)");
  EXPECT_EQ(setup::check::Summary({}), "no problems found");
}

// Each key that setup cannot do without, removed in turn, is that one finding.
TEST(Check, EachRequiredKeyMissingIsOneFinding) {
  // The keys are written without "=", since they are also searched for in the finding's text,
  // where they stand in quotes.
  for (const char* key :
       {"media", "executable name", "Application Name", "Icon Name #1", "Group Name",
        "Group File Name", "Required Space", "Disk Space", "Exe Dir", "Exe Dir2", "Exe Old Dir",
        "Exe Old Dir2", "Exe Db Dir", "Exe Db Dir2"}) {
    // Adds the key to any failure message in this round. It matters because a failed ASSERT below
    // leaves the whole test, not just the round.
    SCOPED_TRACE(key);
    Distribution dist;
    dist.Remove(std::string(key) + "=");
    support::ScratchDrives drives;
    const auto findings = dist.Check(drives);
    ASSERT_EQ(findings.size(), 1u) << Shown(findings);
    // The quotes are part of the search, so "Exe Dir" cannot be satisfied by a finding about "Exe
    // Dir2".
    EXPECT_NE(findings[0].text.find("\"" + std::string(key) + "\" is missing"), std::string::npos)
        << Shown(findings);
  }
}

// An unknown key given twice is reported on each of its lines, once each.
TEST(Check, AnUnknownKeyGivenTwiceIsTwoFindings) {
  Distribution dist;
  dist.InsertAfter("media=", "colour=blue");
  dist.InsertAfter("colour=", "colour=red");
  support::ScratchDrives drives;
  const auto findings = dist.Check(drives);
  ASSERT_EQ(findings.size(), 2u) << Shown(findings);
  EXPECT_EQ(findings[0].line, dist.LineOf("colour=blue"));
  EXPECT_NE(findings[0].text.find("setup never reads it"), std::string::npos) << Shown(findings);
  EXPECT_EQ(findings[1].line, dist.LineOf("colour=red"));
  EXPECT_NE(findings[1].text.find("given twice"), std::string::npos) << Shown(findings);
}

// Archives are expanded one at a time from their files: many pairs naming one large archive
// cost the memory of one expansion, not of every archive held at once.
TEST(Check, ManyPairsOfOneLargeArchiveNeedLittleMemory) {
  constexpr size_t kArchiveSize = 8u << 20;
  constexpr int kPairs = 40;
  Distribution dist;
  // Noise keeps the packed archive about as large as its contents; text that packs well would
  // leave too little to measure.
  dist.files["BIG.Z"] =
      transfer_test::BuildArchive({{"BIG.DAT", transfer_test::NoiseBytes(kArchiveSize, 3)}});
  // The numbers run on from pair 5 to 45 without a gap, as setup stops reading at the first
  // missing number. Each pair has a target directory of its own, BIG6 to BIG45.
  for (int n = 6; n < 6 + kPairs; ++n) {
    dist.ini.push_back("file" + std::to_string(n) + "=BIG.Z");
    dist.ini.push_back("target" + std::to_string(n) + "=BIG" + std::to_string(n));
  }
  // The pairs go after [GLUE]; put them back under [FILES].
  const auto glue = dist.ini.begin() + long(dist.LineOf("[GLUE]") - 1);
  // The four lines are the [GLUE] heading and its three keys. They are copied first, because the
  // erase makes `glue` invalid.
  std::vector<std::string> glueLines(glue, glue + 4);
  dist.ini.erase(glue, glue + 4);
  dist.ini.insert(dist.ini.end(), glueLines.begin(), glueLines.end());
  support::ScratchDrives drives;
  struct rusage before {
  }, after{};
  // ru_maxrss is the highest memory use of the process so far. It never falls, so the difference
  // is how far the check raised the peak and cannot be negative before the cast.
  getrusage(RUSAGE_SELF, &before);
  const auto findings = dist.Check(drives);
  getrusage(RUSAGE_SELF, &after);
  // ru_maxrss is in KiB. The archive is built, written and read once or twice; held once per
  // pair it would come to kPairs times its size.
  EXPECT_LT(static_cast<size_t>(after.ru_maxrss - before.ru_maxrss) * 1024, 6 * kArchiveSize);
  // Other findings are allowed, since the size keys were not raised for the 40 new pairs. A text
  // with "cannot" would mean the archive was not expanded, and the memory figure would then prove
  // nothing.
  for (const Finding& f : findings)
    EXPECT_EQ(f.text.find("cannot"), std::string::npos) << Shown(findings);
}

// A glue piece is read whole to be joined, once however many pairs bring it.
TEST(Check, ManyPairsOfOneLargeGluePieceNeedLittleMemory) {
  constexpr size_t kPieceSize = 8u << 20;
  constexpr int kPairs = 40;
  Distribution dist;
  // The noise goes after the real second half, so the joined file still begins with the whole
  // archive.
  dist.files["BOOK.PT2"] += transfer_test::NoiseBytes(kPieceSize, 4);
  for (int n = 6; n < 6 + kPairs; ++n) {
    // Both lines go directly below target5, so the target is inserted first and its file line ends
    // up above it. The pairs stand in falling order, 45 down to 6, but no number is missing.
    dist.InsertAfter("target5=", "target" + std::to_string(n) + "=$DATABASE$");
    dist.InsertAfter("target5=", "file" + std::to_string(n) + "=BOOK.PT2");
  }
  support::ScratchDrives drives;
  struct rusage before {
  }, after{};
  getrusage(RUSAGE_SELF, &before);
  // The findings are not looked at; only the memory is of interest here.
  dist.Check(drives);
  getrusage(RUSAGE_SELF, &after);
  // The bound is 48 MiB. Holding the piece once for each added pair would take 40 times 8, or 320
  // MiB.
  EXPECT_LT(static_cast<size_t>(after.ru_maxrss - before.ru_maxrss) * 1024, 6 * kPieceSize);
}

// Floppies: each source on one of the disks, found through the markers; a missing marker
// and a file on no disk are each one finding.
TEST(Check, FloppySetIsReadDiskByDisk) {
  Distribution dist;
  dist.Replace("media=", "media=DISK");
  dist.InsertAfter("media=", "Number of Disks=2");
  // With the glued database gone only the 8 bytes of NATURE.CTG are left in this sum, and nothing
  // in the glue sum.
  dist.Replace("DB files size=", "DB files size=8");
  dist.Replace("DB GLUE files size=", "DB GLUE files size=0");
  for (const char* key :
       {"file3=", "target3=", "file4=", "target4=", "glue1A=", "glue1B=", "glue1="})
    dist.Remove(key);
  // Pairs 3 and 4 are removed, so the category pair moves from 5 to 3; left at 5 it would be
  // reported as standing after a gap.
  dist.Replace("file5=", "file3=NATURE.CTG");
  dist.Replace("target5=", "target3=NATURE");
  for (bool markerOnDisk2 : {true, false}) {
    support::ScratchDrives drives;
    const auto disks = drives.AddDiskSet('A', 2, markerOnDisk2);
    std::string text;
    Distribution copy = dist;
    for (const std::string& line : copy.ini) text += line + "\r\n";
    drives.WriteFile("A:\\SETUP.INI", text);
    // Everything but the category file goes on the first disk. The two database pieces are left
    // out, as no pair names them any more.
    for (const auto& [name, bytes] : copy.files)
      if (name != "NATURE.CTG" && name != "BOOK.PT1" && name != "BOOK.PT2")
        drives.WriteFile("A:\\" + name, bytes);
    // An output stream does not create folders, so the disk's directory must exist before the file
    // is opened.
    std::filesystem::create_directories(disks[1]);
    // The stream is a temporary and closes at the end of the statement, so the bytes are on disk
    // before the check runs.
    std::ofstream(disks[1] / "NATURE.CTG") << "nature\r\n";
    const auto findings = setup::check::CheckDistribution("A:");
    std::vector<std::string> texts;
    for (const Finding& f : findings) texts.push_back(f.text);
    if (markerOnDisk2) {
      EXPECT_TRUE(findings.empty()) << Shown(findings);
    } else {
      // NATURE.CTG is there on the second disk in this round too, but without its marker that disk
      // is not accepted, so the file counts as being on no disk. The marker's finding comes first.
      ASSERT_EQ(findings.size(), 2u) << Shown(findings);
      EXPECT_NE(texts[0].find("marker setup.2"), std::string::npos) << Shown(findings);
      EXPECT_NE(texts[1].find("NATURE.CTG is on no disk of the set"), std::string::npos)
          << Shown(findings);
    }
  }
}

}  // namespace
