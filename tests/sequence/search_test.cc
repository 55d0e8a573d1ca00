// The search for earlier versions over scratch drives: drive order and kinds, once and
// every-time names, depth-first order, hidden entries, and the search window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "setup/app/sequence/search.h"
#include "setup/config/setup_config.h"
#include "tests/support/headless_session.h"
#include "tests/support/scratch_drives.h"

namespace {

using setup::StringList;

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = setup::GetSetupStrings();
    setup::GetSetupStrings().applicationName = "Tom & Jerry";
    drives_.AddDrive('C');
    drives_.AddDrive('D');
    drives_.AddDrive('E');
  }
  void TearDown() override { setup::GetSetupStrings() = saved_; }

  StringList Search(StringList& namesOnce, const StringList& namesAll) {
    StringList found;
    win::FrameWindow background;
    background.Create("background");
    EXPECT_EQ(setup::SearchEarlierVersions(&background, namesOnce, namesAll, found), 1);
    background.DestroyWindow();
    return found;
  }

  // The directories the search window showed, in order.
  std::vector<std::string> Shown() const {
    std::vector<std::string> shown;
    const std::string head = "text 1 1010: ";
    for (const std::string& line : session_.Lines())
      if (line.rfind(head, 0) == 0) shown.push_back(line.substr(head.size()));
    return shown;
  }

  support::ScratchDrives drives_;
  support::HeadlessSession session_;
  setup::SetupStrings saved_;
};

TEST_F(SearchTest, OnceNamesCountTheirFirstFileAllNamesEveryFile) {
  drives_.WriteFile("C:\\BOOK\\BOOK.EXE", "c");
  drives_.WriteFile("D:\\OLD\\BOOK.EXE", "d");
  drives_.WriteFile("E:\\APPS\\winword.exe", "w");
  drives_.WriteFile("E:\\APPS\\WRITE.EXE", "w");

  StringList once = {"BOOK.EXE", "WINWORD.EXE", "WPWIN.EXE"};
  EXPECT_EQ(Search(once, {}), (StringList{"C:\\BOOK\\BOOK.EXE", "E:\\APPS\\winword.exe"}));
  EXPECT_EQ(once, StringList{"WPWIN.EXE"}) << "found names leave the list";

  StringList none;
  EXPECT_EQ(Search(none, {"book.exe", "WRITE.EXE"}),
            (StringList{"C:\\BOOK\\BOOK.EXE", "D:\\OLD\\BOOK.EXE", "E:\\APPS\\WRITE.EXE"}));

  // A name listed twice takes the first file twice; in both lists it counts in both.
  StringList twice = {"BOOK.EXE", "BOOK.EXE"};
  EXPECT_EQ(Search(twice, {"BOOK.EXE"}), (StringList{"C:\\BOOK\\BOOK.EXE", "C:\\BOOK\\BOOK.EXE",
                                                     "C:\\BOOK\\BOOK.EXE", "D:\\OLD\\BOOK.EXE"}));
  EXPECT_TRUE(twice.empty());
}

TEST_F(SearchTest, DrivesCToEOnlyAndNeitherAbsentNorCdrom) {
  drives_.AddDrive('A', dos::DriveKind::removable);
  drives_.AddDrive('F');
  drives_.WriteFile("A:\\BOOK.EXE", "a");
  drives_.WriteFile("F:\\BOOK\\BOOK.EXE", "f");
  drives_.WriteFile("D:\\BOOK\\BOOK.EXE", "d");
  drives_.WriteFile("E:\\BOOK\\BOOK.EXE", "e");
  drives_.RemoveDrive('C');
  drives_.AddDrive('D', dos::DriveKind::cdrom);

  StringList once;
  EXPECT_EQ(Search(once, {"BOOK.EXE"}), StringList{"E:\\BOOK\\BOOK.EXE"});
  EXPECT_EQ(Shown(), (std::vector<std::string>{"e:", "e:\\book"}));

  // Remote drives and RAM disks are walked like fixed ones.
  drives_.AddDrive('D', dos::DriveKind::remote);
  drives_.WriteFile("D:\\BOOK\\BOOK.EXE", "d");
  drives_.AddDrive('E', dos::DriveKind::ramdisk);
  drives_.WriteFile("E:\\BOOK\\BOOK.EXE", "e");
  EXPECT_EQ(Search(once, {"BOOK.EXE"}), (StringList{"D:\\BOOK\\BOOK.EXE", "E:\\BOOK\\BOOK.EXE"}));
}

TEST_F(SearchTest, DepthFirstAndHiddenEntriesUnseen) {
  drives_.WriteFile("C:\\A\\SUB\\X.EXE", "1");
  drives_.WriteFile("C:\\A\\X.EXE", "2");
  drives_.WriteFile("C:\\B\\X.EXE", "3");
  drives_.WriteFile("C:\\.HIDDEN\\X.EXE", "hidden directory");
  drives_.WriteFile("C:\\B\\.X.EXE", "hidden file");

  StringList once;
  EXPECT_EQ(Search(once, {"X.EXE", ".X.EXE"}),
            (StringList{"C:\\A\\SUB\\X.EXE", "C:\\A\\X.EXE", "C:\\B\\X.EXE"}));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"c:", "c:\\a", "c:\\a\\sub", "c:\\b", "d:", "e:"}));
}

// Image drives take part as their kinds say: a floppy image on a removable drive is walked, a
// CD-ROM image is not. The images are made by mkfs.fat, mcopy and genisoimage.
TEST_F(SearchTest, ImageDrivesByTheirKinds) {
  const std::filesystem::path root = drives_.Root();
  drives_.WriteFile("C:\\TREE\\BOOK\\BOOK.EXE", "image");
  const std::string tree = (root / "C" / "TREE").string();
  const std::string fat = (root / "BOOK.IMG").string(), iso = (root / "BOOK.ISO").string();
  ASSERT_EQ(
      std::system(("mkfs.fat -C '" + fat + "' 1440 >/dev/null && mcopy -s -i '" + fat + "' '" +
                   tree + "/BOOK' ::/ && genisoimage -quiet -o '" + iso + "' '" + tree + "'")
                      .c_str()),
      0);
  dos::SetDriveMap({{'D', fat, dos::DriveKind::removable, std::nullopt, {}},
                    {'E', iso, dos::DriveKind::cdrom, std::nullopt, {}}});

  StringList once;
  EXPECT_EQ(Search(once, {"BOOK.EXE"}), StringList{"D:\\BOOK\\BOOK.EXE"});
  EXPECT_EQ(Shown(), (std::vector<std::string>{"d:", "d:\\book"}));
}

// Links back up the tree (two to "." and one to a parent) are followed once: the walk ends,
// and each file is found under its first path only.
TEST_F(SearchTest, LinksBackUpTheTreeAreEnteredOnce) {
  drives_.WriteFile("C:\\A\\SUB\\X.EXE", "1");
  std::filesystem::create_directory_symlink(".", drives_.Host("C:\\L1"));
  std::filesystem::create_directory_symlink(".", drives_.Host("C:\\L2"));
  std::filesystem::create_directory_symlink("..", drives_.Host("C:\\A\\SUB\\UP"));

  StringList once;
  EXPECT_EQ(Search(once, {"X.EXE"}), (StringList{"C:\\A\\SUB\\X.EXE"}));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"c:", "c:\\a", "c:\\a\\sub", "d:", "e:"}));
}

// Directory entries of an image that lead back to an ancestor: A\B\L1 and A\C\L2 hold A's
// first cluster (FAT) or extent (ISO 9660, on a drive of kind fixed, so that it is walked).
// Known by what they hold, they are entered once, and the search ends.
TEST_F(SearchTest, DirectoryLoopsInImagesAreEnteredOnce) {
  const std::filesystem::path root = drives_.Root();
  const std::string tree = (root / "LOOPTREE").string();
  std::filesystem::create_directories(tree + "/A/B/L1");
  std::filesystem::create_directories(tree + "/A/C/L2");
  drives_.WriteFile("C:\\X.EXE", "x");
  const std::string fat = (root / "LOOP.IMG").string(), iso = (root / "LOOP.ISO").string();
  ASSERT_EQ(std::system(("mkfs.fat -C '" + fat + "' 1440 >/dev/null && mmd -i '" + fat +
                         "' ::/A ::/A/B ::/A/C ::/A/B/L1 ::/A/C/L2 && mcopy -i '" + fat + "' '" +
                         drives_.Host("C:\\X.EXE").string() + "' ::/A/ && cp '" +
                         drives_.Host("C:\\X.EXE").string() + "' '" + tree +
                         "/A/' && genisoimage -quiet -o '" + iso + "' '" + tree + "'")
                            .c_str()),
            0);
  // FAT: the 8.3 name, the attribute byte, the first cluster at 26.
  std::string bytes = ReadHostFile(fat);
  const auto fatEntry = [&](const std::string& name) {
    const size_t at = bytes.find((name + std::string(11 - name.size(), ' ')) + '\x10');
    EXPECT_NE(at, std::string::npos) << name;
    return at;
  };
  const size_t a = fatEntry("A");
  for (const char* link : {"L1", "L2"}) bytes.replace(fatEntry(link) + 26, 2, bytes, a + 26, 2);
  WriteHostFile(fat, bytes);
  // ISO 9660: a directory record holds its extent at 2 (both byte orders) and its length at 10.
  bytes = ReadHostFile(iso);
  const auto isoRecord = [&](const std::string& name) {
    const std::string named = std::string(1, char(name.size())) + name;
    for (size_t at = bytes.find(named, 32); at != std::string::npos; at = bytes.find(named, at + 1))
      if ((bytes[at - 32 + 25] & 0x02) != 0 && size_t(uint8_t(bytes[at - 32])) >= 33 + name.size())
        return at - 32;
    ADD_FAILURE() << name;
    return size_t{0};
  };
  const size_t isoA = isoRecord("A");
  for (const char* link : {"L1", "L2"}) bytes.replace(isoRecord(link) + 2, 16, bytes, isoA + 2, 16);
  WriteHostFile(iso, bytes);
  dos::SetDriveMap({{'D', fat, dos::DriveKind::fixed, std::nullopt, {}},
                    {'E', iso, dos::DriveKind::fixed, std::nullopt, {}}});

  StringList once;
  EXPECT_EQ(Search(once, {"X.EXE"}), (StringList{"D:\\A\\X.EXE", "E:\\A\\X.EXE"}));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"d:", "d:\\a", "d:\\a\\b", "d:\\a\\c", "e:", "e:\\a",
                                               "e:\\a\\b", "e:\\a\\c"}));
}

TEST_F(SearchTest, SearchWindow) {
  StringList once;
  Search(once, {});
  const auto* dialog = session_.LastDialog(setup::SearchDialog::kTemplateId);
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->modal);
  EXPECT_EQ(dialog->caption, "Tom & Jerry Setup");
  ASSERT_NE(dialog->ShownControl(1000), nullptr);
  EXPECT_EQ(dialog->ShownControl(1000)->text,
            "Please wait while Setup searches for an existing version of Tom && Jerry...");
  EXPECT_TRUE(dialog->isClosed) << "the window goes when the search ends";
  EXPECT_TRUE(session_.MessageBoxes().empty());
}

}  // namespace
