// DOS paths over host folders: lookup, creation, clamping, hostile paths, drives and disks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "setup/host/drives/dos.h"
#include "setup/host/drives/dos_internal.h"
#include "tests/support/scratch_drives.h"

namespace fs = std::filesystem;

namespace {

// Checks how DOS paths turn into host paths and back, and what the mapped drives report about
// themselves. The DosPaths fixture maps C: and a CD-ROM D: onto scratch folders; its tests resolve
// names in differing case, change folders behind the layer's back and try paths and links that
// lead out of a drive. Expected results are built from the host folders, so a wrong mapping shows
// even where the DOS side agrees with itself. The DosDrives and DosDisks tests set up their own
// drives for types, boot sectors, free space and disk changes.
bool Inside(const fs::path& path, const fs::path& root) {
  const std::string p = path.string(), r = root.string();
  // A bare prefix test is not enough: with the root /r/C, the path /r/CX/secret also starts with
  // it, but the next character is X and not a slash. The comparison is on text alone and follows
  // no links.
  return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/');
}

// A file that is gone reads as an empty string, so comparing with the expected text also catches a
// deletion.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DosPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = drives_.AddDrive('C');
    d_ = drives_.AddDrive('D', dos::DriveKind::cdrom);
  }
  support::ScratchDrives drives_;
  fs::path c_, d_;
};

TEST_F(DosPaths, ExistingNamesAreFoundWithoutRegardToCase) {
  drives_.WriteFile("C:\\Setup\\Readme.Txt", "hello");
  const auto host = dos::ToHostPath("c:\\SETUP\\README.TXT");
  ASSERT_TRUE(host);
  // The answer is in the host's own spelling, not the caller's; on a case-sensitive file system
  // the caller's spelling would open nothing.
  EXPECT_EQ(*host, (c_ / "Setup" / "Readme.Txt").string());
  EXPECT_TRUE(dos::Exists("C:\\setup\\readme.txt"));
  EXPECT_TRUE(dos::Exists("C:\\SETUP\\README.TXT."));  // a trailing dot is no extension
  EXPECT_FALSE(dos::Exists("C:\\SETUP\\README"));
}

TEST_F(DosPaths, NewNamesAreCreatedAsWrittenUnderTheExistingSpelling) {
  drives_.MakeDir("C:\\Setup");
  // The parent is found as Setup and only the new last name is taken as written.
  ASSERT_TRUE(dos::MakeDirectory("C:\\SETUP\\NewDir"));
  auto out = dos::Open("C:\\setup\\newdir\\File.Dat", dos::OpenMode::writeTruncate);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->write("x", 1), 1u);
  EXPECT_TRUE(out->close());
  EXPECT_TRUE(fs::is_regular_file(c_ / "Setup" / "NewDir" / "File.Dat"));
  // One entry in the root proves that no second folder SETUP or setup was made beside the existing
  // one.
  EXPECT_EQ(std::distance(fs::directory_iterator(c_), fs::directory_iterator()), 1);
}

TEST_F(DosPaths, CaseTwinsResolveToTheSameNameEveryTime) {
  // Two host names that DOS cannot tell apart: the exact spelling first, else the lowest.
  drives_.WriteFile("C:\\b.txt", "lower");
  drives_.WriteFile("C:\\B.TXT", "upper");
  EXPECT_EQ(*dos::ToHostPath("C:\\b.txt"), (c_ / "b.txt").string());
  EXPECT_EQ(*dos::ToHostPath("C:\\B.TXT"), (c_ / "B.TXT").string());
  // B.txt matches neither file exactly, so the lower name in byte order wins: B.TXT, since B is
  // 0x42 and b is 0x62. A fixed rule keeps the answer from depending on the order in which the
  // host lists the folder.
  EXPECT_EQ(*dos::ToHostPath("C:\\B.txt"), (c_ / "B.TXT").string());
}

TEST_F(DosPaths, DirectoryCacheSeesNamesAddedBehindItsBack) {
  // Kept by a watch, and (where watches cannot follow the file system) by the folder's times.
  for (const bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "watched" : "by times");
    // Switches between the two ways a kept listing is checked for being out of date, so both go
    // through the same steps.
    dos::detail::WatchListings(watched);
    // A folder of its own for each pass, so the second one cannot profit from a listing kept in
    // the first.
    const fs::path dir = c_ / (watched ? "DIR1" : "DIR2");
    const std::string dos = watched ? "C:\\DIR1\\" : "C:\\DIR2\\";
    fs::create_directory(dir);
    EXPECT_FALSE(dos::Exists(dos + "LATE.TXT"));  // scans and caches the listing
    std::ofstream(dir / "late.txt") << "x";
    EXPECT_TRUE(dos::Exists(dos + "LATE.TXT"));

    // A settled directory's listing is kept, and still gives way to a change of the directory.
    fs::last_write_time(dir, fs::file_time_type::clock::now() - std::chrono::hours(1));
    // Asked twice on purpose: the folder now looks long unchanged, so the second answer may come
    // from the kept listing.
    EXPECT_FALSE(dos::Exists(dos + "LATER.TXT"));
    EXPECT_FALSE(dos::Exists(dos + "LATER.TXT"));
    std::ofstream(dir / "later.txt") << "x";
    EXPECT_TRUE(dos::Exists(dos + "LATER.TXT"));
    // A name taken away and one put back in another case, the folder's time set back.
    fs::remove(dir / "later.txt");
    std::ofstream(dir / "Late2.txt") << "x";
    // With the modification time an hour back again, it no longer shows that names changed. The
    // status-change time still can, since POSIX moves it on whenever the times are set.
    fs::last_write_time(dir, fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_FALSE(dos::Exists(dos + "LATER.TXT"));
    EXPECT_TRUE(dos::Exists(dos + "LATE2.TXT"));
  }
  // The switch does not belong to the fixture's drives, so it is put back on for the tests that
  // follow.
  dos::detail::WatchListings(true);
}

// A folder this program fills keeps its listing between files; what another process does to
// its names meanwhile is seen at the next lookup, whatever the folder's times say.
TEST_F(DosPaths, ListingOfAFolderBeingFilledSeesOtherProcessesAtOnce) {
  drives_.MakeDir("C:\\FILL");
  const fs::path fill = c_ / "FILL";
  int serial = 0;
  // Looks the name up before creating it, so the folder's listing is in use when the program
  // itself adds to the folder. An ASSERT in here leaves only the lambda, not the test.
  const auto createOne = [&] {  // through the drive layer, as an installation does
    const std::string name = "C:\\FILL\\F" + std::to_string(++serial) + ".DAT";
    ASSERT_FALSE(dos::Exists(name));
    ASSERT_TRUE(dos::WriteWholeFile(name, "x"));
  };
  // Fills the folder with F1.DAT to F20.DAT; a later step replaces F3.DAT.
  for (int i = 0; i < 20; ++i) createOne();

  // The steps run in order and build on one another: the second renames the file the first one
  // made, and the third changes nothing but asks for the new name.
  const struct {
    const char* shell;  // run in the folder by another process
    const char* dos;
    std::optional<const char*> host;  // the host name found; nullopt: none
  } steps[] = {
      {": > late.txt", "LATE.TXT", "late.txt"},
      {"mv late.txt Later.Txt", "LATE.TXT", std::nullopt},
      {"true", "later.txt", "Later.Txt"},
      {": > LATER.TXT", "later.txt", "LATER.TXT"},  // the lower of two case twins
      {"rm LATER.TXT", "later.txt", "Later.Txt"},
      {"rm Later.Txt", "LATER.TXT", std::nullopt},
      {"mkdir sub && : > sub/deep.txt", "SUB\\DEEP.TXT", "sub/deep.txt"},
      {"rm F3.DAT && : > f3.dat", "F3.DAT", "f3.dat"},
      {"mv sub Sub2", "SUB\\DEEP.TXT", std::nullopt},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.shell);
    // A file is created before and after the change, so the foreign change falls between two of
    // the program's own and must not be taken for one of them.
    createOne();
    // std::system waits for the shell to finish, so the change is complete before the lookup. Any
    // other result than 0 means the step itself did not work.
    ASSERT_EQ(std::system(("cd '" + fill.string() + "' && " + step.shell).c_str()), 0);
    const std::string path = std::string("C:\\FILL\\") + step.dos;
    // Existence and the host name are checked separately, so a lookup that finds the wrong one of
    // two case twins fails as well.
    EXPECT_EQ(dos::Exists(path), step.host.has_value());
    if (step.host) {
      EXPECT_EQ(dos::ToHostPath(path), (fill / *step.host).string());
    }
    createOne();
  }
}

TEST_F(DosPaths, DotDotStopsAtTheDriveRoot) {
  // None of these names exists on the drive, so the dots are worked out from the path alone.
  // C:\A\.\B\..\C drops the single dot, then B, and leaves A/C.
  const struct {
    const char* dos;
    const char* host;  // relative to the drive folder
  } cases[] = {
      {"C:\\..\\X", "X"},        {"C:\\..\\..\\..\\..\\X", "X"},
      {"C:\\A\\..\\..\\B", "B"}, {"C:\\A\\.\\B\\..\\C", "A/C"},
      {"C:\\A\\\\B", "A/B"},     {"C:\\..", ""},
  };
  for (const auto& c : cases) {
    const auto host = dos::ToHostPath(c.dos);
    ASSERT_TRUE(host) << c.dos;
    // For the root the folder is taken as it is, because appending an empty name with / would add
    // a trailing slash and spoil the comparison.
    EXPECT_EQ(*host, (*c.host != '\0' ? c_ / c.host : c_).string()) << c.dos;
  }
}

// Every way a DOS path could be written to reach past the mapped folders. Each one must
// either be refused or land inside drive C:'s folder; none may touch the folder beside it.
TEST_F(DosPaths, HostilePathsNeverLeaveTheDrive) {
  const fs::path outside = drives_.Root() / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "secret") << "keep";
  fs::create_directory_symlink(outside, c_ / "LINKOUT");
  fs::create_symlink(outside / "secret", c_ / "SECRET.TXT");
  fs::create_symlink(drives_.Root() / "nowhere", c_ / "DANGLING");
  fs::create_directory_symlink(d_, c_ / "TOD");  // into another drive: still out of C:
  // A folder whose name starts with the drive's: outside, however alike the paths look.
  const fs::path sibling = drives_.Root() / "CX";
  fs::create_directories(sibling);
  std::ofstream(sibling / "secret") << "keep";
  fs::create_directory_symlink(sibling, c_ / "SIBLING");
  drives_.MakeDir("C:\\SUB");
  // The one link here that is allowed: it leads to a folder inside C:.
  fs::create_directory_symlink(c_ / "SUB", c_ / "INSIDE");
  // A relative target counts from the folder holding the link, so two steps up from SUB is the
  // folder that contains the drive's own.
  fs::create_directory_symlink("../..", c_ / "SUB" / "UP");

  const struct {
    std::string path;
    // True means ToHostPath must give nothing. False means it must give a path inside C:'s folder,
    // whether or not something exists there. The path with the zero byte is built with an explicit
    // length of 6, as it would otherwise end at C:\A.
    bool refused;
  } cases[] = {
      {"C:\\..\\outside\\secret", false},  // clamped: C:\outside\secret, inside C:
      {"C:\\..\\..\\..\\..\\..\\etc\\passwd", false},
      {"C:\\SUB\\..\\..\\outside", false},
      {"C:/outside/secret", true},
      {"C:\\A/../../outside/secret", true},
      {"C:\\SUB\\..\\/outside", true},
      {"C:\\A\\D:\\X", true},
      {"C:\\A:B", true},
      {"E:\\X", true},  // no such drive
      {"[:\\X", true},
      {"C:\\LINKOUT\\secret", true},
      {"C:\\LINKOUT", true},
      {"C:\\linkout\\SECRET", true},
      {"C:\\SECRET.TXT", true},
      {"C:\\DANGLING", true},
      {"C:\\TOD\\X", true},
      {"C:\\SIBLING\\secret", true},
      {"C:\\SIBLING", true},
      {"C:\\SUB\\UP\\outside\\secret", true},
      {"C:\\INSIDE\\X", false},
      {std::string("C:\\A\0B", 6), true},
      {"C:\\A\nB", true},
      {"C:\\" + std::string(300, 'A'), true},
      {"C:\\" + std::string(255, 'A') + "\\" + std::string(255, 'B'), true},
      {"C:\\\xE9t\xC9\\\xFF", false},
      {"C:\\...\\X", true},
      {"C:\\*", true},
      {"C:\\A?", true},
      {"\\\\server\\share\\x", false},  // the root of the current drive
      {"..\\..\\outside", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Resolved before the operations below, which may create, move or remove the very name in
    // question.
    const auto host = dos::ToHostPath(c.path);
    EXPECT_EQ(!host.has_value(), c.refused);
    if (host) {
      EXPECT_TRUE(Inside(*host, c_)) << *host;
    }

    // Nothing that acts on a path may touch the folder beside the drive.
    if (auto out = dos::Open(c.path, dos::OpenMode::writeTruncate)) {
      out->write("x", 1);
      out->close();
    }
    // The results of these calls are ignored, since some paths are valid and may succeed. What
    // counts is the state of the outside folders after the loop.
    dos::Open(c.path, dos::OpenMode::append);
    dos::DeleteFile(c.path);
    dos::MakeDirectory(c.path);
    dos::SetAttributes(c.path, dos::ATTR_READONLY);
    // 0x21 is the DOS date 1 << 5 | 1 with the year 0, that is 1 January 1980.
    dos::SetFileStamp(c.path, 0x21, 0);
    dos::RenameFile(c.path, "C:\\MOVED");
    dos::RemoveDirectory(c.path);
    // Written anew for each path, because the rename below moves it away whenever the target is
    // accepted. This tries the path as a target, while the rename above tried it as a source.
    drives_.WriteFile("C:\\VICTIM.TXT", "v");
    dos::RenameFile("C:\\VICTIM.TXT", c.path);
  }
  EXPECT_EQ(Slurp(outside / "secret"), "keep");
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  // Setting read-only through the link SECRET.TXT would have cleared this bit without touching the
  // contents.
  EXPECT_NE(fs::status(outside / "secret").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(Slurp(sibling / "secret"), "keep");
  EXPECT_EQ(std::distance(fs::directory_iterator(sibling), fs::directory_iterator()), 1);
  // A write through the link TOD would have left something in D:'s folder.
  EXPECT_TRUE(fs::is_empty(d_));
  // Opening the dangling link for writing would have created its target outside the drive.
  EXPECT_FALSE(fs::exists(drives_.Root() / "nowhere"));
}

// Nothing about a resolved path is remembered: a change made on the host between two calls is
// seen by the next one, a link put in a directory's place included.
TEST_F(DosPaths, HostChangesBetweenCallsAreSeenAtOnce) {
  const fs::path outside = drives_.Root() / "outside";
  // Has a B of its own, so once A leads here the path does exist on the host. The refusal must
  // then come from leaving the drive, not from a missing name.
  fs::create_directories(outside / "B");
  drives_.MakeDir("C:\\A\\B");
  drives_.MakeDir("C:\\MOVED");
  const std::string path = "C:\\A\\B";
  // Resolves the path once before the changes, which gives a remembered answer the chance to show
  // up as a wrong one later.
  ASSERT_EQ(dos::ToHostPath(path), (c_ / "A" / "B").string());

  const struct {
    const char* change;
    // A plain function pointer, so the lambdas can capture nothing and get both folders as
    // arguments.
    void (*apply)(const fs::path& c, const fs::path& outside);
    std::optional<fs::path> host;  // relative to C:'s folder; nullopt: refused
  } cases[] = {
      {"a link out of the drive in A's place",
       [](const fs::path& c, const fs::path& out) {
         // A is moved, not deleted, because the next two cases use it again with B still inside.
         fs::rename(c / "A", c / "MOVED" / "A");
         fs::create_directory_symlink(out, c / "A");
       },
       std::nullopt},
      {"a link inside the drive in A's place",
       [](const fs::path& c, const fs::path&) {
         // fs::remove takes away the link itself and leaves the folder it pointed to alone.
         fs::remove(c / "A");
         fs::create_directory_symlink(c / "MOVED" / "A", c / "A");
       },
       fs::path("MOVED") / "A" / "B"},
      {"A spelt in small letters",
       [](const fs::path& c, const fs::path&) {
         fs::remove(c / "A");
         fs::rename(c / "MOVED" / "A", c / "a");
       },
       fs::path("a") / "B"},
      {"B a link to the folder beside the drive",
       [](const fs::path& c, const fs::path& out) {
         fs::remove(c / "a" / "B");
         fs::create_directory_symlink(out / "B", c / "a" / "B");
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    c.apply(c_, outside);
    const auto host = dos::ToHostPath(path);
    ASSERT_EQ(host.has_value(), c.host.has_value());
    if (host) {
      // The path returned has its links followed: in the second case it is MOVED/A/B, not A/B.
      EXPECT_EQ(*host, (c_ / *c.host).string());
    }
    std::vector<dos::DirEntry> entries;
    // Listing must agree with resolving, or a refused path could still be read as a folder.
    EXPECT_EQ(dos::ListDirectory(path, entries), c.host.has_value());
  }
}

TEST_F(DosPaths, FromHostPathGivesTheInnermostDrive) {
  drives_.MakeDir("C:\\TITLES\\BOOK");
  const fs::path nested = c_ / "TITLES" / "BOOK";
  EXPECT_EQ(dos::FromHostPath(nested.string()), "C:\\TITLES\\BOOK");
  EXPECT_EQ(dos::FromHostPath(c_.string()), "C:\\");
  // The file does not have to exist for its path to be translated.
  EXPECT_EQ(dos::FromHostPath((nested / "NEW.TXT").string()), "C:\\TITLES\\BOOK\\NEW.TXT");
  EXPECT_EQ(dos::FromHostPath((d_ / "x").string()), "D:\\x");
  EXPECT_EQ(dos::FromHostPath((drives_.Root() / "elsewhere").string()), std::nullopt);

  // Replaces the whole map, so D: is gone and E: lies inside C:'s folder. The next path is then
  // below both drives, and the deeper one has to win: E:\A rather than C:\TITLES\BOOK\A.
  dos::SetDriveMap({{'C', c_.string(), dos::DriveKind::fixed, {}, {}},
                    {'E', nested.string(), dos::DriveKind::fixed, {}, {}}});
  EXPECT_EQ(dos::FromHostPath((nested / "A").string()), "E:\\A");
}

TEST_F(DosPaths, RelativePathsFollowTheCurrentDirectory) {
  drives_.MakeDir("C:\\APP\\SUB");
  EXPECT_EQ(dos::GetCurrentDirectory(), "C:\\");
  ASSERT_TRUE(dos::SetCurrentDirectory("c:\\app"));
  EXPECT_EQ(dos::GetCurrentDirectory(), "C:\\APP");
  EXPECT_FALSE(dos::SetCurrentDirectory("C:\\MISSING"));
  // A failed change leaves the current directory as it was.
  EXPECT_EQ(dos::GetCurrentDirectory(), "C:\\APP");

  // C:FILE has no backslash and so follows C:'s current directory, APP. D:FILE goes to D:'s root
  // because no directory was set there, and \FILE starts at the root of the current drive.
  const struct {
    const char* dos;
    fs::path host;
  } cases[] = {
      {"FILE", c_ / "APP" / "FILE"}, {"SUB\\FILE", c_ / "APP" / "SUB" / "FILE"},
      {"\\FILE", c_ / "FILE"},       {"C:FILE", c_ / "APP" / "FILE"},
      {"D:FILE", d_ / "FILE"},       {"..\\FILE", c_ / "FILE"},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::ToHostPath(c.dos), c.host.string()) << c.dos;
}

TEST(DosDrives, TypesCdromListAndBootSectorPerKind) {
  support::ScratchDrives drives;
  drives.AddDrive('A', dos::DriveKind::removable);
  drives.AddDrive('C', dos::DriveKind::fixed);
  drives.AddDrive('D', dos::DriveKind::cdrom);
  drives.AddDrive('E', dos::DriveKind::ramdisk);
  drives.AddDrive('F', dos::DriveKind::remote);
  drives.AddDrive('G', dos::DriveKind::cdrom);
  const struct {
    // Drives count from 0 for A:, so 25 is Z:. 26 and -1 are out of range and must answer like an
    // unmapped letter.
    int index;
    // Removable gives 2, fixed and RAM disk 3, CD-ROM and remote 4, and 0 means no such drive. As
    // 4 covers two kinds, only IsCdromDrive tells a CD-ROM from a network drive.
    int type;
    bool cdrom;
    bool bootRead;
    int fats;
  } cases[] = {
      {0, 2, false, true, 2},   {1, 0, false, false, 0},  {2, 3, false, true, 2},
      {3, 4, true, false, 0},   {4, 3, false, true, 1},   {5, 4, false, false, 0},
      {6, 4, true, false, 0},   {25, 0, false, false, 0}, {26, 0, false, false, 0},
      {-1, 0, false, false, 0},
  };
  EXPECT_EQ(dos::CdromDriveCount(), 2);
  EXPECT_EQ(dos::CdromDrives(), (std::vector<int>{3, 6}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(dos::GetDriveType(c.index), c.type);
    EXPECT_EQ(dos::IsCdromDrive(c.index), c.cdrom);
    uint8_t sector[512] = {};
    EXPECT_EQ(dos::ReadBootSector(c.index, sector), c.bootRead);
    if (c.bootRead) {
      // In a FAT boot sector, byte 16 holds the number of FAT copies, here 1 for the RAM disk and
      // 2 for the others that can be read. Bytes 510 and 511 hold the 55 AA signature.
      EXPECT_EQ(sector[16], c.fats);
      EXPECT_EQ(sector[510], 0x55);
      EXPECT_EQ(sector[511], 0xAA);
    }
  }
}

TEST(DosDrives, EmptyFloppyDriveExistsButIsNotReady) {
  support::ScratchDrives drives;
  dos::SetDriveMap({{'A', "", dos::DriveKind::removable, {}, {}}});
  // The type is known even with nothing to read in the drive, while the sector, the free space and
  // the root directory all fail.
  EXPECT_EQ(dos::GetDriveType(0), 2);
  uint8_t sector[512];
  EXPECT_FALSE(dos::ReadBootSector(0, sector));
  dos::DiskFree free;
  EXPECT_FALSE(dos::GetDiskFree(0, free));
  EXPECT_FALSE(dos::Exists("A:\\"));
}

// Widening the first factor makes the whole multiplication 64-bit, so a product past 4 GB shows up
// instead of wrapping round.
uint64_t Product(const dos::DiskFree& f) {
  return uint64_t{f.availableClusters} * f.sectorsPerCluster * f.bytesPerSector;
}

TEST(DosDrives, FreeSpaceIsExactBelowFourGigabytesAndSaturatesAbove) {
  support::ScratchDrives drives;
  // Being exact means that the cluster and sector sizes cannot be fixed: 1000001 is no multiple of
  // 512 and needs other factors, such as 101 × 9901. From 4 GB up the answer stays at 0xFFFFFFFF,
  // as 0x100000000 would wrap to 0 in 32 bits.
  const struct {
    uint64_t stated;
    uint64_t reported;
  } cases[] = {
      {0, 0},
      {5120000, 5120000},
      {1000001, 1000001},
      {512, 512},
      {0xFFFFFFFEull, 0xFFFFFFFEull},
      {0xFFFFFFFFull, 0xFFFFFFFFull},
      {0x100000000ull, 0xFFFFFFFFull},
      {1000000000000ull, 0xFFFFFFFFull},
      {UINT64_MAX, 0xFFFFFFFFull},
  };
  for (const auto& c : cases) {
    drives.AddDrive('C', dos::DriveKind::fixed, c.stated);
    dos::DiskFree free;
    ASSERT_TRUE(dos::GetDiskFree(2, free));
    EXPECT_EQ(Product(free), c.reported) << c.stated;
    // The caller multiplies in 32 bits: that product must be the same.
    EXPECT_EQ(free.availableClusters * free.sectorsPerCluster * free.bytesPerSector,
              static_cast<uint32_t>(c.reported))
        << c.stated;
  }

  drives.AddDrive('C');  // the host's own figure
  dos::DiskFree free;
  ASSERT_TRUE(dos::GetDiskFree(2, free));
  // The host's real figure is not known here, so only its bounds can be checked.
  EXPECT_GT(Product(free), 0u);
  EXPECT_LE(Product(free), 0xFFFFFFFFull);
  EXPECT_FALSE(dos::GetDiskFree(3, free));
}

TEST(DosDrives, StatedFreeSpaceIsAlsoTheRoomLeft) {
  support::ScratchDrives drives;
  // The stated 100000 bytes act as a budget: 70000 go through, 30000 remain, and the second block
  // is cut to those 30000.
  drives.AddDrive('C', dos::DriveKind::fixed, 100000);
  auto out = dos::Open("C:\\BIG.DAT", dos::OpenMode::writeTruncate);
  ASSERT_TRUE(out);
  const std::string block(70000, 'x');
  EXPECT_EQ(out->write(block.data(), block.size()), 70000u);
  EXPECT_FALSE(out->failed());
  dos::DiskFree free;
  ASSERT_TRUE(dos::GetDiskFree(2, free));
  // The stream is still open, so bytes written count against the free space before the file is
  // closed.
  EXPECT_EQ(Product(free), 30000u);
  EXPECT_EQ(out->write(block.data(), block.size()), 30000u);
  EXPECT_TRUE(out->failed());
  // Close repeats the earlier failure, so a caller who checks nothing but close still learns that
  // the file is incomplete.
  EXPECT_FALSE(out->close());
  ASSERT_TRUE(dos::GetDiskFree(2, free));
  EXPECT_EQ(Product(free), 0u);
}

TEST(DosDisks, TheDiskHoldingTheMarkerGoesIntoTheDrive) {
  support::ScratchDrives drives;
  drives.AddDrive('C');
  // Three folders stand for the disks of one set, with the first in the drive at the start.
  const auto disks = drives.AddDiskSet('A', 3);
  std::ofstream(disks[0] / "SETUP.INI") << "[SETUP]";
  EXPECT_TRUE(dos::Exists("A:\\SETUP.INI"));
  // The second disk's marker must not be visible while the first disk is in, or a missing disk
  // would go unnoticed.
  EXPECT_FALSE(dos::Exists("A:\\setup.2"));

  EXPECT_TRUE(dos::InsertDiskWithMarker(0, "setup.3"));
  EXPECT_TRUE(dos::Exists("A:\\SETUP.3"));
  EXPECT_FALSE(dos::Exists("A:\\SETUP.INI"));
  // Entry 0 of the map is A: even though C: was added first. Changing the disk means that this
  // entry points to another folder.
  EXPECT_EQ(dos::GetDriveMap()[0].hostPath, disks[2].string());
  EXPECT_TRUE(dos::InsertDiskWithMarker(0, "SETUP.2"));  // marker names compare blind to case
  EXPECT_TRUE(dos::Exists("A:\\setup.2"));
  EXPECT_TRUE(dos::InsertDiskWithMarker(0, "setup.2"));  // already in: nothing changes

  EXPECT_FALSE(dos::InsertDiskWithMarker(0, "setup.9"));
  EXPECT_TRUE(dos::Exists("A:\\setup.2"));  // the disk stays in
  // The marker must be a bare name; one with path parts is refused even though setup.2 itself
  // exists.
  EXPECT_FALSE(dos::InsertDiskWithMarker(0, "..\\setup.2"));
  EXPECT_FALSE(dos::InsertDiskWithMarker(1, "setup.2"));  // no drive B:

  // A marker that is a folder is not a marker.
  fs::create_directories(disks[0] / "SETUP.5");
  // The folder made above has the right name, so only a check of its kind can turn it down.
  EXPECT_FALSE(dos::InsertDiskWithMarker(0, "setup.5"));
}

}  // namespace
