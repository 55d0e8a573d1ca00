// Drive classification and free space over a drive map of every kind.
#include <gtest/gtest.h>

#include "setup/util/util.h"
#include "tests/support/scratch_drives.h"

namespace {

TEST(Drives, ClassifyEveryKind) {
  support::ScratchDrives drives;
  drives.AddDrive('A', dos::DriveKind::removable);
  drives.AddDrive('C', dos::DriveKind::fixed);
  drives.AddDrive('D', dos::DriveKind::cdrom);
  drives.AddDrive('E', dos::DriveKind::ramdisk);
  drives.AddDrive('F', dos::DriveKind::remote);
  drives.AddDrive('Z', dos::DriveKind::cdrom);
  // B is left out of the map, so it must be absent rather than invalid. '@' and '[' are the
  // neighbours of 'A' and 'Z', and '{' follows 'z', which catches range checks that are off by
  // one.
  const struct {
    char letter;
    int type;
  } cases[] = {
      {'A', util::DRIVE_REMOVABLE}, {'B', util::DRIVE_ABSENT},    {'C', util::DRIVE_FIXED},
      {'D', util::DRIVE_CDROM},     {'E', util::DRIVE_RAMDISK},   {'F', util::DRIVE_REMOTE},
      {'Z', util::DRIVE_CDROM},     {'a', util::DRIVE_REMOVABLE}, {'d', util::DRIVE_CDROM},
      {'e', util::DRIVE_RAMDISK},   {'[', util::DRIVE_INVALID},   {'@', util::DRIVE_INVALID},
      {'{', util::DRIVE_INVALID},   {'1', util::DRIVE_INVALID},   {'\xC4', util::DRIVE_INVALID},
  };
  for (const auto& c : cases) EXPECT_EQ(util::ClassifyDrive(c.letter), c.type) << c.letter;
}

TEST(Drives, FreeBytesAreA32BitFigure) {
  support::ScratchDrives drives;
  drives.AddDrive('C', dos::DriveKind::fixed, 5'000'000);
  drives.AddDrive('D', dos::DriveKind::fixed, 1'234'567);
  // The low 32 bits of this figure are 0x80000000, so plain truncation would report 2 GiB.
  drives.AddDrive('E', dos::DriveKind::fixed, uint64_t{10} << 30);  // 10 GiB
  drives.AddDrive('F', dos::DriveKind::fixed, 0);
  EXPECT_EQ(util::DriveFreeBytes('C'), 5'000'000u);
  EXPECT_EQ(util::DriveFreeBytes('c'), 5'000'000u);
  EXPECT_EQ(util::DriveFreeBytes('D'), 1'234'567u);
  // Too large for 32 bits: the largest figure, never a wrapped small one.
  EXPECT_EQ(util::DriveFreeBytes('E'), 0xFFFFFFFFu);
  // Zero is the answer for a full drive, an absent one and an invalid letter alike, so a caller
  // cannot tell them apart by this figure.
  EXPECT_EQ(util::DriveFreeBytes('F'), 0u);
  EXPECT_EQ(util::DriveFreeBytes('B'), 0u);
  EXPECT_EQ(util::DriveFreeBytes('['), 0u);
}

TEST(Drives, EmptyFloppyDriveExistsButCannotBeRead) {
  support::ScratchDrives drives;
  drives.AddDrive('C');
  // Starts from the map that is already set, so that C stays in it when A is added.
  std::vector<dos::DriveSpec> map = dos::GetDriveMap();
  map.push_back({'A', "", dos::DriveKind::removable, {}, {}});  // no disk in the drive
  dos::SetDriveMap(map);
  // With or without the backslash, a drive root needs only the drive itself. A directory below it
  // needs a readable disk, so that test fails.
  EXPECT_EQ(util::DirExists("A:"), 1);
  EXPECT_EQ(util::DirExists("A:\\"), 1);
  EXPECT_EQ(util::DirExists("A:\\DIR"), 0);
  EXPECT_EQ(util::ClassifyDrive('A'), util::DRIVE_REMOVABLE);
  EXPECT_EQ(util::DriveFreeBytes('A'), 0u);
}

}  // namespace
