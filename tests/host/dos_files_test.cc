// Files on the DOS drives: wildcards, directory search, stamps, attributes, directories,
// streams and the codec's file services.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "setup/host/codepage.h"
#include "setup/host/drives/dos.h"
#include "setup/host/drives/dos_internal.h"
#include "tests/support/scratch_drives.h"

namespace fs = std::filesystem;

namespace {

// Runs the DOS drive layer against real files in scratch host folders and compares its answers
// with what the host holds. The wildcard table needs no drive; the tests on DosFiles start from a
// fresh C: drive, put entries there through the scratch helper or straight on the host, and then
// go through the dos functions. Looking at both sides is the point: a file made by DOS name is
// checked by its host path, and an entry made on the host is looked up by its DOS name. Links,
// pipes and names differing only in case are planted because the host allows them and DOS has no
// notion of them. The last part follows staged files from their work name to commit or drop.
TEST(DosWildcards, MatchLikeDos) {
  // The pattern is matched in two parts, name and extension, split at the last dot. So A.B.C has
  // the name A.B and the extension C, which is why *.C takes it and A.* does not.
  const struct {
    const char* name;
    const char* pattern;
    bool matches;
    const char* why;
  } cases[] = {
      {"README.TXT", "*.*", true, "*.* takes everything"},
      {"README", "*.*", true, "*.* takes names without a dot too"},
      {"README", "*", true, "* is *. : names without an extension"},
      {"README.TXT", "*", false, "* has an empty extension"},
      {"README", "*.", true, "empty extension"},
      {"README.TXT", "*.TXT", true, ""},
      {"readme.txt", "*.TXT", true, "case is ignored"},
      {"README.TXT", "readme.*", true, "case is ignored in the pattern too"},
      {"A.TXT", "?.TXT", true, ""},
      {"AB.TXT", "?.TXT", false, "? is one character"},
      {"A.TXT", "??.TXT", true, "? takes none at the end of a part"},
      {"A.TX", "A.T??", true, "also in the extension"},
      {"AB.TXT", "A?B.TXT", false, "? takes none only at the end"},
      {"FILE1.DAT", "FILE?.DAT", true, ""},
      {"FILE.DAT", "FILE?.DAT", true, ""},
      {"FILE12.DAT", "FILE?.DAT", false, ""},
      {"AXY", "A*C", true, "* ends the part: what follows it is ignored"},
      {"SETUP.2", "SETUP.*", true, ""},
      {"SETUP", "SETUP.*", true, ""},
      {"A.B.C", "*.C", true, "the extension is after the last dot"},
      {"A.B.C", "A.*", false, "A.B is the name"},
      {"QDEX.IXA", "QDEX.IXA", true, "no wildcard: equality"},
      {"QDEX.IXA", "QDEX.IX", false, ""},
      {"LONGFILENAME.HTML", "*.HTM", false, "long names keep their whole extension"},
      {"LONGFILENAME.HTML", "LONG*.HTML", true, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dos::MatchesPattern(c.name, c.pattern), c.matches)
        << c.name << " ~ " << c.pattern << ": " << c.why;
}

class DosFiles : public ::testing::Test {
 protected:
  void SetUp() override { c_ = drives_.AddDrive('C'); }

  // Gathers the names in the order the search delivers them, so the comparisons below check the
  // order too. A failed First gives an empty vector, which means a missing folder and a folder
  // without matches look alike here.
  std::vector<std::string> Find(const std::string& pattern, uint8_t mask) {
    std::vector<std::string> names;
    dos::FindHandle find;
    dos::FindData data;
    if (!find.First(pattern, mask, data)) return names;
    // First has already filled data with the first match, so the name is stored before Next is
    // asked; a plain while loop would lose it.
    do names.push_back(data.name);
    while (find.Next(data));
    return names;
  }

  // GoogleTest builds a new fixture object for each test, so no test sees the files or drives of
  // another.
  support::ScratchDrives drives_;
  // Host folder behind C:, for making and checking entries without going through the DOS layer.
  fs::path c_;
};

// The mask widens a search rather than narrowing it: hidden entries and directories appear only
// when their bit is set, while plain files come back whether or not the read-only and archive bits
// are asked for. The volume bit alone finds nothing.
TEST_F(DosFiles, SearchHonoursTheAttributeMask) {
  drives_.WriteFile("C:\\DIR\\Plain.txt", "12345");
  drives_.WriteFile("C:\\DIR\\RO.TXT", "1", std::nullopt, dos::ATTR_READONLY);
  drives_.WriteFile("C:\\DIR\\.hidden", "1");
  drives_.MakeDir("C:\\DIR\\SUB");
  drives_.MakeDir("C:\\DIR\\.git");
  // A pipe is neither file nor directory to DOS, so it must be missing from the results under all
  // the masks below.
  ASSERT_EQ(::mkfifo((c_ / "DIR" / "PIPE").c_str(), 0644), 0);
  // This link leads out of the drive and is not listed, while the next one stays inside C: and is
  // listed as a plain file.
  fs::create_symlink("/etc/passwd", c_ / "DIR" / "PASSWD");
  fs::create_symlink(c_ / "DIR" / "Plain.txt", c_ / "DIR" / "LINK.TXT");

  using V = std::vector<std::string>;
  const struct {
    uint8_t mask;
    V names;
  } cases[] = {
      {dos::ATTR_NORMAL, V{"LINK.TXT", "Plain.txt", "RO.TXT"}},
      {dos::ATTR_READONLY | dos::ATTR_ARCHIVE, V{"LINK.TXT", "Plain.txt", "RO.TXT"}},
      {dos::ATTR_HIDDEN, V{".hidden", "LINK.TXT", "Plain.txt", "RO.TXT"}},
      {dos::ATTR_DIRECTORY, V{"LINK.TXT", "Plain.txt", "RO.TXT", "SUB"}},
      {dos::ATTR_HIDDEN | dos::ATTR_DIRECTORY,
       V{".git", ".hidden", "LINK.TXT", "Plain.txt", "RO.TXT", "SUB"}},
      {dos::ATTR_VOLUME, V{}},
  };
  // The mask is cast to int because a uint8_t would be printed as a character.
  for (const auto& c : cases) EXPECT_EQ(Find("C:\\DIR\\*.*", c.mask), c.names) << int(c.mask);

  dos::FindHandle find;
  dos::FindData data;
  // A pattern without wildcards still ignores case, and the result carries the host's spelling.
  // Only one entry can match, so the Next below has to fail.
  ASSERT_TRUE(find.First("c:\\dir\\plain.TXT", dos::ATTR_NORMAL, data));
  EXPECT_EQ(data.name, "Plain.txt");
  EXPECT_EQ(data.size, 5u);
  EXPECT_EQ(data.attributes, dos::ATTR_ARCHIVE);
  EXPECT_FALSE(find.Next(data));
  // The read-only bit is reported although the mask did not ask for it.
  ASSERT_TRUE(find.First("C:\\DIR\\RO.TXT", dos::ATTR_NORMAL, data));
  EXPECT_EQ(data.attributes, dos::ATTR_ARCHIVE | dos::ATTR_READONLY);
  ASSERT_TRUE(find.First("C:\\DIR", dos::ATTR_DIRECTORY, data));
  EXPECT_EQ(data.attributes, dos::ATTR_DIRECTORY);
  // Naming a directory exactly does not get round the mask: without the directory bit it is not
  // found.
  EXPECT_FALSE(find.First("C:\\DIR", dos::ATTR_NORMAL, data));
  EXPECT_FALSE(find.First("C:\\DIR\\PIPE", dos::ATTR_DIRECTORY | dos::ATTR_HIDDEN, data));
  EXPECT_FALSE(find.First("C:\\DIR\\PASSWD", dos::ATTR_NORMAL, data));
  EXPECT_FALSE(find.First("C:\\MISSING\\*.*", dos::ATTR_NORMAL, data));
  // Without a backslash the pattern is relative to C:'s current directory, here still the root,
  // whose only entry is DIR.
  EXPECT_EQ(Find("C:*.*", dos::ATTR_DIRECTORY), V{"DIR"});
}

// Deleting the entry just found must not make the search skip or repeat the ones after it. Callers
// that delete while they walk rely on this.
TEST_F(DosFiles, SearchResultsSurviveChangesDuringTheWalk) {
  for (const char* name : {"C:\\A.TMP", "C:\\B.TMP", "C:\\C.TMP"}) drives_.WriteFile(name, "x");
  dos::FindHandle find;
  dos::FindData data;
  ASSERT_TRUE(find.First("C:\\*.TMP", dos::ATTR_NORMAL, data));
  std::vector<std::string> seen;
  do {
    seen.push_back(data.name);
    // data.name is the bare name, so the folder has to be put in front before it can be used as a
    // path.
    EXPECT_TRUE(dos::DeleteFile("C:\\" + data.name));
  } while (find.Next(data));
  EXPECT_EQ(seen, (std::vector<std::string>{"A.TMP", "B.TMP", "C.TMP"}));
}

// The listing for walks gives what the full search gives, in its order, kinds included:
// links inside the drive count as what they lead to, everything else the search drops it drops.
TEST_F(DosFiles, ListingGivesTheSearchsNamesAndKinds) {
  // Lies beside C:'s folder under the scratch root, so a link to it leaves the drive while its
  // target still exists.
  const fs::path outside = drives_.Root() / "outside";
  fs::create_directories(outside / "DIR");
  drives_.WriteFile("C:\\DIR\\Plain.txt", "12345");
  drives_.WriteFile("C:\\DIR\\RO.TXT", "1", std::nullopt, dos::ATTR_READONLY);
  drives_.WriteFile("C:\\DIR\\.hidden", "1");
  // Two host files whose names DOS cannot tell apart. Both are listed, and both count towards the
  // ten below.
  drives_.WriteFile("C:\\DIR\\b.dat", "1");
  drives_.WriteFile("C:\\DIR\\B.DAT", "1");
  drives_.MakeDir("C:\\DIR\\SUB");
  drives_.MakeDir("C:\\DIR\\.git");
  drives_.MakeDir("C:\\DIR\\a");
  ASSERT_EQ(::mkfifo((c_ / "DIR" / "PIPE").c_str(), 0644), 0);
  fs::create_symlink("/etc/passwd", c_ / "DIR" / "PASSWD");
  fs::create_symlink(c_ / "DIR" / "Plain.txt", c_ / "DIR" / "LINK.TXT");
  // Leads to a folder inside the drive, so it has to be listed as a directory, not as a file.
  fs::create_directory_symlink(c_ / "DIR" / "SUB", c_ / "DIR" / "LINKDIR");
  fs::create_directory_symlink(outside / "DIR", c_ / "DIR" / "OUTDIR");
  fs::create_symlink(c_ / "nowhere", c_ / "DIR" / "DANGLING");

  // Reduces both kinds of result to name and kind, so that two whole vectors can be compared at
  // once, order included.
  struct Entry {
    std::string name;
    bool directory;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> expected;
  dos::FindHandle find;
  dos::FindData data;
  // The reference list comes from the search itself. Hidden and directory bits are both set
  // because the listing leaves neither kind out.
  for (bool more = find.First("C:\\DIR\\*.*", dos::ATTR_HIDDEN | dos::ATTR_DIRECTORY, data); more;
       more = find.Next(data))
    expected.push_back({data.name, (data.attributes & dos::ATTR_DIRECTORY) != 0});
  // Guards the reference before it is used: .git, .hidden, a, b.dat, B.DAT, LINK.TXT, LINKDIR,
  // Plain.txt, RO.TXT and SUB make ten. Without this check, a search and a listing that were wrong
  // in the same way would still agree.
  ASSERT_EQ(expected.size(), 10u);  // not PIPE, PASSWD, OUTDIR, DANGLING

  // Small letters, a trailing backslash and a detour must name the same folder. C:\SUB was never
  // made, so the third form works only if the .. cancels that name without needing it to exist.
  for (const std::string directory : {"C:\\DIR", "c:\\dir\\", "C:\\SUB\\..\\DIR"}) {
    SCOPED_TRACE(directory);
    // The stale entry shows that the listing replaces the vector's contents instead of adding to
    // them.
    std::vector<dos::DirEntry> listed = {{"stale", true}};
    ASSERT_TRUE(dos::ListDirectory(directory, listed));
    std::vector<Entry> got;
    for (const dos::DirEntry& entry : listed) got.push_back({entry.name, entry.directory});
    EXPECT_EQ(got, expected);
  }

  std::vector<dos::DirEntry> listed = {{"stale", true}};
  // A missing folder, a plain file, a link out of the drive and an unmapped drive letter fail
  // alike, and the failure leaves the output empty so that old entries cannot be taken for
  // results.
  for (const char* notADirectory :
       {"C:\\MISSING", "C:\\DIR\\Plain.txt", "C:\\DIR\\OUTDIR", "E:\\"}) {
    EXPECT_FALSE(dos::ListDirectory(notADirectory, listed)) << notADirectory;
    EXPECT_TRUE(listed.empty()) << notADirectory;
  }
}

// Packs a DOS date: years since 1980 from bit 9 up, the month in bits 5 to 8, the day in bits 0 to
// 4. For 4 March 1995 that is 15 << 9 | 3 << 5 | 4 = 7780, or 0x1E64. Nothing is range-checked, so
// the year must lie from 1980 to 2107.
uint16_t Date(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
// Packs a DOS time: the hour from bit 11, the minute from bit 5, and the second halved. 10:20:30
// gives 20480 + 640 + 15 = 21135, or 0x528F. An odd second loses one, so round-trip tests must use
// even seconds.
uint16_t Time(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// Host names are UTF-8, DOS names are in the ANSI code page: a name beyond ASCII is written to
// the host as Wine and the desktop read it, an existing host file is seen under its ANSI name,
// and a name with no form on the other side is refused or not seen.
TEST_F(DosFiles, NamesBeyondAsciiAreUtf8OnTheHostAndAnsiInDos) {
  fs::create_directories(c_ / "T");
  {
    // Byte 0xDC is Ü in code page 1252. The inner block ends the stream's life before the host
    // folder is looked at.
    auto out = dos::Open("C:\\T\\L\xDCSE.TXT", dos::OpenMode::writeTruncate);
    ASSERT_TRUE(out);
    out->write("x", 1);
    ASSERT_TRUE(out->close());
  }
  EXPECT_TRUE(fs::exists(c_ / "T" / "L\xC3\x9CSE.TXT"));  // Ü in UTF-8
  // The literal is split after \x9C because a hex escape swallows all hex digits that follow, and
  // b and e are such digits. The stream is a temporary, so the file is written and closed at the
  // end of the statement.
  std::ofstream(c_ / "T" /
                "\xC3\x9C"
                "ber.txt")
      << "y";
  std::ofstream(c_ / "T" / "\xCE\xA9mega.txt") << "z";  // Greek: no form in 1252
  // Just two of the three files appear: the Greek name is left out rather than shown with a
  // substitute character.
  EXPECT_EQ(Find("C:\\T\\*.*", 0), (std::vector<std::string>{"L\xDCSE.TXT",
                                                             "\xDC"
                                                             "ber.txt"}));
  // Case is ignored for the letters after the Ü, while the result keeps the host's small letters.
  EXPECT_EQ(Find("C:\\T\\\xDC"
                 "BER.TXT",
                 0),
            (std::vector<std::string>{"\xDC"
                                      "ber.txt"}));
  EXPECT_TRUE(
      dos::Exists("C:\\T\\\xDC"
                  "ber.txt"));
  std::vector<dos::DirEntry> listed;
  ASSERT_TRUE(dos::ListDirectory("C:\\T", listed));
  // Stops the test before listed[1] is read if the listing is short, and confirms that it drops
  // the Greek name as the search does.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].name,
            "\xDC"
            "ber.txt");
  EXPECT_EQ(dos::FromHostPath((c_ / "T" /
                               "\xC3\x9C"
                               "ber.txt")
                                  .string()),
            "C:\\T\\\xDC"
            "ber.txt");
  // The way back from host to DOS refuses too: a path with no ANSI form gives nothing, not an
  // approximation.
  EXPECT_EQ(dos::FromHostPath((c_ / "T" / "\xCE\xA9mega.txt").string()), std::nullopt);
  // 0x81 is no character in 1252: no such file can be made, and that is said once.
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(dos::Open("C:\\T\\\x81.TXT", dos::OpenMode::writeTruncate));
  EXPECT_FALSE(dos::Exists("C:\\T\\\x81.TXT"));
  // Two calls failed on the same name, yet the expected text holds one message. The unprintable
  // byte is written out as \x81.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tinstall: the name \"\\x81.TXT\" has no form in the ANSI code page CP1252 ([Windows] "
            "AnsiCodePage= names another): no file of that name can be read or made\n");

  // Another ANSI code page, a setting: the same byte is another letter.
  ASSERT_TRUE(platform::codepage::SetCodePages("CP1251", "CP866"));
  {
    // Byte 0xC4 is Ä in 1252 but the Cyrillic De in 1251, U+0414, which is D0 94 in UTF-8.
    auto out = dos::Open("C:\\T\\\xC4.TXT", dos::OpenMode::writeTruncate);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->close());
  }
  EXPECT_TRUE(fs::exists(c_ / "T" / "\xD0\x94.TXT"));  // Cyrillic De
  // An unknown page name is refused and reported through the return value.
  EXPECT_FALSE(platform::codepage::SetCodePages("NO-SUCH-PAGE", "CP437"));
  ASSERT_TRUE(platform::codepage::SetCodePages("CP1252", "CP437"));
  // Ü is 0x9A in the OEM page 437 and 0xDC in 1252, so this passes only with both pages restored
  // by the line before.
  EXPECT_EQ(platform::codepage::OemToAnsi("L\x9ASE.TXT"), "L\xDCSE.TXT");
}

TEST_F(DosFiles, StampsRoundTripThroughTheLocalTime) {
  drives_.WriteFile("C:\\F.DAT", "x");
  // The seconds are all even, since DOS stores them in steps of two. Dates from summer and winter
  // make the conversion use the offset valid on that date wherever the zone has daylight saving
  // time.
  const struct {
    uint16_t date, time;
  } cases[] = {
      {Date(1980, 1, 1), Time(0, 0, 0)},      {Date(1994, 7, 15), Time(12, 34, 56)},
      {Date(1999, 12, 31), Time(23, 59, 58)}, {Date(2024, 2, 29), Time(6, 0, 2)},
      {Date(2037, 11, 3), Time(1, 2, 4)},
  };
  for (const auto& c : cases) {
    // Set under small letters and read back under capitals, so both calls must find the same host
    // file.
    ASSERT_TRUE(dos::SetFileStamp("C:\\f.dat", c.date, c.time));
    uint16_t date = 0, time = 0;
    ASSERT_TRUE(dos::GetFileStamp("C:\\F.DAT", date, time));
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(time, c.time);
    // The host sees the same moment as local time.
    struct stat st {};
    ASSERT_EQ(::stat((c_ / "F.DAT").c_str(), &st), 0);
    struct tm local {};
    localtime_r(&st.st_mtim.tv_sec, &local);
    // tm_year counts from 1900 and the DOS year from 1980: for 1994 that is 94 + 1900 - 1980 = 14,
    // the same as the date shifted right by nine.
    EXPECT_EQ(local.tm_year + 1900 - 1980, c.date >> 9);
    EXPECT_EQ(local.tm_hour, c.time >> 11);
  }

  // A host time before 1980 shows as the first moment DOS knows.
  struct timespec times[2] = {{0, UTIME_OMIT}, {86400 * 365, 0}};
  // Leaves the access time alone and sets the modification time to 365 days after the Unix epoch,
  // about the start of 1971, which a DOS date cannot express.
  ASSERT_EQ(::utimensat(AT_FDCWD, (c_ / "F.DAT").c_str(), times, 0), 0);
  uint16_t date = 0, time = 0;
  ASSERT_TRUE(dos::GetFileStamp("C:\\F.DAT", date, time));
  EXPECT_EQ(date, Date(1980, 1, 1));
  EXPECT_EQ(time, 0);
  // For a missing file both calls fail; setting a stamp does not create it.
  EXPECT_FALSE(dos::GetFileStamp("C:\\NONE.DAT", date, time));
  EXPECT_FALSE(dos::SetFileStamp("C:\\NONE.DAT", date, time));
}

TEST_F(DosFiles, ReadOnlyIsTheOwnerWriteBitAndLocksTheFile) {
  drives_.WriteFile("C:\\F.DAT", "data");
  uint8_t attributes = 0;
  // The call succeeds although the hidden bit cannot be kept, because hidden is derived from a
  // leading dot in the name.
  ASSERT_TRUE(dos::SetAttributes("C:\\F.DAT", dos::ATTR_READONLY | dos::ATTR_HIDDEN));
  ASSERT_TRUE(dos::GetAttributes("C:\\F.DAT", attributes));
  EXPECT_EQ(attributes, dos::ATTR_READONLY | dos::ATTR_ARCHIVE);  // hidden cannot be set
  // The write bits of group and others must go as well, not just the owner's.
  EXPECT_EQ(fs::status(c_ / "F.DAT").permissions() &
                (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
            fs::perms::none);
  EXPECT_TRUE(fs::exists(c_ / "F.DAT"));  // not renamed to a dot name

  // As under DOS, whoever runs the program: readable, not writable, not deletable.
  EXPECT_TRUE(dos::Open("C:\\F.DAT", dos::OpenMode::read));
  // Refusing has to come before truncating; the content check below would show an emptied file.
  EXPECT_FALSE(dos::Open("C:\\F.DAT", dos::OpenMode::writeTruncate));
  EXPECT_FALSE(dos::Open("C:\\F.DAT", dos::OpenMode::readWrite));
  EXPECT_FALSE(dos::Open("C:\\F.DAT", dos::OpenMode::append));
  // On a Unix host, deleting depends on the folder's permissions, not the file's, so this refusal
  // cannot be left to the host.
  EXPECT_FALSE(dos::DeleteFile("C:\\F.DAT"));
  EXPECT_EQ(drives_.ReadFile("C:\\F.DAT"), "data");

  // Clearing the attributes gives the write bit back. The file then reports the archive bit, as
  // plain files do here, and can be deleted again.
  ASSERT_TRUE(dos::SetAttributes("C:\\F.DAT", dos::ATTR_NORMAL));
  ASSERT_TRUE(dos::GetAttributes("C:\\F.DAT", attributes));
  EXPECT_EQ(attributes, dos::ATTR_ARCHIVE);
  EXPECT_TRUE(dos::DeleteFile("C:\\F.DAT"));

  drives_.MakeDir("C:\\DIR");
  // For a directory the request is accepted, but the read-only bit does not show afterwards.
  EXPECT_TRUE(dos::SetAttributes("C:\\DIR", dos::ATTR_READONLY));
  ASSERT_TRUE(dos::GetAttributes("C:\\DIR", attributes));
  EXPECT_EQ(attributes, dos::ATTR_DIRECTORY);
  drives_.WriteFile("C:\\.PROFILE", "");
  // The leading dot alone makes the file hidden.
  ASSERT_TRUE(dos::GetAttributes("C:\\.profile", attributes));
  EXPECT_EQ(attributes, dos::ATTR_HIDDEN | dos::ATTR_ARCHIVE);
}

TEST_F(DosFiles, DirectoriesDeletesAndRenames) {
  EXPECT_TRUE(dos::MakeDirectory("C:\\NEW"));
  EXPECT_FALSE(dos::MakeDirectory("C:\\new"));   // exists
  EXPECT_FALSE(dos::MakeDirectory("C:\\A\\B"));  // parent missing
  drives_.WriteFile("C:\\NEW\\F.TXT", "1");
  EXPECT_FALSE(dos::RemoveDirectory("C:\\NEW"));  // not empty
  // The two removals do not stand in for each other: RemoveDirectory refuses a file and DeleteFile
  // refuses a directory.
  EXPECT_FALSE(dos::RemoveDirectory("C:\\NEW\\F.TXT"));
  EXPECT_FALSE(dos::DeleteFile("C:\\NEW"));
  EXPECT_FALSE(dos::RemoveDirectory("C:\\"));

  drives_.WriteFile("C:\\OTHER.TXT", "2");
  // A POSIX rename would silently replace the target, so an existing one has to be looked for
  // first.
  EXPECT_FALSE(dos::RenameFile("C:\\NEW\\F.TXT", "C:\\OTHER.TXT"));  // never over a file
  EXPECT_TRUE(dos::RenameFile("C:\\NEW\\F.TXT", "C:\\MOVED.TXT"));
  EXPECT_EQ(drives_.ReadFile("C:\\MOVED.TXT"), "1");
  // Here the target name, compared without case, finds the source file itself. The rule against
  // overwriting must let that pass, or a file could never change its spelling.
  EXPECT_TRUE(dos::RenameFile("C:\\MOVED.TXT", "C:\\Moved.txt"));  // a new spelling
  EXPECT_TRUE(fs::exists(c_ / "Moved.txt"));
  EXPECT_FALSE(fs::exists(c_ / "MOVED.TXT"));
  EXPECT_FALSE(dos::RenameFile("C:\\GONE.TXT", "C:\\X.TXT"));

  drives_.AddDrive('D');
  EXPECT_FALSE(dos::RenameFile("C:\\OTHER.TXT", "D:\\OTHER.TXT"));  // drives stay apart
  EXPECT_TRUE(dos::DeleteFile("C:\\OTHER.TXT"));
  EXPECT_FALSE(dos::DeleteFile("C:\\OTHER.TXT"));
  // NEW can go now because its only file was moved out above.
  EXPECT_TRUE(dos::RemoveDirectory("C:\\NEW"));
  EXPECT_FALSE(dos::Exists("C:\\NEW"));

  // Deleting a link removes the link, never what it points at.
  drives_.WriteFile("C:\\TARGET.TXT", "t");
  fs::create_symlink(c_ / "TARGET.TXT", c_ / "LINK.TXT");
  EXPECT_TRUE(dos::DeleteFile("C:\\LINK.TXT"));
  EXPECT_EQ(drives_.ReadFile("C:\\TARGET.TXT"), "t");
}

// Makes n repeatable bytes: the standard fixes the generator's sequence, so the same seed gives
// the same data on each run. The cast keeps the low eight bits of each draw.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

TEST_F(DosFiles, StreamsRoundTripAcrossBufferBoundaries) {
  const std::string data = RandomBytes(300000, 1);
  auto out = dos::Open("C:\\DATA.BIN", dos::OpenMode::writeTruncate);
  ASSERT_TRUE(out);
  size_t at = 0;
  // Uneven steps move the writes across likely buffer edges: after 1 + 7 bytes, the 65535-byte
  // write runs from 8 to 65543, past 64 KiB. The steps add up to 169641, and the write after the
  // loop adds the remaining 130359.
  for (size_t step : {size_t{1}, size_t{7}, size_t{65535}, size_t{2}, size_t{100000}, size_t{4096}})
    at += out->write(data.data() + at, std::min(step, data.size() - at));
  at += out->write(data.data() + at, data.size() - at);
  // The position counts what was written, whether or not it has reached the host file yet.
  EXPECT_EQ(out->tell(), 300000);
  EXPECT_TRUE(out->close());
  EXPECT_EQ(drives_.ReadFile("C:\\DATA.BIN"), data);

  auto in = dos::Open("C:\\data.bin", dos::OpenMode::read);
  ASSERT_TRUE(in);
  std::string back(data.size(), '\0');
  size_t got = 0;
  // These reads add up to 135540 and cut the data at other places than the writes did. The next
  // read asks for 300000 and gets the 164460 left.
  for (size_t step : {size_t{3}, size_t{70000}, size_t{1}, size_t{65536}})
    got += in->read(back.data() + got, step);
  got += in->read(back.data() + got, data.size());  // more than is left: short
  EXPECT_EQ(got, data.size());
  EXPECT_EQ(back, data);
  // Reading at the end gives zero bytes and is not a failure, so callers can tell the end of a
  // file from an error.
  EXPECT_EQ(in->read(back.data(), 10), 0u);
  EXPECT_FALSE(in->failed());

  // Seeks inside and outside the buffer, from every origin.
  const struct {
    int64_t offset;
    lh::Stream::Origin origin;
    // Where tell must stand after the seek. The one-byte read that follows moves on by one, which
    // the relative rows count on: 10 becomes 11, plus 5 is 16; 16 becomes 17, minus 6 is 11.
    int64_t position;
  } seeks[] = {
      {10, lh::Stream::Origin::begin, 10},     {5, lh::Stream::Origin::current, 16},
      {-6, lh::Stream::Origin::current, 11},   {200000, lh::Stream::Origin::begin, 200000},
      {-100, lh::Stream::Origin::end, 299900}, {0, lh::Stream::Origin::begin, 0},
  };
  for (const auto& s : seeks) {
    ASSERT_TRUE(in->seek(s.offset, s.origin));
    EXPECT_EQ(in->tell(), s.position);
    char c = 0;
    ASSERT_EQ(in->read(&c, 1), 1u);
    EXPECT_EQ(c, data[static_cast<size_t>(s.position)]);
  }
  EXPECT_FALSE(in->seek(-1, lh::Stream::Origin::begin));
  EXPECT_TRUE(in->close());
}

TEST_F(DosFiles, ReadWriteAndAppendModes) {
  drives_.WriteFile("C:\\F.TXT", "0123456789");
  auto rw = dos::Open("C:\\F.TXT", dos::OpenMode::readWrite);
  ASSERT_TRUE(rw);
  char buffer[4] = {};
  ASSERT_EQ(rw->read(buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "012");
  // The stream may have read ahead, but the write must land at offset 3, where the caller stopped
  // reading, not where the buffer ends.
  EXPECT_EQ(rw->write("ab", 2), 2u);  // after a read: at the read position
  EXPECT_EQ(rw->tell(), 5);
  ASSERT_EQ(rw->read(buffer, 2), 2u);  // after a write: what follows it
  EXPECT_EQ(std::string(buffer, 2), "56");
  EXPECT_TRUE(rw->close());
  EXPECT_EQ(drives_.ReadFile("C:\\F.TXT"), "012ab56789");

  auto append = dos::Open("C:\\F.TXT", dos::OpenMode::append);
  ASSERT_TRUE(append);
  // An append stream starts at the end, so tell gives the file's length before anything is
  // written.
  EXPECT_EQ(append->tell(), 10);
  EXPECT_EQ(append->write("!", 1), 1u);
  EXPECT_TRUE(append->close());
  EXPECT_EQ(drives_.ReadFile("C:\\F.TXT"), "012ab56789!");
  // Append creates a missing file. The stream is a temporary and is gone after this statement; the
  // file remains.
  ASSERT_TRUE(dos::Open("C:\\NEW.TXT", dos::OpenMode::append));
  EXPECT_TRUE(fs::exists(c_ / "NEW.TXT"));

  auto truncate = dos::Open("C:\\F.TXT", dos::OpenMode::writeTruncate);
  ASSERT_TRUE(truncate);
  EXPECT_TRUE(truncate->close());
  // Opening for truncation empties the file even if nothing is written.
  EXPECT_EQ(fs::file_size(c_ / "F.TXT"), 0u);
}

TEST_F(DosFiles, OnlyPlainFilesOpen) {
  drives_.MakeDir("C:\\DIR");
  ASSERT_EQ(::mkfifo((c_ / "PIPE").c_str(), 0644), 0);
  // Opening a pipe normally blocks until the other end is opened, so a wrong order of checks here
  // would hang the run rather than fail it. A missing parent folder is not created in any mode.
  for (auto mode : {dos::OpenMode::read, dos::OpenMode::writeTruncate, dos::OpenMode::readWrite,
                    dos::OpenMode::append}) {
    EXPECT_FALSE(dos::Open("C:\\DIR", mode));
    EXPECT_FALSE(dos::Open("C:\\PIPE", mode));  // and does not wait for a writer
    EXPECT_FALSE(dos::Open("C:\\NODIR\\F.TXT", mode));
  }
  EXPECT_FALSE(dos::Open("C:\\MISSING.TXT", dos::OpenMode::read));
  // Read-write needs an existing file, unlike append and truncate.
  EXPECT_FALSE(dos::Open("C:\\MISSING.TXT", dos::OpenMode::readWrite));
  EXPECT_FALSE(fs::exists(c_ / "MISSING.TXT"));
}

TEST_F(DosFiles, CodecServicesWorkOnDosPaths) {
  lh::FileServices& services = dos::CodecFileServices();
  // C:\OUT does not exist; the .. removes it, and the file lands in the root, where the next calls
  // look for it.
  auto out = services.open("C:\\OUT\\..\\MEMBER.TXT", lh::FileServices::Mode::writeTruncate);
  ASSERT_TRUE(out);
  out->write("member", 6);
  ASSERT_TRUE(out->close());
  ASSERT_TRUE(services.setStamp("C:\\MEMBER.TXT", {Date(1995, 3, 4), Time(10, 20, 30)}));
  lh::DosStamp stamp;
  ASSERT_TRUE(services.getStamp("c:\\member.txt", stamp));
  EXPECT_EQ(stamp.date, Date(1995, 3, 4));
  EXPECT_EQ(stamp.time, Time(10, 20, 30));
  lh::FileServices::Facts facts;
  ASSERT_TRUE(services.describe("C:\\MEMBER.TXT", facts));
  EXPECT_FALSE(facts.isDirectory);
  EXPECT_EQ(facts.size, 6u);
  // The drive root has no name of its own but is still described as a directory. The same facts
  // object is used again, so isDirectory must be overwritten.
  ASSERT_TRUE(services.describe("C:\\", facts));
  EXPECT_TRUE(facts.isDirectory);
  EXPECT_FALSE(services.describe("C:\\NONE", facts));
  EXPECT_FALSE(services.open("C:\\NONE", lh::FileServices::Mode::read));
}

}  // namespace

namespace {

// Bare host names, sorted because directory_iterator promises no order. Names with a leading dot
// are included, so a leftover work file would show up.
std::vector<std::string> HostNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Work names pass over every file already there, in any case, and never stand for the file's
// own name: a title's VIEWER.$EX, a user's readme.$tx, the marker SETUP.$$$ stay untouched
// whether the staged file is committed or dropped.
TEST_F(DosFiles, StagedFilesNeverMeetAFileAlreadyThere) {
  // One staged name, the files lying in its folder beforehand, and the work name it must get as a
  // full DOS path.
  struct Row {
    const char* staged;
    std::vector<std::string> present;  // host names
    const char* expectedWork;
  };
  // The first work name puts a $ before the first two characters of the extension; if that is
  // taken, numbers follow. For README.TXT, .$TX is taken by readme.$tx in other case and .$00 by
  // README.$00, so .$01 is used.
  const Row rows[] = {
      {"VIEWER.EXE", {}, "C:\\T\\VIEWER.$EX"},
      {"VIEWER.EXE", {"VIEWER.$EX"}, "C:\\T\\VIEWER.$00"},
      {"README.TXT", {"readme.$tx", "README.$00"}, "C:\\T\\README.$01"},
      {"SETUP.$$$", {}, "C:\\T\\SETUP.$00"},  // its first work name is its own name
      {"NOEXT", {"NOEXT.$"}, "C:\\T\\NOEXT.$00"},
  };
  for (const Row& row : rows) {
    for (bool commit : {true, false}) {
      SCOPED_TRACE(std::string(row.staged) + (commit ? ", committed" : ", dropped"));
      // The folder is rebuilt for both outcomes, so a name left by one pass cannot push the next
      // one to another work name.
      fs::remove_all(c_ / "T");
      fs::create_directories(c_ / "T");
      std::vector<std::string> expected;
      for (const std::string& name : row.present) {
        std::ofstream(c_ / "T" / name) << "kept " << name;
        expected.push_back(name);
      }
      auto staged = dos::StagedFile::Create(std::string("C:\\T\\") + row.staged);
      ASSERT_TRUE(staged);
      // The bytes stand under the work name until the commit.
      const std::string work = std::string(row.expectedWork).substr(std::string("C:\\T\\").size());
      EXPECT_TRUE(fs::exists(c_ / "T" / work)) << work;
      EXPECT_EQ(staged->Stream().write("new", 3), 3u);
      // Only a commit adds the staged name to the folder; a dropped file must leave the folder as
      // it was.
      if (commit) {
        ASSERT_TRUE(staged->Commit());
        expected.push_back(row.staged);
      }
      // Destroying the object removes the work file of an uncommitted stage. It has to happen
      // before the folder is compared.
      staged.reset();
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(HostNames(c_ / "T"), expected);
      // The names alone would not show a file that was overwritten in place, so the contents are
      // compared as well.
      for (const std::string& name : row.present) {
        std::ifstream in(c_ / "T" / name);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, "kept " + name);
      }
    }
  }
}

}  // namespace
