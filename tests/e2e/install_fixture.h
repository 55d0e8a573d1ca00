// What the end-to-end installations share: the sample's distributions, the scratch drives
// of one test (Install) and the texts the runs show.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host_files.h"
#include "tests/support/sample_media.h"
#include "transcript.h"

namespace fs = std::filesystem;

namespace e2e_test {

inline const fs::path kDist = E2E_DIST;

using e2e::Differences;
using e2e::ReadFile;
using e2e::WriteFile;

inline std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The host file a DOS-style relative path names under `base`, names compared without regard
// to case as the drive layer does; empty when there is none.
inline fs::path Find(const fs::path& base, const std::string& relative) {
  fs::path at = base;
  std::istringstream parts(relative);
  for (std::string part; std::getline(parts, part, '/');) {
    fs::path next;
    if (fs::is_directory(at))
      for (const auto& entry : fs::directory_iterator(at))
        if (Upper(entry.path().filename().string()) == Upper(part)) next = entry.path();
    if (next.empty()) return {};
    at = next;
  }
  return at;
}

// Every file under `base`, as upper-case relative paths with "/".
inline std::set<std::string> Tree(const fs::path& base) {
  std::set<std::string> files;
  if (!fs::is_directory(base)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(base))
    if (entry.is_regular_file())
      files.insert(Upper(fs::relative(entry.path(), base).generic_string()));
  return files;
}

inline std::vector<std::string> Manifest(const std::string& media) {
  std::vector<std::string> paths;
  std::istringstream in(ReadFile(kDist / (media + ".manifest")));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) paths.push_back(line);
  return paths;
}

inline bool Writable(const fs::path& path) {
  return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
}

// The strings stored in a binary file (group files keep their texts zero-terminated).
inline bool HoldsText(const std::string& bytes, const std::string& text) {
  return bytes.find(text + '\0') != std::string::npos;
}

// The images hold exactly the folders of the floppy set and the CD-ROM, and install alike.
enum class Media { floppy, cdrom, download, floppyImages, cdromImage };

inline const char* Name(Media media) {
  switch (media) {
    case Media::floppy:
      return "floppy";
    case Media::cdrom:
      return "cdrom";
    case Media::download:
      return "download";
    case Media::floppyImages:
      return "floppy_images";
    case Media::cdromImage:
      return "cdrom_image";
  }
  return "";
}

// The folder distribution an image was made of.
inline Media Folders(Media media) {
  if (media == Media::floppyImages) return Media::floppy;
  if (media == Media::cdromImage) return Media::cdrom;
  return media;
}

// Readable test names under CTest.
inline void PrintTo(Media media, std::ostream* out) {
  *out << Name(media);
}

const char kFont[] =
    "box OK,Cancel none: A required font is unavailable. Your Title(s) may not view with the "
    "proper fonts. -> OK";
const char kCreate[] =
    "box Yes,No question: The specified installation directory \"c:\\meridian\" does not "
    "exist.  Do you want Setup to create it? -> Yes";
const char kNoWordProcessor[] =
    "box Yes,No question: Meridian Almanac requires a default word processor to function "
    "properly.  Do you want to continue? -> Yes";
const char kNoNotepad[] =
    "box OK warning: The notepad accessory is not accessable at the expected location.\n\n"
    "The Read Me file, c:\\meridian\\README.TXT, may be examined using any text viewer. -> OK";
const char kHelp[] = "WinHelp: c:\\meridian\\MERIDIAN.HLP context 1";
const char kNotice1[] =
    "box OK information: Welcome to the 1995 edition of the Meridian Almanac.\n\n"
    "This edition adds four hundred entries on coastal towns and the\n"
    "rivers that serve them. -> OK";
const char kNotice2[] =
    "box OK information: Notes made with an earlier edition are kept.  They are collected\n"
    "into the file OLDANN.TXT in the almanac's database directory. -> OK";
const char kInstalled[] =
    "box Yes,No question: Meridian Almanac has been successfully installed.  To run, choose the "
    "\"Meridian Almanac\" icon from the \"Meridian Reference\" group in Program Manager.\n\n"
    "Would you like to run Meridian Almanac now? -> Yes";
const char kCurrent[] =
    "box Yes,No question: Setup has determined that a more recent version of Meridian Almanac "
    "is currently on your system.  Consequently, nothing has been updated.  To run, choose the "
    "\"Meridian Almanac\" icon from the \"Meridian Reference\" group in Program Manager.\n\n"
    "Would you like to run Meridian Almanac now? -> Yes";
const char kTerminated[] =
    "box OK warning: Setup has been terminated.\n\nMeridian Almanac was not fully installed. "
    "-> OK";
const char kStart[] = "WinExec: c:\\meridian\\VIEWER.EXE in C:\\MERIDIAN";

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kDist / "files")) << "run e2e.make_distributions first";
    // Parameterised names hold a "/".
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    root_ = fs::temp_directory_path() / ("tinstall-e2e-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(root_);
    fs::create_directories(root_ / "c");
    // No fonts at all, so the font check warns on every machine alike.
    WriteFile(root_ / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  }
  void TearDown() override {
    if (HasFailure())
      std::cerr << "scratch drives kept in " << root_ << "\n";
    else
      fs::remove_all(root_);
  }

  fs::path C() const { return root_ / "c"; }
  fs::path InstallDir() const { return Find(C(), "MERIDIAN"); }
  fs::path Installed(const std::string& relative) const {
    return Find(C(), "MERIDIAN/" + relative);
  }

  // Maps the drives for `media` and returns the setup directory to name on the command line.
  std::string Prepare(Media media) {
    std::string ini = "[Drive C]\nPath=" + C().string() + "\n";
    std::string setupDir;
    switch (media) {
      case Media::floppy: {
        const fs::path disks = kDist / "floppy";
        ini += "[Drive A]\nKind=removable\nPath=" + (disks / "DISK1").string() +
               "\nDisks=" + (disks / "DISK1").string() + ";" + (disks / "DISK2").string() + ";" +
               (disks / "DISK3").string() + "\n";
        setupDir = "A:";
        break;
      }
      case Media::cdrom:
        ini += "[Drive D]\nKind=cdrom\nPath=" + (kDist / "cdrom").string() + "\n";
        setupDir = "D:";
        break;
      case Media::download:
        support::PlaceDownloadedFiles(kDist / "download", C() / "DOWNLOAD" / "MERIDIAN");
        setupDir = "C:\\DOWNLOAD\\MERIDIAN";
        break;
      // Named on the command line: the CD-ROM image becomes drive D:, the first floppy image
      // drive A: with the other two beside it.
      case Media::floppyImages:
        setupDir = (kDist / "images" / "DISK1.IMG").string();
        break;
      case Media::cdromImage:
        setupDir = (kDist / "images" / "TITLE.ISO").string();
        break;
    }
    ini += "[Shell]\nLauncher=\nHelpViewer=\nProgramManager=builtin\nMenu=none\n";
    WriteFile(root_ / "tinstall.ini", ini);
    return setupDir;
  }

  // A machine with Notepad and one word processor.
  void Furnish() {
    WriteFile(C() / "WINDOWS" / "NOTEPAD.EXE", "stand-in\r\n");
    WriteFile(C() / "WINWORD" / "WINWORD.EXE", "stand-in\r\n");
  }

  // The shell command that runs tinstall headless; `answers` becomes its answers file when
  // not empty. The shell execs the program, so its process is tinstall's.
  std::string Command(const std::string& setupDir, const std::string& answers,
                      const std::string& options) {
    std::string answersOption;
    if (!answers.empty()) {
      WriteFile(root_ / "answers.ini", answers);
      answersOption = " --answers '" + (root_ / "answers.ini").string() + "'";
    }
    fs::remove(root_ / "t.txt");
    const std::string transcript =
        withTranscript_ ? " --transcript '" + (root_ / "t.txt").string() + "'" : "";
    std::string command = "cd '" + root_.string() +
                          "' && exec env -u WINEPREFIX -u DISPLAY -u WAYLAND_DISPLAY "
                          "-u QT_QPA_PLATFORM FONTCONFIG_FILE='" +
                          (root_ / "fonts.conf").string() + "' XDG_STATE_HOME='" +
                          (root_ / "state").string() + "' XDG_CONFIG_HOME='" +
                          (root_ / "config").string() + "' XDG_DATA_HOME='" +
                          (root_ / "data").string() + "' '" TINSTALL_PATH "' --config '" +
                          (root_ / "tinstall.ini").string() + "' " + options + answersOption +
                          transcript + " '" + setupDir + "'";
    // At a terminal: `script` gives the program one, and keeps what it wrote there.
    if (atTerminal_)
      return "script -qfec \"" + command + "\" /dev/null >'" + (root_ / "out").string() + "'";
    return command + " >'" + (root_ / "out").string() + "' 2>'" + (root_ / "err").string() + "'";
  }

  // A command of Command's, killed on entering its `change`-th deletion or rename: each step
  // of a run in turn, whatever the machine's speed. Zero when the run ended before it.
  int RunKilledAtChange(std::string command, int change) {
    const std::string changes = "unlink,unlinkat,rename,renameat,renameat2,rmdir";
    // Leak checking cannot work under ptrace.
    command.replace(command.find("exec env"), 8,
                    "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 exec strace -f "
                    "-qq -o /dev/null -e trace=" +
                        changes + " -e inject=" + changes +
                        ":signal=KILL:when=" + std::to_string(change) + " env");
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  int Run(const std::string& setupDir, const std::string& answers = "",
          const std::string& options = "--unattended") {
    const std::string command = Command(setupDir, answers, options);
    const int status = std::system(command.c_str());
    transcript_ = ReadFile(root_ / "t.txt");
    events_ = e2e::TranscriptEvents(transcript_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The installed title against the reference files: every file of the manifest with the
  // same bytes and stamp, nothing left over but the database list and the start-up file.
  void ExpectInstalledTitle(Media media) {
    media = Folders(media);
    std::set<std::string> expected = {"QDEX.DB", "STARTUP.CFG"};
    for (const std::string& path : Manifest(Name(media))) {
      // The notices are shown after the installation, then deleted.
      if (path == "STEXT.DAT") continue;
      expected.insert(Upper(path));
      const fs::path installed = Installed(path);
      ASSERT_FALSE(installed.empty()) << path << " is not installed";
      const fs::path reference = kDist / "files" / path;
      EXPECT_TRUE(ReadFile(installed) == ReadFile(reference)) << path << " differs";
      EXPECT_EQ(fs::last_write_time(installed), fs::last_write_time(reference)) << path;
      EXPECT_TRUE(Writable(installed)) << path;
    }
    EXPECT_EQ(Tree(InstallDir()), expected);

    const bool cd = media == Media::cdrom;
    EXPECT_EQ(ReadFile(Installed("QDEX.DB")),
              cd ? "D:\\ALMANAC Meridian Almanac 1995\r\n"
                 : "C:\\MERIDIAN\\ALMANAC Meridian Almanac 1995\r\n");
    const std::string databasePath = cd ? "D:\\ALMANAC" : "c:\\meridian\\ALMANAC";
    EXPECT_EQ(ReadFile(Installed("STARTUP.CFG")), databasePath + "\r\n");
    EXPECT_FALSE(Writable(Installed("STARTUP.CFG")));
    // The CD-ROM's text is read from the disc; its directory on the hard disk is made anyway.
    EXPECT_TRUE(fs::is_directory(Installed("ALMANAC")));

    EXPECT_EQ(ReadFile(C() / "WINDOWS" / "PROGMAN.INI"),
              "[Groups]\r\nGroup1=C:\\WINDOWS\\MERIDIAN.GRP\r\n\r\n[Settings]\r\nOrder=1\r\n");
    const std::string group = ReadFile(C() / "WINDOWS" / "MERIDIAN.GRP");
    EXPECT_TRUE(HoldsText(group, "Meridian Reference"));
    EXPECT_TRUE(HoldsText(group, "Meridian Almanac"));
    EXPECT_TRUE(HoldsText(group, "c:\\meridian\\VIEWER.EXE /D=" + databasePath));
  }

  fs::path root_;
  std::string transcript_;
  std::vector<std::string> events_;
  bool withTranscript_ = true;
  bool atTerminal_ = false;
};

}  // namespace e2e_test
