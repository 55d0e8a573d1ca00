// The drives an installation gives a Wine prefix: the link, the kind in system.reg, the copy
// of an image, a letter the user has taken, and the removal of only what is still as written.
#include "setup/host/session/wine_prefix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "setup/host/drives/dos.h"
#include "tests/support/scratch_drives.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The last section has a d: line of its own, so an edit that searched the whole text and not the
// drives section alone would be caught.
const char kRegistry[] =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n\n"
    "[Software\\\\Wine\\\\Drives] 1700000000\n"
    "#time=1d9f\n"
    "\"e:\"=\"floppy\"\n\n"
    "[Software\\\\Wine\\\\Other] 1700000000\n"
    "\"d:\"=\"hd\"\n";

TEST(WineRegistryText, DriveLinesAddedAndTakenBackByteForByte) {
  const std::string line = "\"d:\"=\"cdrom\"";
  struct Case {
    const char* what;
    std::string before;
  };
  const Case cases[] = {
      {"a section with another drive", kRegistry},
      {"no section yet", "WINE REGISTRY Version 2\n\n[Software\\\\Wine\\\\Other] 1\n\"a\"=\"b\"\n"},
      {"the only section, kept although empty", "[Software\\\\Wine\\\\Drives] 1\n#time=1\n"},
      {"no final newline", "WINE REGISTRY Version 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // AddDriveLine sets this when it had to write the section heading itself, and RemoveDriveLine
    // takes it back to know whether an emptied section may go. In the third case the heading was
    // there before, so it stays with only its time line under it.
    bool created = false;
    const std::string added = session::wine::AddDriveLine(c.before, line, created);
    EXPECT_EQ(created, c.before.find("Drives") == std::string::npos);
    EXPECT_NE(added.find(line + "\n"), std::string::npos);
    const std::string removed = session::wine::RemoveDriveLine(added, line, created);
    // A file without a final newline gets one.
    EXPECT_EQ(removed, c.before.back() == '\n' ? c.before : c.before + "\n");
  }
  // Only the line as written goes, and only from the drives section.
  EXPECT_EQ(session::wine::RemoveDriveLine(kRegistry, "\"d:\"=\"hd\"", true), kRegistry);
  // The value counts as well as the letter: e: is a floppy here, so a line saying cdrom matches
  // nothing.
  EXPECT_EQ(session::wine::RemoveDriveLine(kRegistry, "\"e:\"=\"cdrom\"", true), kRegistry);
}

// The program's kind from its header, as --run tells a 16-bit program from one Wine runs.
TEST(ProgramKind, ToldFromTheHeader) {
  support::ScratchDrives drives;
  drives.AddDrive('C');
  // Builds 64 bytes of MZ header with the relocation offset at 0x18 and the new header's offset,
  // low byte first, at 0x3C, then appends the signature.
  const auto header = [](uint8_t relocations, uint32_t newHeader, const std::string& signature) {
    std::string bytes(64, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x18] = static_cast<char>(relocations);
    for (int i = 0; i < 4; ++i) bytes[0x3C + i] = static_cast<char>(newHeader >> (8 * i));
    // Padding puts the signature exactly where the offset points. An offset of 4096 or more is
    // only written as a number, so the 0x7FFFFFF0 case makes a 64-byte file and not one of two
    // gigabytes.
    if (newHeader < 4096) bytes.resize(std::max<size_t>(bytes.size(), newHeader));
    return bytes + signature;
  };
  using session::wine::ProgramKind;
  const struct {
    const char* what;
    std::string bytes;
    ProgramKind kind;
  } cases[] = {
      {"16-bit Windows", header(0x40, 0x80, std::string("NE\x05\x3C", 4)), ProgramKind::ne},
      {"Win32 or Win64", header(0x40, 0x80, std::string("PE\0\0", 4)), ProgramKind::pe},
      {"DOS, relocations at 0x1C", header(0x1C, 0, ""), ProgramKind::dos},
      {"NE, relocations at 0x1C", header(0x1C, 0x80, std::string("NE\x05\x3C", 4)),
       ProgramKind::ne},
      {"DOS, new header past the end", header(0x40, 0x7FFFFFF0, ""), ProgramKind::dos},
      {"PE without its zeros", header(0x40, 0x40, "PEXX"), ProgramKind::dos},
      {"no MZ", "#!/bin/sh\n", ProgramKind::unknown},
      {"empty", "", ProgramKind::unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    drives.WriteFile("C:\\P.EXE", c.bytes);
    EXPECT_EQ(session::wine::ReadProgramKind("C:\\P.EXE"), c.kind);
  }
  EXPECT_EQ(session::wine::ReadProgramKind("C:\\NONE.EXE"), ProgramKind::unknown);
}

// A prefix with a c: link and kRegistry as its system.reg, inside the scratch root beside the
// drives. D: is a CD-ROM drive on an empty folder until a test maps it to something else.
class WinePrefix : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.AddDrive('C');
    media_ = drives_.AddDrive('D', dos::DriveKind::cdrom);
    prefix_ = drives_.Root() / "prefix";
    fs::create_directories(prefix_ / "dosdevices");
    fs::create_directory_symlink(drives_.Root() / "C", prefix_ / "dosdevices" / "c:");
    // The unnamed stream is closed at the end of this statement, so the registry is on disk before
    // the test body reads it.
    std::ofstream(prefix_ / "system.reg", std::ios::binary) << kRegistry;
  }
  support::ScratchDrives drives_;
  fs::path prefix_, media_;
};

TEST_F(WinePrefix, TheMediaDriveIsLinkedWithItsKindAndTakenBack) {
  const auto outcome = session::wine::ProvideDrives(prefix_.string(), "d");
  ASSERT_EQ(outcome.added.size(), 1u);
  EXPECT_EQ(fs::read_symlink(prefix_ / "dosdevices" / "d:"), fs::canonical(media_));
  // The new line goes straight after the section's time line, ahead of the e: line that was there.
  EXPECT_NE(Read(prefix_ / "system.reg").find("#time=1d9f\n\"d:\"=\"cdrom\"\n\"e:\""),
            std::string::npos);
  ASSERT_EQ(outcome.notes.size(), 1u);
  EXPECT_EQ(outcome.notes[0],
            "tinstall: under Wine the title finds drive D: at " + fs::canonical(media_).string());
  // The medium's folder is the user's: nothing is written into it.
  EXPECT_TRUE(fs::is_empty(media_));

  // A second installation finds the drive there and adds nothing.
  EXPECT_TRUE(session::wine::ProvideDrives(prefix_.string(), "D").added.empty());

  // RemoveDrive returns a note for what it had to leave; an empty list goes with both the link and
  // the registry line being gone.
  EXPECT_TRUE(session::wine::RemoveDrive(outcome.added[0]).empty());
  // is_symlink looks at the link itself; exists would follow it and also say no for a link that
  // leads nowhere.
  EXPECT_FALSE(fs::is_symlink(prefix_ / "dosdevices" / "d:"));
  EXPECT_EQ(Read(prefix_ / "system.reg"), kRegistry);
}

TEST_F(WinePrefix, ALetterTheUserHasTakenIsKept) {
  const fs::path theirs = drives_.Root() / "their-disc";
  fs::create_directories(theirs);
  fs::create_directory_symlink(theirs, prefix_ / "dosdevices" / "d:");
  const auto outcome = session::wine::ProvideDrives(prefix_.string(), "D");
  EXPECT_TRUE(outcome.added.empty());
  EXPECT_EQ(fs::read_symlink(prefix_ / "dosdevices" / "d:"), theirs);
  EXPECT_EQ(Read(prefix_ / "system.reg"), kRegistry);
  ASSERT_EQ(outcome.notes.size(), 1u);
  EXPECT_NE(outcome.notes[0].find("is already " + theirs.string() + " and is kept"),
            std::string::npos);
}

TEST_F(WinePrefix, WhatTheUserChangedSinceIsNotTakenBack) {
  const auto outcome = session::wine::ProvideDrives(prefix_.string(), "D");
  ASSERT_EQ(outcome.added.size(), 1u);
  // The user points d: elsewhere and gives it another kind.
  const fs::path theirs = drives_.Root() / "their-disc";
  fs::create_directories(theirs);
  fs::remove(prefix_ / "dosdevices" / "d:");
  fs::create_directory_symlink(theirs, prefix_ / "dosdevices" / "d:");
  std::string registry = Read(prefix_ / "system.reg");
  // 12 is the length of the drive line without its line end: 4 for the quoted letter, 1 for the
  // equals sign, 7 for the quoted kind. If the line were not there, replace would throw on npos.
  registry.replace(registry.find("\"d:\"=\"cdrom\""), 12, "\"d:\"=\"hd\"");
  std::ofstream(prefix_ / "system.reg", std::ios::binary) << registry;

  const auto kept = session::wine::RemoveDrive(outcome.added[0]);
  // One note is enough although both the link and the kind differ, and neither is touched.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].find("leads elsewhere now"), std::string::npos);
  EXPECT_EQ(fs::read_symlink(prefix_ / "dosdevices" / "d:"), theirs);
  EXPECT_EQ(Read(prefix_ / "system.reg"), registry);
}

// An image of any CD kind is copied for the prefix with the label its reader shows, which Wine
// gives the drive (vol d:).
TEST_F(WinePrefix, ACdImageIsCopiedWithItsLabel) {
  const fs::path tree = drives_.Root() / "tree", images = drives_.Root() / "images";
  fs::create_directories(tree / "DATA");
  fs::create_directories(images);
  std::ofstream(tree / "DATA" / "ALMANAC.DB", std::ios::binary) << "entries\r\n";
  const std::string iso = (images / "ATLAS.ISO").string();
  // The script is found from this source file's own path, so the path the compiler was given must
  // still hold where the test runs.
  const std::string sectors =
      (fs::path(__FILE__).parent_path().parent_path() / "e2e" / "cd_sectors.py").string();
  // Needs genisoimage and python3. The first makes the ISO with its label, the second turns that
  // ISO into 2352-byte sectors, so both images hold the same tree.
  ASSERT_EQ(std::system(("genisoimage -quiet -V ATLAS_95 -o '" + iso + "' '" + tree.string() +
                         "' && python3 '" + sectors + "' '" + (images / "ATLAS.BIN").string() +
                         "' MODE1/2352 '" + iso + "'")
                            .c_str()),
            0);
  std::ofstream(images / "ATLAS.CUE", std::ios::binary)
      << "FILE \"ATLAS.BIN\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n";
  for (const char* image : {"ATLAS.ISO", "ATLAS.CUE"}) {
    SCOPED_TRACE(image);
    // Only D: gets another host path; the other drives are carried over, since the whole map is
    // handed back.
    std::vector<dos::DriveSpec> map = dos::GetDriveMap();
    for (dos::DriveSpec& spec : map)
      if (spec.letter == 'D') spec.hostPath = (images / image).string();
    dos::SetDriveMap(map);
    const auto outcome = session::wine::ProvideDrives(prefix_.string(), "D");
    ASSERT_EQ(outcome.added.size(), 1u) << (outcome.notes.empty() ? "" : outcome.notes[0]);
    const fs::path copy = prefix_ / "tinstall-media" / "d";
    EXPECT_EQ(fs::read_symlink(prefix_ / "dosdevices" / "d:"), copy);
    EXPECT_EQ(Read(copy / "DATA" / "ALMANAC.DB"), "entries\r\n");
    EXPECT_EQ(Read(copy / ".windows-label"), "ATLAS_95");
    // Removal also takes the copy and the tinstall-media folder, so the second image starts from a
    // prefix without d: and has to be copied itself.
    EXPECT_TRUE(session::wine::RemoveDrive(outcome.added[0]).empty());
    EXPECT_FALSE(fs::exists(prefix_ / "tinstall-media"));
  }
}

}  // namespace
