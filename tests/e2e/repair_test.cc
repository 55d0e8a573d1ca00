// An installed title damaged by hand, then checked against its record with --verify and put
// back from its medium with --repair: from the CD-ROM folder, its ISO image, the floppy
// images and a zip of the CD-ROM. Also what a repair says when the medium cannot be found, and the
// user's list of installations after a removal.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host_files.h"
#include "transcript.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDist = E2E_DIST;

using e2e::Differences;
using e2e::ReadFile;
using e2e::WriteFile;

const char kCurrent[] =
    "box Yes,No question: Setup has determined that a more recent version of Meridian Almanac "
    "is currently on your system.  Consequently, nothing has been updated.  To run, choose the "
    "\"Meridian Almanac\" icon from the \"Meridian Reference\" group in Program Manager.\n\n"
    "Would you like to run Meridian Almanac now? -> Yes";

enum class Medium { cdromFolder, cdromImage, floppyImages, cdromZip };

void PrintTo(Medium medium, std::ostream* out) {
  *out << (medium == Medium::cdromFolder    ? "cdrom_folder"
           : medium == Medium::cdromImage   ? "cdrom_image"
           : medium == Medium::floppyImages ? "floppy_images"
                                            : "cdrom_zip");
}

// Every entry under `base` (names as on the host): its bytes, "/" for a directory, and the
// stamp of a file older than `since` (the media's files; what setup writes itself is stamped
// when it is written).
std::map<std::string, std::string> Snapshot(const fs::path& base, fs::file_time_type since) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(base)) {
    const std::string name = fs::relative(entry.path(), base).generic_string();
    if (entry.is_directory()) {
      entries[name] = "/";
      continue;
    }
    const auto stamp = fs::last_write_time(entry.path());
    entries[name] = ReadFile(entry.path());
    if (stamp < since)
      entries[name] +=
          "@" +
          std::to_string(
              std::chrono::duration_cast<std::chrono::seconds>(stamp.time_since_epoch()).count());
  }
  return entries;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

class Repair : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kDist / "images" / "TITLE.ISO")) << "run e2e.make_images first";
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    root_ =
        fs::temp_directory_path() / ("tinstall-repair-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(root_);
    fs::create_directories(root_ / "c" / "WINDOWS");
    start_ = fs::file_time_type::clock::now() - std::chrono::seconds(5);
    WriteFile(root_ / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  }
  void TearDown() override {
    if (HasFailure())
      std::cerr << "scratch drives kept in " << root_ << "\n";
    else
      fs::remove_all(root_);
  }

  fs::path C() const { return root_ / "c"; }
  fs::path Home() const { return C() / "meridian"; }

  // The drives for `medium`, and the setup directory to name on the command line.
  std::string Prepare(Medium medium) {
    std::string ini = "[Drive C]\nPath=" + C().string() + "\n";
    std::string setupDir;
    switch (medium) {
      case Medium::cdromFolder:
        ini += "[Drive D]\nKind=cdrom\nPath=" + (kDist / "cdrom").string() + "\n";
        setupDir = "D:";
        break;
      case Medium::cdromImage:
        setupDir = (kDist / "images" / "TITLE.ISO").string();
        break;
      case Medium::floppyImages:
        setupDir = (kDist / "images" / "DISK1.IMG").string();
        break;
      // Unpacked for the run into a folder that goes with it: the record keeps the zip.
      case Medium::cdromZip:
        setupDir = (kDist / "kinds" / "zip" / "CDROM.ZIP").string();
        break;
    }
    WriteFile(root_ / "tinstall.ini",
              ini + "[Shell]\nLauncher=\nHelpViewer=\nProgramManager=builtin\nMenu=none\n");
    return setupDir;
  }

  // tinstall with `options`, headless; stdout and stderr kept apart.
  int Run(const std::string& options) {
    fs::remove(root_ / "t.txt");
    const std::string command =
        "cd '" + root_.string() +
        "' && exec env -u WINEPREFIX -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
        "FONTCONFIG_FILE='" +
        (root_ / "fonts.conf").string() + "' XDG_STATE_HOME='" + (root_ / "state").string() +
        "' XDG_CONFIG_HOME='" + (root_ / "config").string() + "' XDG_DATA_HOME='" +
        (root_ / "data").string() + "' '" TINSTALL_PATH "' --config '" +
        (root_ / "tinstall.ini").string() + "' --transcript '" + (root_ / "t.txt").string() + "' " +
        options + " >'" + (root_ / "out").string() + "' 2>'" + (root_ / "err").string() + "'";
    const int status = std::system(command.c_str());
    transcript_ = ReadFile(root_ / "t.txt");
    out_ = ReadFile(root_ / "out");
    err_ = ReadFile(root_ / "err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int Install(const std::string& setupDir) { return Run("--unattended '" + setupDir + "'"); }
  int Verify() { return Run("--verify 'Meridian Almanac'"); }
  int RepairTitle(const std::string& more = "") {
    return Run("--unattended --repair 'Meridian Almanac' " + more);
  }

  // The installation as the user sees it: the drive but for the records.
  std::map<std::string, std::string> Installed() {
    auto entries = Snapshot(C(), start_);
    std::erase_if(entries, [](const auto& e) { return e.first.rfind("WINDOWS/TINSTALL", 0) == 0; });
    return entries;
  }

  fs::path root_;
  fs::file_time_type start_;
  std::string transcript_, out_, err_;
};

class EachMedium : public Repair, public ::testing::WithParamInterface<Medium> {};

// A file deleted, one cut short, one edited, a profile key and the group removed: a rerun of
// setup still finds the release current, --verify names each difference, --repair puts back
// all but the edit, --repair --force that too, and the drive is as installed, stamps included.
TEST_P(EachMedium, DamagedInstallationIsFoundAndPutBack) {
  const std::string setupDir = Prepare(GetParam());
  ASSERT_EQ(Install(setupDir), 0) << transcript_;
  ASSERT_EQ(Verify(), 0) << out_ << err_;
  EXPECT_EQ(out_.rfind("Meridian Almanac in c:\\meridian: no differences from its record (", 0), 0u)
      << out_;
  const auto installed = Installed();
  ASSERT_TRUE(fs::exists(Home() / "README.TXT"));

  const std::string history = ReadFile(kDist / "files" / "HISTORY" / "HISTORY.CTG");
  const std::string places = ReadFile(kDist / "files" / "PLACES" / "PLACES.CTG");
  fs::remove(Home() / "README.TXT");
  fs::resize_file(Home() / "HISTORY" / "HISTORY.CTG", 100);
  WriteFile(Home() / "PLACES" / "PLACES.CTG", "my own line\r\n" + places);
  WriteFile(C() / "WINDOWS" / "MERIDIAN.INI", "[Word Processors]\r\n");
  fs::remove(C() / "WINDOWS" / "MERIDIAN.GRP");
  const auto damaged = Installed();

  // Setup itself compares release markers only.
  ASSERT_EQ(Install(setupDir), 0) << transcript_;
  const auto events = e2e::TranscriptEvents(transcript_);
  EXPECT_NE(std::find(events.begin(), events.end(), kCurrent), events.end()) << transcript_;
  EXPECT_EQ(Differences(Installed(), damaged), "");

  ASSERT_EQ(Verify(), 1) << out_ << err_;
  EXPECT_EQ(Lines(out_),
            Lines("c:\\meridian\\README.TXT: missing\n"
                  "c:\\meridian\\HISTORY\\HISTORY.CTG: changed (100 bytes, " +
                  std::to_string(history.size()) +
                  " when installed)\n"
                  "c:\\meridian\\PLACES\\PLACES.CTG: changed (" +
                  std::to_string(places.size() + 13) + " bytes, " + std::to_string(places.size()) +
                  " when installed)\n"
                  "C:\\WINDOWS\\MERIDIAN.INI [Word Processors] Count: missing\n"
                  "Program Manager group \"Meridian Reference\": missing\n"));
  EXPECT_NE(err_.find("5 differences from its record"), std::string::npos) << err_;

  ASSERT_EQ(RepairTitle(), 0) << transcript_ << err_;
  EXPECT_NE(transcript_.find("Meridian Almanac has been repaired.\n\nThese files have been put "
                             "back from the medium:\n"),
            std::string::npos)
      << transcript_;
  EXPECT_NE(transcript_.find("changed after the installation and have been kept (a repair with "
                             "--force replaces them):\nc:\\meridian\\PLACES\\PLACES.CTG"),
            std::string::npos)
      << transcript_;
  EXPECT_EQ(out_,
            "tinstall: Meridian Almanac repaired in c:\\meridian: 2 files put back, 1 changed "
            "since the installation kept (--force replaces them), 0 not put back\n");
  // Only what brings the damaged files comes from the medium.
  EXPECT_NE(transcript_.find("$REPAIR$\\HISTORY\\HISTORY.CTG"), std::string::npos) << transcript_;
  for (const char* other : {"$REPAIR$\\VIEWER.EXE", "$REPAIR$\\ALMANAC\\"})
    EXPECT_EQ(transcript_.find(other), std::string::npos) << other << transcript_;
  auto expected = installed;
  expected["meridian/PLACES/PLACES.CTG"] = damaged.at("meridian/PLACES/PLACES.CTG");
  EXPECT_EQ(Differences(Installed(), expected), "");
  ASSERT_EQ(Verify(), 1);
  EXPECT_EQ(Lines(out_), Lines("c:\\meridian\\PLACES\\PLACES.CTG: changed (" +
                               std::to_string(places.size() + 13) + " bytes, " +
                               std::to_string(places.size()) + " when installed)\n"));

  ASSERT_EQ(RepairTitle("--force"), 0) << transcript_ << err_;
  EXPECT_EQ(Differences(Installed(), installed), "");
  ASSERT_EQ(Verify(), 0) << out_;
  // The repair is on the record like an installation: whole, journal folded in.
  const std::string log = ReadFile(C() / "WINDOWS" / "TINSTALL" / "MERIDIAN.LOG");
  EXPECT_NE(log.find("\r\nSTATE\tcomplete\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\r\nMEDIUM\t"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(C() / "WINDOWS" / "TINSTALL" / "MERIDIAN.JNL"));

  // Nothing to do is said so, and changes nothing.
  ASSERT_EQ(RepairTitle(), 0) << transcript_;
  EXPECT_NE(transcript_.find("there is nothing to repair"), std::string::npos) << transcript_;
  EXPECT_EQ(Differences(Installed(), installed), "");
}

INSTANTIATE_TEST_SUITE_P(Media, EachMedium,
                         ::testing::Values(Medium::cdromFolder, Medium::cdromImage,
                                           Medium::floppyImages, Medium::cdromZip));

// A directory gone with its file, a profile value changed and the database line lost: each
// is named, and put back as written.
TEST_F(Repair, DirectoriesValuesAndTheDatabaseLineArePutBack) {
  const std::string setupDir = Prepare(Medium::cdromFolder);
  WriteFile(C() / "WINDOWS" / "NOTEPAD.EXE", "stand-in\r\n");
  ASSERT_EQ(Install(setupDir), 0) << transcript_;
  const auto installed = Installed();
  fs::remove_all(Home() / "NATURE");
  WriteFile(C() / "WINDOWS" / "MERIDIAN.INI", "[Word Processors]\r\nCount=5\r\n");
  WriteFile(Home() / "QDEX.DB", "E:\\ATLAS Meridian Atlas 1994\r\n");

  ASSERT_EQ(Verify(), 1) << out_ << err_;
  EXPECT_EQ(Lines(out_), Lines("c:\\meridian\\NATURE\\NATURE.CTG: missing\n"
                               "c:\\meridian\\NATURE: directory missing\n"
                               "C:\\WINDOWS\\MERIDIAN.INI [Word Processors] Count: \"5\", \"0\" "
                               "when installed\n"
                               "c:\\meridian\\QDEX.DB: the line \"D:\\ALMANAC Meridian Almanac "
                               "1995\" is missing\n"));
  ASSERT_EQ(RepairTitle(), 0) << transcript_ << err_;
  auto expected = installed;
  expected["meridian/QDEX.DB"] =
      "E:\\ATLAS Meridian Atlas 1994\r\nD:\\ALMANAC Meridian Almanac 1995\r\n";
  EXPECT_EQ(Differences(Installed(), expected), "");
  EXPECT_EQ(Verify(), 0) << out_;
}

// The medium the record names moved away, another disc in its place, and a record of an
// earlier version that names none: the repair says what it needs and touches nothing; given
// the setup directory, it goes.
TEST_F(Repair, WithoutItsMediumTheRepairAsksForTheSetupDirectory) {
  Prepare(Medium::cdromImage);
  const fs::path image = root_ / "TITLE.ISO";
  fs::copy_file(kDist / "images" / "TITLE.ISO", image);
  ASSERT_EQ(Install(image.string()), 0) << transcript_;
  const auto installed = Installed();
  fs::remove(Home() / "README.TXT");
  const fs::path moved = root_ / "MOVED.ISO";
  fs::rename(image, moved);

  EXPECT_EQ(RepairTitle(), 2);
  EXPECT_EQ(err_,
            "tinstall: cannot repair Meridian Almanac: the medium it was installed from, " +
                image.string() +
                " (labelled MERIDIAN), is not there; put it back or name the setup directory: "
                "tinstall --repair \"Meridian Almanac\" SETUPDIR\n");
  EXPECT_FALSE(fs::exists(Home() / "README.TXT"));

  // Another disc in its place: its label says so.
  const fs::path log = C() / "WINDOWS" / "TINSTALL" / "MERIDIAN.LOG";
  std::string record = ReadFile(log);
  fs::copy_file(moved, image);
  const std::string labelled = "\tMERIDIAN\r\n";
  ASSERT_NE(record.find(labelled), std::string::npos) << record;
  std::string relabelled = record;
  relabelled.replace(relabelled.find(labelled), labelled.size(), "\tATLAS95\r\n");
  WriteFile(log, relabelled);
  EXPECT_EQ(RepairTitle(), 1);
  EXPECT_NE(err_.find("the medium in drive D: is labelled MERIDIAN, the title was installed "
                      "from ATLAS95"),
            std::string::npos)
      << err_;
  EXPECT_FALSE(fs::exists(Home() / "README.TXT"));
  fs::remove(image);

  const size_t at = record.find("MEDIUM\t");
  ASSERT_NE(at, std::string::npos);
  record.erase(at, record.find("\r\n", at) + 2 - at);
  WriteFile(log, record);
  EXPECT_EQ(RepairTitle(), 2);
  EXPECT_NE(err_.find("its record does not say where the title was installed from; name the "
                      "setup directory: tinstall --repair \"Meridian Almanac\" SETUPDIR"),
            std::string::npos)
      << err_;

  ASSERT_EQ(RepairTitle("'" + moved.string() + "'"), 0) << transcript_ << err_;
  EXPECT_EQ(Differences(Installed(), installed), "");
  // The record keeps the medium it was repaired from.
  EXPECT_NE(ReadFile(log).find(moved.string()), std::string::npos);

  EXPECT_EQ(Run("--verify 'Meridian Atlas'"), 2);
  EXPECT_NE(err_.find("no installed title is named \"Meridian Atlas\""), std::string::npos) << err_;
}

// A title removed is off the user's list of installations, not only hidden while its record
// is gone.
TEST_F(Repair, ARemovedTitleLeavesTheListOfInstallations) {
  ASSERT_EQ(Install(Prepare(Medium::cdromFolder)), 0) << transcript_;
  const fs::path index = root_ / "data" / "tinstall" / "installations";
  EXPECT_NE(ReadFile(index).find("Meridian Almanac\t"), std::string::npos);
  ASSERT_EQ(Run("--unattended --uninstall 'Meridian Almanac'"), 0) << transcript_;
  EXPECT_EQ(ReadFile(index), "TINSTALL-INDEX 1\n");
}

}  // namespace
