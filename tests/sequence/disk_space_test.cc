// The disk-space check: the unsigned comparison, the texts 63 and 64, and the byte total it
// leaves for the progress gauge.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "setup/app/main_window.h"
#include "setup/app/sequence/disk_space.h"
#include "tests/sequence/sequence_fixture.h"
#include "tests/support/headless_session.h"
#include "tests/support/scratch_drives.h"

namespace {

using sequence_test::SetupIni;

// Runs CheckDiskSpace on scratch drives of a chosen size with a setup.ini written for the case,
// then looks at its result, the message boxes of the headless session and config.transferTotal.
// The ini file has to be written first, because LoadInstallPlan reads it into the config.plan that
// the check is given. A passed check returns 1 and shows nothing; a refusal returns 0 after one
// box, with either the shortage text or the text below.
constexpr char kUnreadable[] = "Unable to read \"setup.ini\".";

// The application name sits in strings reached through a global accessor, so they are copied
// before each test and put back after it. Otherwise "Book", which the shortage texts contain,
// would stay set for later tests.
class DiskSpaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = setup::GetSetupStrings();
    setup::GetSetupStrings().applicationName = "Book";
  }
  void TearDown() override { setup::GetSetupStrings() = saved_; }

  setup::SetupStrings saved_;
};

TEST_F(DiskSpaceTest, RequirementAgainstFreeBytes) {
  // The texts count a megabyte as 1,024,000 bytes: 4096000 gives 4.00 and 5000000 gives 4.88. A
  // requirement equal to the free space passes. "-1" is taken as unsigned 4294967295, one above
  // the 0xFFFFFFFE bytes free in its row, so it is refused and both figures round to 4194.30.
  const struct {
    const char* what;
    std::optional<std::string> required;  // nullopt: the key is absent
    std::optional<uint64_t> freeBytes;    // nullopt: no drive C:
    const char* installDir;
    int result;
    std::string message;
  } cases[] = {
      {"room to spare", "5000000", 5120000, "C:\\TITLES", 1, ""},
      {"exactly enough", "5120000", 5120000, "C:\\TITLES", 1, ""},
      {"nothing needed on a full disk", "0", 0, "C:\\TITLES", 1, ""},
      {"too little", "5000000", 4096000, "C:\\TITLES", 0,
       "There is not enough disk space available to install Book.  4.00 MB of disk space is "
       "available on drive C, 4.88 MB of disk space is needed."},
      {"the letter as written", "5000000", 4096000, "c:\\titles", 0,
       "There is not enough disk space available to install Book.  4.00 MB of disk space is "
       "available on drive c, 4.88 MB of disk space is needed."},
      {"negative is huge", "-1", 0xFFFFFFFEull, "C:\\TITLES", 0,
       "There is not enough disk space available to install Book.  4194.30 MB of disk space is "
       "available on drive C, 4194.30 MB of disk space is needed."},
      {"negative on a disk past 4 GB, whose free space saturates", "-1", 8000000000ull,
       "C:\\TITLES", 0,
       "There is not enough disk space available to install Book.  4194.30 MB of disk space is "
       "available on drive C, 4194.30 MB of disk space is needed."},
      {"any negative figure", "-2", 8000000000ull, "C:\\TITLES", 0,
       "There is not enough disk space available to install Book.  4194.30 MB of disk space is "
       "available on drive C, 4194.30 MB of disk space is needed."},
      {"no such drive", "1", std::nullopt, "C:\\TITLES", 0,
       "There is not enough disk space available to install Book.  0.00 MB of disk space is "
       "available on drive C, 0.00 MB of disk space is needed."},
      {"absent", std::nullopt, 5120000, "C:\\TITLES", 0, kUnreadable},
      {"empty", "", 5120000, "C:\\TITLES", 0, kUnreadable},
  };
  for (const auto& c : cases) {
    support::ScratchDrives drives;
    // The ini file sits on A: so that it stays readable in the row where drive C: does not exist.
    drives.AddDrive('A', dos::DriveKind::removable);
    if (c.freeBytes) drives.AddDrive('C', dos::DriveKind::fixed, c.freeBytes);
    SetupIni ini;
    // The same in each row, so "Required Space" is the one key that can be absent or empty. The
    // archive sizes in config keep their initial values, and a passed check leaves exactly these
    // 100 as the total.
    ini.Set("SETUP", "Disk Space", "100");
    if (c.required) ini.Set("SETUP", "Required Space", *c.required);
    drives.WriteFile("A:\\SETUP.INI", ini.Text());
    support::HeadlessSession session;
    setup::SetupMainWindow window("A:");
    setup::SetupConfig config;
    config.media = "DISK";
    config.plan = setup::LoadInstallPlan("A:\\SETUP.INI");

    EXPECT_EQ(setup::CheckDiskSpace(window, config, c.installDir, "A:"), c.result) << c.what;
    if (c.message.empty()) {
      EXPECT_TRUE(session.MessageBoxes().empty()) << c.what;
      EXPECT_EQ(config.transferTotal, 100u) << c.what;
    } else {
      ASSERT_EQ(session.MessageBoxes().size(), 1u) << c.what;
      EXPECT_EQ(session.MessageBoxes()[0].text, c.message) << c.what;
      EXPECT_EQ(session.MessageBoxes()[0].style, win::MB_OK | win::MB_ICONEXCLAMATION);
    }
    window.DestroyWindow();
  }
}

TEST_F(DiskSpaceTest, TransferTotalAddsArchivesForDisksAndCdromsAndGlueTwice) {
  // With the sizes set below, the archives add 200 + 300 = 500 and the glue files 2 * (10 + 20) =
  // 60. So 1000 becomes 1560 for a disk or CD-ROM, but 1060 for COMPUSERVE, which leaves the
  // archives out. -600 + 560 is -40, kept as 4294967296 - 40 = 4294967256.
  const struct {
    const char* media;
    const char* diskSpace;
    uint32_t total;
  } cases[] = {
      {"DISK", "1000", 1560},        {"cdrom", "1000", 1560},
      {"COMPUSERVE", "1000", 1060},  {"DISK", "-560", 0},  // the additions wrap around in 32 bits
      {"DISK", "-600", 4294967256u},
  };
  for (const auto& c : cases) {
    support::ScratchDrives drives;
    drives.AddDrive('C', dos::DriveKind::fixed, 1u << 20);
    drives.WriteFile("C:\\DIST\\SETUP.INI", SetupIni()
                                                .Set("Setup", "Required Space", "10")
                                                .Set("Setup", "Disk Space", c.diskSpace)
                                                .Text());
    support::HeadlessSession session;
    setup::SetupMainWindow window("C:\\DIST");
    setup::SetupConfig config;
    config.media = c.media;
    config.exeZFilesSize = 200;
    config.dbZFilesSize = 300;
    config.exeGlueFilesSize = 10;
    config.dbGlueFilesSize = 20;
    config.plan = setup::LoadInstallPlan("C:\\DIST\\SETUP.INI");
    EXPECT_EQ(setup::CheckDiskSpace(window, config, "C:\\BOOK", "C:\\DIST"), 1) << c.media;
    EXPECT_EQ(config.transferTotal, c.total) << c.media << " " << c.diskSpace;
    window.DestroyWindow();
  }
}

TEST_F(DiskSpaceTest, MissingDiskSpaceAfterThePassedCheck) {
  support::ScratchDrives drives;
  drives.AddDrive('C', dos::DriveKind::fixed, 5000);
  drives.WriteFile("C:\\DIST\\SETUP.INI", SetupIni().Set("SETUP", "Required Space", "4000").Text());
  support::HeadlessSession session;
  setup::SetupMainWindow window("C:\\DIST");
  setup::SetupConfig config;
  config.plan = setup::LoadInstallPlan("C:\\DIST\\SETUP.INI");
  // 4000 required against 5000 free passes the comparison, yet the call returns 0, since the
  // absent "Disk Space" is needed only afterwards.
  EXPECT_EQ(setup::CheckDiskSpace(window, config, "C:\\BOOK", "C:\\DIST"), 0);
  ASSERT_EQ(session.MessageBoxes().size(), 1u);
  EXPECT_EQ(session.MessageBoxes()[0].text, kUnreadable);
  EXPECT_EQ(config.transferTotal, 4000u) << "the requirement stays as the total";
  window.DestroyWindow();
}

}  // namespace
