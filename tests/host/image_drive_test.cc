// Image drives over images made by Debian's own tools (genisoimage, xorriso, mkfs.fat, mcopy):
// the same DOS answers a folder drive with the same files gives, nothing written, the disk
// set's naming rule and the configuration keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "setup/host/drives/dos.h"
#include "setup/host/drives/image.h"
#include "setup/host/session/settings.h"

namespace fs = std::filesystem;

namespace {

// Builds ISO 9660 and FAT images with the host's own tools, maps them as DOS drives and compares
// what the dos calls answer with the files that went in. The images are made once for the suite,
// in a temporary directory held by root_, and the tests share them. The drive map is shared state
// too, so a test that uses drives sets its own map before its first dos call. Later tests leave
// the drives aside: one checks which neighbouring files form a disk set, one how configuration
// text and a command line turn into drives. Tests that need other files add them under root_ with
// names of their own.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The assertion returns from this function alone, so after a failed command the caller still runs
// its next one. The command text is streamed to show which tool failed.
void Shell(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class ImageDrives : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. The order matters: files first, then their
  // stamps, then the images that copy both.
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time out of each other's directory.
    root_ = fs::temp_directory_path() / ("tinstall-images-" + std::to_string(::getpid()));
    // A process id can come round again, and mkfs.fat -C will not create an image over an existing
    // file.
    fs::remove_all(root_);
    const fs::path tree = root_ / "tree";
    WriteFile(tree / "SETUP.INI", "[setup]\r\n");
    WriteFile(tree / "README.TXT", "read me\r\n");
    std::string big;
    // The numbers 0 to 4999 with their commas make 23890 bytes: 47 sectors of 512 bytes or 12 of
    // 2048. A read has to follow a chain of clusters, and because the text changes along the way,
    // bytes taken from a wrong place show.
    for (int i = 0; i < 5000; ++i) big += std::to_string(i) + ",";
    WriteFile(tree / "DATA" / "BIG.DAT", big);
    // This name does not fit 8.3, so it comes out differently by image format: long with Joliet,
    // cut in plain ISO 9660, with a numeric tail on FAT.
    WriteFile(tree / "DATA" / "Mixed Case Long.txt", "long");
    WriteFile(root_ / "disk2" / "setup.2", "marker");
    const std::string t = tree.string();
    Shell("touch -d '1995-06-01 10:30:00' '" + t + "'/* '" + t + "'/DATA/*");
    // The first image has Joliet and Rock Ridge names beside the ISO 9660 ones; the second has the
    // ISO 9660 names alone.
    Shell("genisoimage -quiet -J -r -o '" + (root_ / "TITLE.ISO").string() + "' '" + t + "'");
    Shell("genisoimage -quiet -o '" + (root_ / "PLAIN.ISO").string() + "' '" + t + "'");
    // A small FAT16 disk image beside the FAT12 floppies.
    const std::string disk = (root_ / "HARD.IMG").string();
    // The size is in blocks of 1 KiB, so 4096 gives 8192 sectors. With one sector per cluster that
    // leaves well over the 4085 clusters a FAT16 volume needs at least.
    Shell("mkfs.fat -C -F 16 -s 1 '" + disk + "' 4096 >/dev/null && mcopy -m -s -i '" + disk +
          "' '" + t + "/SETUP.INI' '" + t + "/README.TXT' '" + t + "/DATA' ::/");
    for (int n : {1, 2}) {
      const std::string image = (root_ / ("DISK" + std::to_string(n) + ".IMG")).string();
      Shell("mkfs.fat -C -n DISK" + std::to_string(n) + " '" + image + "' 1440 >/dev/null");
      // Disk 1 carries the whole tree and disk 2 just the marker file, so one lookup is enough to
      // tell which disk is in the drive.
      const std::string files =
          n == 1 ? "'" + t + "/SETUP.INI' '" + t + "/README.TXT' '" + t + "/DATA'"
                 : "'" + (root_ / "disk2" / "setup.2").string() + "'";
      Shell("mcopy -m -s -i '" + image + "' " + files + " ::/");
    }
  }
  // The map is emptied first, so that no drive still names an image when the images are deleted.
  static void TearDownTestSuite() {
    dos::SetDriveMap({});
    fs::remove_all(root_);
  }

  // Takes image names relative to root_ and stores full host paths. The image argument is the disk
  // in the drive at the start; disks lists the whole set, that one included, and stays empty for a
  // single image.
  static dos::DriveSpec Drive(char letter, const std::string& image, dos::DriveKind kind,
                              std::vector<std::string> disks = {}) {
    dos::DriveSpec spec;
    spec.letter = letter;
    spec.hostPath = (root_ / image).string();
    spec.kind = kind;
    for (auto& disk : disks) spec.disks.push_back((root_ / disk).string());
    return spec;
  }

  static std::string Read(const std::string& path, int64_t from = 0) {
    auto stream = dos::Open(path, dos::OpenMode::read);
    if (!stream) return "<none>";
    if (from != 0) stream->seek(from, lh::Stream::Origin::begin);
    std::string bytes;
    char chunk[1000];
    for (size_t got; (got = stream->read(chunk, sizeof chunk)) > 0;) bytes.append(chunk, got);
    return bytes;
  }

  // Names stay in the order the search returns them. They are not sorted here, so the comparisons
  // in the tests check the search order as well.
  static std::vector<std::string> Names(const std::string& pattern, uint8_t mask) {
    std::vector<std::string> names;
    dos::FindHandle find;
    dos::FindData data;
    for (bool more = find.First(pattern, mask, data); more; more = find.Next(data))
      names.push_back(data.name);
    return names;
  }

  static fs::path root_;
};

fs::path ImageDrives::root_;

// Each image answers as its folder would: case-blind lookup, search order and masks, sizes,
// stamps and reads at any offset; the names DOS sees (Joliet or Rock Ridge, the 8.3 name
// without its version, the 8.3 name of a FAT entry with a long name).
TEST_F(ImageDrives, ReadLikeTheirFolders) {
  dos::SetDriveMap({Drive('D', "TITLE.ISO", dos::DriveKind::cdrom),
                    Drive('E', "PLAIN.ISO", dos::DriveKind::cdrom),
                    Drive('A', "DISK1.IMG", dos::DriveKind::removable),
                    Drive('F', "HARD.IMG", dos::DriveKind::fixed)});
  const std::string big = [] {
    std::string b;
    for (int i = 0; i < 5000; ++i) b += std::to_string(i) + ",";
    return b;
  }();
  for (const char* drive : {"D:", "E:", "A:", "F:"}) {
    SCOPED_TRACE(drive);
    const std::string d = drive;
    EXPECT_TRUE(dos::Exists(d + "\\setup.ini"));
    EXPECT_EQ(Read(d + "\\data\\big.dat"), big);
    EXPECT_EQ(Read(d + "\\DATA\\BIG.DAT", 12345), big.substr(12345));
    EXPECT_EQ(Read(d + "\\DATA\\BIG.DAT", static_cast<int64_t>(big.size()) + 7), "");
    EXPECT_EQ(Names(d + "\\*.*", dos::ATTR_NORMAL),
              (std::vector<std::string>{"README.TXT", "SETUP.INI"}));
    EXPECT_EQ(Names(d + "\\*.*", dos::ATTR_DIRECTORY),
              (std::vector<std::string>{"DATA", "README.TXT", "SETUP.INI"}));
    EXPECT_EQ(Names(d + "\\R?ADME.*", dos::ATTR_NORMAL), std::vector<std::string>{"README.TXT"});
    dos::FindData data;
    dos::FindHandle find;
    ASSERT_TRUE(find.First(d + "\\DATA\\BIG.DAT", dos::ATTR_NORMAL, data));
    EXPECT_EQ(data.size, big.size());
    uint16_t date = 0, time = 0;
    ASSERT_TRUE(dos::GetFileStamp(d + "\\README.TXT", date, time));
    EXPECT_EQ(date, (15 << 9) | (6 << 5) | 1);
    EXPECT_EQ(time, (10 << 11) | (30 << 5));
    EXPECT_EQ(data.date, date);
    uint8_t attributes = 0;
    ASSERT_TRUE(dos::GetAttributes(d + "\\DATA", attributes));
    EXPECT_TRUE(attributes & dos::ATTR_DIRECTORY);
    EXPECT_TRUE(dos::SetCurrentDirectory(d + "\\data"));
    EXPECT_EQ(dos::GetCurrentDirectory(), d + "\\DATA");
    EXPECT_EQ(Read("BIG.DAT"), big);
    EXPECT_FALSE(dos::Exists(d + "\\NOSUCH.TXT"));
    EXPECT_FALSE(dos::Open(d + "\\DATA", dos::OpenMode::read));
  }
  EXPECT_EQ(Names("D:\\DATA\\*.*", dos::ATTR_NORMAL),
            (std::vector<std::string>{"BIG.DAT", "Mixed Case Long.txt"}));
  EXPECT_EQ(Names("E:\\DATA\\*.*", dos::ATTR_NORMAL),
            (std::vector<std::string>{"BIG.DAT", "MIXED_CA.TXT"}));
  // A Joliet name is looked up without regard to case, as any other.
  EXPECT_EQ(Read("D:\\data\\MIXED CASE LONG.TXT"), "long");
  EXPECT_EQ(Names("D:\\DATA\\mixed case long.TXT", dos::ATTR_NORMAL),
            std::vector<std::string>{"Mixed Case Long.txt"});
  for (const char* fat : {"A:\\DATA\\*.*", "F:\\DATA\\*.*"})
    EXPECT_EQ(Names(fat, dos::ATTR_NORMAL), (std::vector<std::string>{"BIG.DAT", "MIXEDC~1.TXT"}));
}

// Image drives are write-protected disks: nothing is created, changed or removed, and they
// have no free space; a CD-ROM image is a CD-ROM drive, a floppy image gives its boot sector.
TEST_F(ImageDrives, AreReadOnlyDisksOfTheirKind) {
  dos::SetDriveMap({Drive('D', "TITLE.ISO", dos::DriveKind::cdrom),
                    Drive('A', "DISK1.IMG", dos::DriveKind::removable)});
  for (const std::string d : {"D:", "A:"}) {
    SCOPED_TRACE(d);
    EXPECT_FALSE(dos::Open(d + "\\NEW.TXT", dos::OpenMode::writeTruncate));
    EXPECT_FALSE(dos::Open(d + "\\README.TXT", dos::OpenMode::readWrite));
    EXPECT_FALSE(dos::Open(d + "\\README.TXT", dos::OpenMode::append));
    auto stream = dos::Open(d + "\\README.TXT", dos::OpenMode::read);
    ASSERT_TRUE(stream);
    // Even a stream that opened well for reading takes no bytes, and the attempt leaves it marked
    // as failed.
    EXPECT_EQ(stream->write("x", 1), 0u);
    EXPECT_TRUE(stream->failed());
    EXPECT_FALSE(dos::MakeDirectory(d + "\\NEW"));
    EXPECT_FALSE(dos::DeleteFile(d + "\\README.TXT"));
    EXPECT_FALSE(dos::RenameFile(d + "\\README.TXT", d + "\\OTHER.TXT"));
    EXPECT_FALSE(dos::RemoveDirectory(d + "\\DATA"));
    // 0x21 is a valid DOS date, 1 January 1980 (month 1 << 5, day 1), so the refusal comes from
    // the drive and not from the value.
    EXPECT_FALSE(dos::SetFileStamp(d + "\\README.TXT", 0x21, 0));
    EXPECT_FALSE(dos::SetAttributes(d + "\\README.TXT", dos::ATTR_READONLY));
    // The file exists only as bytes inside the image, so it has no host path to hand out.
    EXPECT_FALSE(dos::ToHostPath(d + "\\README.TXT"));
    dos::DiskFree free;
    // Drives are numbered from 0, so the letter D becomes 3 and A becomes 0.
    ASSERT_TRUE(dos::GetDiskFree(d[0] - 'A', free));
    EXPECT_EQ(free.availableClusters * free.sectorsPerCluster * free.bytesPerSector, 0u);
  }
  // A CD-ROM drive answers 4, the value Windows uses for network drives, so callers need
  // CdromDrives to tell the two apart. The floppy answers 2, removable.
  EXPECT_EQ(dos::GetDriveType(3), 4);
  EXPECT_EQ(dos::CdromDrives(), std::vector<int>{3});
  EXPECT_EQ(dos::GetDriveType(0), 2);
  uint8_t sector[512];
  EXPECT_FALSE(dos::ReadBootSector(3, sector));
  ASSERT_TRUE(dos::ReadBootSector(0, sector));
  EXPECT_EQ(sector[16], 2);  // two FATs, as mkfs.fat made them
  EXPECT_EQ(sector[510], 0x55);
}

// A FAT entry's attribute bits as DOS has them: hidden and system entries only for a search
// that asks for them, read-only reported.
TEST_F(ImageDrives, FatAttributes) {
  const std::string image = (root_ / "ATTR.IMG").string();
  const std::string put = "mcopy -i '" + image + "' '" + (root_ / "tree" / "README.TXT").string();
  Shell("mkfs.fat -C '" + image + "' 1440 >/dev/null && mmd -i '" + image + "' ::/SUB && " + put +
        "' ::/SUB/HIDDEN.TXT && " + put + "' ::/SYSTEM.SYS && " + put + "' ::/LOCKED.TXT && " +
        put + "' ::/PLAIN.TXT && mattrib -i '" + image + "' +h ::/SUB/HIDDEN.TXT && mattrib -i '" +
        image + "' +s ::/SYSTEM.SYS && mattrib -i '" + image + "' +r ::/LOCKED.TXT && mmd -i '" +
        image + "' ::/SECRET && mattrib -i '" + image + "' +h ::/SECRET");
  dos::SetDriveMap({Drive('A', "ATTR.IMG", dos::DriveKind::removable)});
  EXPECT_EQ(Names("A:\\*.*", dos::ATTR_NORMAL),
            (std::vector<std::string>{"LOCKED.TXT", "PLAIN.TXT"}));
  EXPECT_EQ(Names("A:\\*.*", dos::ATTR_SYSTEM | dos::ATTR_DIRECTORY),
            (std::vector<std::string>{"LOCKED.TXT", "PLAIN.TXT", "SUB", "SYSTEM.SYS"}));
  // A hidden folder only for a search that asks for hidden entries and directories.
  EXPECT_EQ(Names("A:\\*.*", dos::ATTR_HIDDEN),
            (std::vector<std::string>{"LOCKED.TXT", "PLAIN.TXT"}));
  EXPECT_EQ(Names("A:\\*.*", dos::ATTR_HIDDEN | dos::ATTR_DIRECTORY),
            (std::vector<std::string>{"LOCKED.TXT", "PLAIN.TXT", "SECRET", "SUB"}));
  EXPECT_TRUE(Names("A:\\SUB\\*.*", dos::ATTR_NORMAL).empty());
  EXPECT_EQ(Names("A:\\SUB\\*.*", dos::ATTR_HIDDEN), std::vector<std::string>{"HIDDEN.TXT"});
  uint8_t attributes = 0;
  ASSERT_TRUE(dos::GetAttributes("A:\\LOCKED.TXT", attributes));
  EXPECT_EQ(attributes, dos::ATTR_READONLY | dos::ATTR_ARCHIVE);
  ASSERT_TRUE(dos::GetAttributes("A:\\SUB\\HIDDEN.TXT", attributes));
  EXPECT_EQ(attributes, dos::ATTR_HIDDEN | dos::ATTR_ARCHIVE);
}

// A FAT image keeps names in the OEM code page (437): DOS sees them in the ANSI one (1252),
// as the setup program names them, and copies them to the host in UTF-8.
TEST_F(ImageDrives, ImageNamesBeyondAsciiAreTheirAnsiNames) {
  const std::string image = (root_ / "OEM.IMG").string();
  Shell("mkfs.fat -C '" + image + "' 1440 >/dev/null && mcopy -i '" + image + "' '" +
        (root_ / "tree" / "README.TXT").string() + "' '::/L\xC3\x9CSE.TXT'");
  std::ifstream raw(image, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(raw)), {});
  ASSERT_NE(bytes.find("L\x9ASE    TXT"), std::string::npos) << "mtools wrote no OEM name";
  dos::SetDriveMap({Drive('A', "OEM.IMG", dos::DriveKind::removable)});
  EXPECT_EQ(Names("A:\\*.*", dos::ATTR_NORMAL), std::vector<std::string>{"L\xDCSE.TXT"});
  EXPECT_TRUE(dos::Exists("A:\\L\xDCSE.TXT"));

  // Joliet names are UCS-2 on the disc, Rock Ridge names UTF-8: DOS sees both in ANSI, and
  // a name with no form there (Greek under 1252) not at all.
  fs::create_directories(root_ / "joliet");
  std::ofstream(root_ / "joliet" / "L\xC3\x9CSE.TXT") << "x";
  std::ofstream(root_ / "joliet" / "\xCE\xA9.TXT") << "y";
  // The user is told, once, which name was left out.
  for (const char* option : {"-J", "-r"}) {
    SCOPED_TRACE(option);
    Shell(std::string("genisoimage -quiet ") + option + " -input-charset utf-8 -o '" +
          (root_ / "NAMES.ISO").string() + "' '" + (root_ / "joliet").string() + "'");
    dos::SetDriveMap({Drive('D', "NAMES.ISO", dos::DriveKind::cdrom)});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Names("D:\\*.*", dos::ATTR_NORMAL), std::vector<std::string>{"L\xDCSE.TXT"});
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, option == std::string("-J")
                        ? "tinstall: the name \"\xCE\xA9.TXT\" has no form in the ANSI code page "
                          "CP1252 ([Windows] AnsiCodePage= names another): DOS cannot name it, so "
                          "the image's listing leaves it out\n"
                        : "");
  }
}

// xorriso fills a directory's sector with records to its last byte where genisoimage leaves a
// gap: here (plain ISO 9660 names) "." and ".." and 45 records of 44 bytes make exactly 2,048,
// and five more records follow in the next sector. Every file is listed.
TEST_F(ImageDrives, IsoDirectoryRecordsFillingASectorExactly) {
  const fs::path tree = root_ / "full";
  std::vector<std::string> names;
  for (int i = 0; i < 50; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%04d.TXT", i < 45 ? 'F' : 'G', i);
    names.push_back(name);
    WriteFile(tree / name, name);
  }
  const std::string iso = (root_ / "FULL.ISO").string();
  Shell("xorriso -rockridge off -outdev '" + iso + "' -map '" + tree.string() +
        "' / -commit >/dev/null 2>&1");
  // The fixture holds what it is for: the root directory's first sector is full.
  std::ifstream in(iso, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(bytes.size(), 0x8000u + 2048);
  const auto word = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
  };
  const size_t sector = size_t{word(0x8000 + 156 + 2)} * 2048;
  ASSERT_LE(sector + 2048, bytes.size());
  size_t used = 0;
  while (used < 2048 && bytes[sector + used] != 0) used += uint8_t(bytes[sector + used]);
  ASSERT_EQ(used, 2048u);

  dos::SetDriveMap({Drive('G', "FULL.ISO", dos::DriveKind::cdrom)});
  EXPECT_EQ(Names("G:\\*.*", dos::ATTR_NORMAL), names);
  EXPECT_EQ(Read("G:\\G0049.TXT"), "G0049.TXT");
}

// A floppy set of images: the disk prompt puts in the image whose root holds the marker.
TEST_F(ImageDrives, DiskSetInsertsByMarker) {
  dos::SetDriveMap(
      {Drive('A', "DISK1.IMG", dos::DriveKind::removable, {"DISK1.IMG", "DISK2.IMG"})});
  EXPECT_TRUE(dos::Exists("A:\\SETUP.INI"));
  // No disk of the set has this file, so the call fails and the prompt has not been met.
  EXPECT_FALSE(dos::InsertDiskWithMarker(0, "setup.3"));
  ASSERT_TRUE(dos::InsertDiskWithMarker(0, "setup.2"));
  EXPECT_EQ(Read("A:\\SETUP.2"), "marker");
  EXPECT_FALSE(dos::Exists("A:\\SETUP.INI"));
  // Inserting a disk rewrites the drive's entry in the map, so hostPath names the disk now in the
  // drive.
  EXPECT_EQ(dos::GetDriveMap().front().hostPath, (root_ / "DISK2.IMG").string());
  // The search covers the whole set and can go back to an earlier disk.
  ASSERT_TRUE(dos::InsertDiskWithMarker(0, "SETUP.INI"));
  EXPECT_TRUE(dos::Exists("A:\\README.TXT"));
}

// The set beside a named image: the files whose names differ only in their last number, in
// the order of that number, without regard to case; the kinds of floppy image may be mixed,
// and of two images of one disk the named image's kind is taken.
TEST_F(ImageDrives, SetNamingRule) {
  const fs::path dir = root_ / "set";
  for (const char* name :
       {"DISK1.IMG", "disk2.img", "DISK10.IMG", "DISK3.IMA", "MERID_1.IMG", "MERID_02.IMG",
        "OTHER.IMG", "DISKA.IMG", "DISK1.TD0", "DISK4.TXT", "MERID_3.ZIP"})
    WriteFile(dir / name, "x");
  const auto set = [&](const char* name) {
    std::vector<std::string> names;
    for (const auto& path : dos::image::ImageSet((dir / name).string()))
      names.push_back(fs::path(path).filename().string());
    return names;
  };
  EXPECT_EQ(set("disk2.img"),
            (std::vector<std::string>{"DISK1.IMG", "disk2.img", "DISK3.IMA", "DISK10.IMG"}));
  EXPECT_EQ(set("DISK1.TD0"),
            (std::vector<std::string>{"DISK1.TD0", "disk2.img", "DISK3.IMA", "DISK10.IMG"}));
  EXPECT_EQ(set("MERID_1.IMG"), (std::vector<std::string>{"MERID_1.IMG", "MERID_02.IMG"}));
  EXPECT_EQ(set("OTHER.IMG"), std::vector<std::string>{"OTHER.IMG"});
}

// The configuration's image keys and an image named on the command line.
TEST_F(ImageDrives, ConfigurationAndCommandLine) {
  const fs::path ini = root_ / "tinstall.ini";
  const auto read = [&](const std::string& text, session::Settings& settings, std::string& error) {
    WriteFile(ini, text);
    return session::ReadConfigurationFile(ini.string(), settings, error);
  };
  session::Settings settings;
  std::string error;
  ASSERT_TRUE(
      read("[Drive D]\nImage=TITLE.ISO\n[Drive A]\nImages=DISK1.IMG;DISK2.IMG\n", settings, error))
      << error;
  ASSERT_EQ(settings.drives.size(), 2u);
  EXPECT_EQ(settings.drives[0].kind, dos::DriveKind::removable);
  EXPECT_EQ(settings.drives[0].hostPath, (root_ / "DISK1.IMG").string());
  EXPECT_EQ(settings.drives[0].disks.size(), 2u);
  EXPECT_EQ(settings.drives[1].kind, dos::DriveKind::cdrom);

  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"[Drive D]\nImage=tinstall.ini\n", "is not an ISO 9660, CD or FAT image file"},
      {"[Drive D]\nImage=NOSUCH.ISO\n", "is not an ISO 9660, CD or FAT image file"},
      {"[Drive D]\nPath=.\nImage=TITLE.ISO\n", "a Path or images, not both"},
      {"[Drive D]\nKind=cdrom\nImages=DISK1.IMG;DISK2.IMG\n", "only for removable drives"},
      {"[Drive D]\nImage=\n", "Image is empty"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.text);
    session::Settings s;
    EXPECT_FALSE(read(c.text, s, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }

  session::Settings cd;
  cd.drives.push_back({'C', root_.string(), dos::DriveKind::fixed, std::nullopt, {}});
  EXPECT_EQ(session::MapCommandLineText((root_ / "TITLE.ISO").string(), cd), "D:");
  EXPECT_EQ(cd.drives.back().kind, dos::DriveKind::cdrom);
  session::Settings floppy;
  EXPECT_EQ(session::MapCommandLineText((root_ / "DISK1.IMG").string(), floppy), "A:");
  ASSERT_EQ(floppy.drives.size(), 1u);
  EXPECT_EQ(floppy.drives[0].kind, dos::DriveKind::removable);
  EXPECT_EQ(floppy.drives[0].disks, (std::vector<std::string>{(root_ / "DISK1.IMG").string(),
                                                              (root_ / "DISK2.IMG").string()}));
}

}  // namespace

// The image layer keeps the medium's kind and label, for a drive that gives it again later.
TEST_F(ImageDrives, KindAndLabelOfTheMedium) {
  const struct {
    const char* image;
    dos::image::Format format;
    const char* label;
  } cases[] = {{"TITLE.ISO", dos::image::Format::iso, "CDROM"},
               {"DISK1.IMG", dos::image::Format::fat, "DISK1"},
               {"HARD.IMG", dos::image::Format::fat, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    const std::string path = (root_ / c.image).string();
    EXPECT_EQ(dos::image::ProbeFormat(path), c.format);
    std::string error;
    const auto reader = dos::image::OpenImage(path, error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(reader->Label(), c.label);
  }
}
