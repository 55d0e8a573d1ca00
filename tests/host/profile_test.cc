// Profile files: reading rules, integers, writing that keeps every other byte, the cache.
#include "setup/host/win16/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "setup/host/drives/dos.h"
#include "setup/host/profile_text.h"
#include "setup/host/session/settings.h"
#include "tests/support/scratch_drives.h"

namespace fs = std::filesystem;

namespace {

using support::PlainSettings;

// Fetches one profile string and checks on each call that the returned count equals the length of
// the text handed back, so the tests below need only compare the text.
std::string Read(const std::string& section, const std::string& key, const std::string& def,
                 size_t buffer = 256, const std::string& file = "C:\\SETUP\\SETUP.INI") {
  // The preset text shows up in the result if the call leaves its output untouched, which matters
  // most where the expected answer is an empty string.
  std::string out = "garbage";
  const size_t n = win::GetPrivateProfileString(section, key, def, out, buffer, file);
  EXPECT_EQ(n, out.size());
  return out;
}

// Gives each test its own scratch drive C:. No other drive is added, so the tests use Q: as a
// drive that does not exist.
class Profiles : public ::testing::Test {
 protected:
  // The drive is added before the drive map is fetched for the settings; every path in these tests
  // starts from C:.
  void SetUp() override {
    drives_.AddDrive('C');
    session::ApplySettings(PlainSettings(dos::GetDriveMap()));
  }
  // Puts back settings without the scratch drive map. TearDown runs before the fixture's members
  // are destroyed, so this happens while drives_ still exists.
  void TearDown() override { session::ApplySettings(PlainSettings()); }
  support::ScratchDrives drives_;
};

// The order of lines matters here. The second [SETUP] must follow the first to show that its keys
// are not reached, and the last line must stay without a line end. [LF] is the only section whose
// lines end in a bare LF.
constexpr char kSample[] =
    "; a comment before any section\r\n"
    "Stray=before any section\r\n"
    "[Setup]\r\n"
    "  Media =  CDROM  \r\n"
    "Empty=\r\n"
    "Blank=   \r\n"
    "Quoted=\" padded \"\r\n"
    "Single='x'\r\n"
    "Mismatched=\"abc'\r\n"
    "Lone=\"\r\n"
    "Inline=value ; not a comment\r\n"
    "Twice=first\r\n"
    "TWICE=second\r\n"
    ";Commented=yes\r\n"
    "   ;Indented=yes\r\n"
    "NoEquals\r\n"
    "Long=abcdefghij\r\n"
    "exclude file 1=a.txt\r\n"
    "Equals=a=b\r\n"
    "[ Other ]\r\n"
    "Key=other\r\n"
    "[SETUP]\r\n"
    "Later=in a repeated section\r\n"
    "[Unclosed\r\n"
    "Key=unclosed\r\n"
    "[LF]\n"
    "Key=lf only\n"
    "Last=no line end";

TEST_F(Profiles, ReadingRules) {
  drives_.WriteFile("C:\\SETUP\\SETUP.INI", kSample);
  const struct {
    const char* section;
    const char* key;
    const char* def;
    // The size counts room for a terminator: with 5, "abcdefghij" comes back as "abcd", and 11 is
    // the smallest size that returns all ten characters. Sizes 1 and 0 both give an empty string.
    size_t buffer;
    const char* expected;
    const char* why;
  } cases[] = {
      {"Setup", "Media", "", 256, "CDROM", "blanks around key and value trimmed"},
      {"SETUP", "media", "", 256, "CDROM", "sections and keys compare blind to case"},
      {"setup", "MEDIA", "", 256, "CDROM", ""},
      {"SETUP", "Empty", "$NULL$", 256, "", "present and empty: not the default"},
      {"SETUP", "Blank", "$NULL$", 256, "", "blanks only: empty"},
      {"SETUP", "Absent", "$NULL$", 256, "$NULL$", "absent: the default"},
      {"SETUP", "Quoted", "", 256, " padded ", "matching quotes removed"},
      {"SETUP", "Single", "", 256, "x", "single quotes too"},
      {"SETUP", "Mismatched", "", 256, "\"abc'", "quotes that do not match stay"},
      {"SETUP", "Lone", "", 256, "\"", "a lone quote stays"},
      {"SETUP", "Inline", "", 256, "value ; not a comment", "no inline comments"},
      {"SETUP", "Twice", "", 256, "first", "the first of repeated keys"},
      {"SETUP", "Commented", "no", 256, "no", "comment lines"},
      {"SETUP", "Indented", "no", 256, "no", ""},
      {"SETUP", ";Commented", "no", 256, "no", ""},
      {"SETUP", "NoEquals", "no", 256, "no", "a line without = is no key"},
      {"SETUP", "Stray", "no", 256, "no", "keys before any section belong to none"},
      {"SETUP", "Later", "no", 256, "no", "only the first section of a name is read"},
      {"SETUP", "exclude file 1", "", 256, "a.txt", "blanks inside keys"},
      {"SETUP", "Equals", "", 256, "a=b", "the first = splits"},
      {"SETUP", "Long", "", 5, "abcd", "cut to the buffer minus 1"},
      {"SETUP", "Long", "", 11, "abcdefghij", "exactly fits"},
      {"SETUP", "Long", "", 1, "", "a buffer of 1 holds nothing"},
      {"SETUP", "Long", "", 0, "", "nor does one of 0"},
      {"SETUP", "Absent", "0123456789", 4, "012", "the default is cut too"},
      {"Other", "Key", "", 256, "other", "blanks inside the brackets"},
      {"Unclosed", "Key", "", 256, "unclosed", "a header without ]"},
      {"LF", "Key", "", 256, "lf only", "LF line ends"},
      {"LF", "Last", "", 256, "no line end", "the last line needs no end"},
      {"Missing", "Key", "dflt", 256, "dflt", "absent section"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Read(c.section, c.key, c.def, c.buffer), c.expected)
        << "[" << c.section << "] " << c.key << ": " << c.why;

  // A missing file and a missing drive both look like an absent key to the caller: the default
  // comes back, with no separate error.
  EXPECT_EQ(Read("SETUP", "Media", "dflt", 256, "C:\\SETUP\\NONE.INI"), "dflt");
  EXPECT_EQ(Read("SETUP", "Media", "dflt", 256, "Q:\\SETUP.INI"), "dflt");
}

// Values wrap to a signed 16-bit integer: 70000 - 65536 = 4464, and 65535 becomes -1. The default
// of 99 is used for an absent or empty value, while text without digits, such as "abc" or "-",
// gives 0. Digits are read up to the first other character, so "12x" is 12.
TEST_F(Profiles, IntegersAre16BitWithTheirDefault) {
  drives_.WriteFile("C:\\N.INI",
                    "[N]\r\nPlain=42\r\nSigned= -7\r\nPlus=+3\r\nTrailing=12x\r\nWord=abc\r\n"
                    "Empty=\r\nBig=70000\r\nAll=65535\r\nHuge=99999999999999999999999\r\n"
                    "Sign=-\r\nQuoted=\"8\"\r\n");
  const struct {
    const char* key;
    int expected;
  } cases[] = {
      {"Plain", 42},  {"Signed", -7}, {"Plus", 3}, {"Trailing", 12}, {"Word", 0},   {"Empty", 99},
      {"Absent", 99}, {"Big", 4464},  {"All", -1}, {"Sign", 0},      {"Quoted", 8},
  };
  for (const auto& c : cases)
    EXPECT_EQ(win::GetPrivateProfileInt("N", c.key, 99, "C:\\N.INI"), c.expected) << c.key;
  // The number is too long for any built-in integer type, so only the 16-bit range of the result
  // is checked and not a particular value.
  const int huge = win::GetPrivateProfileInt("N", "Huge", 0, "C:\\N.INI");
  EXPECT_GE(huge, -32768);
  EXPECT_LE(huge, 32767);
}

TEST(ProfileEdit, KeepsEveryOtherByte) {
  // Mixes LF and CRLF line ends, has blanks around one = and lacks a final line end, so an edit
  // that normalised lines it was not asked to change would fail the comparison.
  const std::string text =
      "; keep me\n"
      "[A]\r\n"
      "x = 1 \r\n"
      "y=2\n"
      "\r\n"
      "[B]\r\n"
      "z=3";
  const std::string endsBlank = "[A]\r\nx=1\r\n\r\n";
  const struct {
    // A reference, so the strings named in the table must outlive it; text and endsBlank are
    // locals declared before it.
    const std::string& input;
    const char* section;
    const char* key;
    // Null removes the key, while an empty string writes the key with nothing after the =.
    const char* value;
    std::string expected;
    const char* why;
  } cases[] = {
      {text, "a", "X", "9", "; keep me\n[A]\r\nx=9\r\ny=2\n\r\n[B]\r\nz=3",
       "replace keeps the key"},
      {text, "A", "new", "v", "; keep me\n[A]\r\nx = 1 \r\ny=2\nnew=v\r\n\r\n[B]\r\nz=3",
       "after the section's last entry"},
      {text, "B", "w", "", "; keep me\n[A]\r\nx = 1 \r\ny=2\n\r\n[B]\r\nz=3\r\nw=\r\n",
       "an empty value; a missing line end is made good"},
      {text, "C", "k", "v", text + "\r\n\r\n[C]\r\nk=v\r\n", "a new section at the end"},
      {endsBlank, "C", "k", "v", endsBlank + "[C]\r\nk=v\r\n",
       "a text that ends in a blank line gets no second one"},
      {text, "A", "x", nullptr, "; keep me\n[A]\r\ny=2\n\r\n[B]\r\nz=3", "a key removed"},
      {text, "A", "none", nullptr, text, "removing an absent key changes nothing"},
      {text, "a", nullptr, nullptr, "; keep me\n[B]\r\nz=3", "a section removed"},
      {text, "a", nullptr, "ignored", "; keep me\n[B]\r\nz=3", "no key: the section goes"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(win::profile::Edit(c.input, c.section, c.key, c.value), c.expected) << c.why;

  // An empty text gets no blank line ahead of its first section, unlike the text above that ends
  // in z=3.
  EXPECT_EQ(win::profile::Edit("", "S", "k", "v"), "[S]\r\nk=v\r\n");
  // Both k=1 and K=2 go, since removing only the first would let a read find the second. The k=3
  // under the later [s] stays, because reads stop at the first section of a name.
  EXPECT_EQ(win::profile::Edit("[S]\r\nk=1\r\nK=2\r\n[T]\r\n[s]\r\nk=3\r\n", "S", "k", nullptr),
            "[S]\r\n[T]\r\n[s]\r\nk=3\r\n")
      << "every copy in the section that is read goes";
  // If only the first [S] went, the later [s] would become the one that is read and k=3 would
  // appear.
  EXPECT_EQ(win::profile::Edit("[S]\r\nk=1\r\n[T]\r\n[s]\r\nk=3\r\n", "S", nullptr, nullptr),
            "[T]\r\n")
      << "every section of the name goes";
}

TEST_F(Profiles, WritingFiles) {
  // A file that is not there is made; removing from one that is not there makes none.
  EXPECT_TRUE(win::WritePrivateProfileString("S", "k", nullptr, "C:\\NEW.INI"));
  EXPECT_TRUE(win::WritePrivateProfileString("S", nullptr, nullptr, "C:\\NEW.INI"));
  EXPECT_FALSE(drives_.HostExists("C:\\NEW.INI"));
  EXPECT_TRUE(win::WritePrivateProfileString("Books", "Title", "C:\\BOOK", "C:\\NEW.INI"));
  EXPECT_EQ(drives_.ReadFile("C:\\NEW.INI"), "[Books]\r\nTitle=C:\\BOOK\r\n");
  EXPECT_EQ(Read("books", "TITLE", "", 256, "C:\\NEW.INI"), "C:\\BOOK");

  // A write makes a missing file but not a missing directory, and reports failure for that as for
  // an unknown drive.
  EXPECT_FALSE(win::WritePrivateProfileString("S", "k", "v", "C:\\NODIR\\X.INI"));
  EXPECT_FALSE(win::WritePrivateProfileString("S", "k", "v", "Q:\\X.INI"));

  // A read-only profile is left alone.
  drives_.WriteFile("C:\\RO.INI", "[S]\r\nk=1\r\n", std::nullopt, dos::ATTR_READONLY);
  // The failed write must also leave the old bytes in place, which the next line checks.
  EXPECT_FALSE(win::WritePrivateProfileString("S", "k", "2", "C:\\RO.INI"));
  EXPECT_EQ(drives_.ReadFile("C:\\RO.INI"), "[S]\r\nk=1\r\n");
}

TEST_F(Profiles, AFileNameWithoutAPathIsInTheWindowsDirectory) {
  EXPECT_TRUE(win::WritePrivateProfileString("Title", "WP", "WINWORD", "TITLE.INI"));
  EXPECT_EQ(drives_.ReadFile("C:\\WINDOWS\\TITLE.INI"), "[Title]\r\nWP=WINWORD\r\n");
  // The bare name finds the file in a different case from the one it was written with, and the
  // full path below reaches the same file.
  EXPECT_EQ(Read("Title", "WP", "", 256, "title.ini"), "WINWORD");
  EXPECT_EQ(Read("Title", "WP", "", 256, "C:\\WINDOWS\\TITLE.INI"), "WINWORD");
}

TEST_F(Profiles, ReadsSeeEveryChange) {
  drives_.WriteFile("C:\\C.INI", "[S]\r\nk=aaaa\r\n");
  EXPECT_EQ(Read("S", "k", "", 256, "C:\\C.INI"), "aaaa");
  // Same size, same second: only the bytes tell.
  drives_.WriteFile("C:\\C.INI", "[S]\r\nk=bbbb\r\n");
  EXPECT_EQ(Read("S", "k", "", 256, "C:\\C.INI"), "bbbb");
  // A change made through the profile call itself must reach the next read, just like one made
  // behind its back.
  EXPECT_TRUE(win::WritePrivateProfileString("S", "k", "cccc", "C:\\C.INI"));
  EXPECT_EQ(Read("S", "k", "", 256, "C:\\C.INI"), "cccc");

  // A settled file (older than the timestamp granularity) is trusted by its identity, and a
  // change of it still shows through its size or time.
  const fs::path host = drives_.Host("C:\\C.INI");
  // Moves the file's time an hour back so that it counts as settled; the file was written moments
  // ago and would otherwise be too recent.
  fs::last_write_time(host, fs::file_time_type::clock::now() - std::chrono::hours(1));
  EXPECT_EQ(Read("S", "k", "", 256, "C:\\C.INI"), "cccc");
  // The repeated read covers the case where the file's content is already known from the read
  // before.
  EXPECT_EQ(Read("S", "k", "", 256, "C:\\C.INI"), "cccc");
  // The new value is two bytes shorter and the write gives the file a current time, so both signs
  // of a change are present.
  drives_.WriteFile("C:\\C.INI", "[S]\r\nk=dd\r\n");
  EXPECT_EQ(Read("S", "k", "", 256, "C:\\C.INI"), "dd");
  // Deletes the file directly on the host; the next read must give the default and not the
  // remembered "dd".
  fs::remove(host);
  EXPECT_EQ(Read("S", "k", "gone", 256, "C:\\C.INI"), "gone");
}

}  // namespace
