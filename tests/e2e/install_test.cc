// The sample title installed by the built tinstall, headless, from its floppy set, its CD-ROM
// and its download folder, into scratch drives: the result file by file, what the user was
// shown box by box, a second installation over the first, and the exit status.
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

#include "tests/support/sample_media.h"
#include "host_files.h"
#include "transcript.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDist = E2E_DIST;

using e2e::Differences;
using e2e::ReadFile;
using e2e::WriteFile;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The host file a DOS-style relative path names under `base`, names compared without regard
// to case as the drive layer does; empty when there is none.
fs::path Find(const fs::path& base, const std::string& relative) {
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
std::set<std::string> Tree(const fs::path& base) {
  std::set<std::string> files;
  if (!fs::is_directory(base)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(base))
    if (entry.is_regular_file())
      files.insert(Upper(fs::relative(entry.path(), base).generic_string()));
  return files;
}

std::vector<std::string> Manifest(const std::string& media) {
  std::vector<std::string> paths;
  std::istringstream in(ReadFile(kDist / (media + ".manifest")));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) paths.push_back(line);
  return paths;
}

bool Writable(const fs::path& path) {
  return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
}

// The strings stored in a binary file (group files keep their texts zero-terminated).
bool HoldsText(const std::string& bytes, const std::string& text) {
  return bytes.find(text + '\0') != std::string::npos;
}

// The images hold exactly the folders of the floppy set and the CD-ROM, and install alike.
enum class Media { floppy, cdrom, download, floppyImages, cdromImage };

const char* Name(Media media) {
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
Media Folders(Media media) {
  if (media == Media::floppyImages) return Media::floppy;
  if (media == Media::cdromImage) return Media::cdrom;
  return media;
}

// Readable test names under CTest.
void PrintTo(Media media, std::ostream* out) {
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

class EachMedia : public Install, public ::testing::WithParamInterface<Media> {};

TEST_P(EachMedia, FirstInstallationOnABareMachine) {
  const std::string setupDir = Prepare(GetParam());
  ASSERT_EQ(Run(setupDir), 0) << transcript_;

  std::vector<std::string> expected = {kFont,        "dialog 108",     "dialog 101", kCreate,
                                       "dialog 109", kNoWordProcessor, "dialog 107"};
  if (Folders(GetParam()) == Media::floppy) {
    for (const char* disk : {"2", "3"}) {
      expected.push_back(std::string("box OK,Cancel warning: Please insert disk #") + disk +
                         " into drive A. -> OK");
      expected.push_back(std::string("disk A inserted: setup.") + disk);
    }
  }
  for (const char* event :
       {"dialog 106", kNoNotepad, kHelp, kNotice1, kNotice2, kInstalled, kStart, "exit status=0"})
    expected.push_back(event);
  EXPECT_EQ(events_, expected) << transcript_;

  ExpectInstalledTitle(GetParam());
  // No word processor was found: only their count is recorded.
  EXPECT_EQ(ReadFile(C() / "WINDOWS" / "MERIDIAN.INI"), "[Word Processors]\r\nCount=0\r\n");
  // Nothing is taken from the media unless the packager asks for it.
  if (GetParam() == Media::download) {
    EXPECT_EQ(Tree(C() / "DOWNLOAD" / "MERIDIAN"), Tree(kDist / "download"));
  }
}

// Installing the same release again changes nothing, keeps the user's notes and says so.
TEST_P(EachMedia, SecondInstallationOfTheSameRelease) {
  const std::string setupDir = Prepare(GetParam());
  ASSERT_EQ(Run(setupDir), 0) << transcript_;
  const std::string progman = ReadFile(C() / "WINDOWS" / "PROGMAN.INI");
  const std::string group = ReadFile(C() / "WINDOWS" / "MERIDIAN.GRP");
  const std::string wordProcessors = ReadFile(C() / "WINDOWS" / "MERIDIAN.INI");
  const fs::path database = Installed("ALMANAC");
  WriteFile(database / "HARBOR.ANN", "Harbor note.\x1A");
  WriteFile(database / "TIDES.ANN", "Tide tables, see entry 00412.\x1A");

  ASSERT_EQ(Run(setupDir), 0) << transcript_;
  const std::vector<std::string> expected = {
      kFont,
      "dialog 108",
      "dialog 101",  // the earlier directory is taken at once
      "box OK warning: All annotation files in c:\\meridian\\ALMANAC have been concatenated to "
      "c:\\meridian\\ALMANAC\\OLDANN.TXT. -> OK",
      kHelp,
      kCurrent,
      kStart,
      "exit status=0"};
  EXPECT_EQ(events_, expected) << transcript_;
  EXPECT_NE(transcript_.find("Setup has found an earlier edition of the Meridian Almanac"),
            std::string::npos);

  EXPECT_EQ(ReadFile(database / "OLDANN.TXT"),
            "Harbor note.\x0C"
            "Tide tables, see entry 00412.\x0C");
  EXPECT_FALSE(fs::exists(database / "HARBOR.ANN"));
  EXPECT_FALSE(fs::exists(database / "TIDES.ANN"));
  fs::remove(database / "OLDANN.TXT");
  ExpectInstalledTitle(GetParam());
  EXPECT_EQ(ReadFile(C() / "WINDOWS" / "PROGMAN.INI"), progman);
  EXPECT_EQ(ReadFile(C() / "WINDOWS" / "MERIDIAN.GRP"), group);
  EXPECT_EQ(ReadFile(C() / "WINDOWS" / "MERIDIAN.INI"), wordProcessors);
}

// A run stopped part-way, by the user's Cancel in the progress window or by a kill, is
// completed by running setup again with its defaults: file for file as an uninterrupted
// installation, the database list, the start-up file and the group included.
TEST_P(EachMedia, InterruptedInstallationIsCompletedByTheNextRun) {
  const std::string setupDir = Prepare(GetParam());
  // The work files a kill left behind: the next run passes over them, since it cannot tell
  // them from the user's own; until they are on the record, they are what it may leave.
  std::set<std::string> killedWorkFiles;
  const auto rerunCompletes = [&](const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(Run(setupDir), 0) << transcript_;
    for (const std::string& leftover : killedWorkFiles) fs::remove(InstallDir() / leftover);
    killedWorkFiles.clear();
    EXPECT_EQ(events_.back(), "exit status=0");
    EXPECT_NE(std::find(events_.begin(), events_.end(), kStart), events_.end()) << transcript_;
    // The media's CAT file serves an installation that has not got its own yet.
    EXPECT_EQ(transcript_.find("Could not access a required CAT file"), std::string::npos);
    ExpectInstalledTitle(GetParam());
    // The installation's record is whole too: no work file of it is left.
    EXPECT_EQ(Tree(C() / "WINDOWS"),
              (std::set<std::string>{"MERIDIAN.GRP", "MERIDIAN.INI", "PROGMAN.INI",
                                     "TINSTALL/MERIDIAN.LOG"}));
  };
  const auto fresh = [&] {
    fs::remove_all(C());
    fs::create_directories(C());
    if (GetParam() == Media::download) Prepare(GetParam());
  };

  for (int pump : {2, 5, 8}) {
    fresh();
    const std::string cancel = "[Dialog 107]\nCancelAfter=" + std::to_string(pump) + "\n";
    ASSERT_EQ(Run(setupDir, cancel), 1) << transcript_;
    ASSERT_NE(std::find(events_.begin(), events_.end(), kTerminated), events_.end());
    rerunCompletes("cancelled at pump " + std::to_string(pump));
  }

  // Killed as soon as a file of the program group, of a category or the database appears.
  for (const char* trigger : {"MERIDIAN/VIEWER.EXE", "MERIDIAN/HISTORY/HISTORY.CTG",
                              "MERIDIAN/ALMANAC/ALMANAC.IDX", "MERIDIAN/QDEX.DB"}) {
    fresh();
    const std::string command = Command(setupDir, "", "--unattended");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    bool exited = false;
    for (int i = 0; i < 20000 && !exited; ++i) {
      if (!Find(C(), trigger).empty()) break;
      exited = ::waitpid(child, &status, WNOHANG) == child;
      ::usleep(200);
    }
    if (!exited) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    // (The marker is not among them: the next run takes its own title off it.)
    if (!InstallDir().empty())
      for (const auto& entry : fs::recursive_directory_iterator(InstallDir()))
        if (const std::string name = entry.path().filename().string();
            entry.is_regular_file() && name.find(".$") != std::string::npos &&
            Upper(name).rfind("SETUP.$$", 0) != 0)
          killedWorkFiles.insert(fs::relative(entry.path(), InstallDir()).string());
    rerunCompletes(std::string("killed at ") + trigger);
  }
}

INSTANTIATE_TEST_SUITE_P(Media, EachMedia,
                         ::testing::Values(Media::floppy, Media::cdrom, Media::download,
                                           Media::floppyImages, Media::cdromImage),
                         [](const auto& param) { return std::string(Name(param.param)); });

// An installed program older than the release is replaced, the database is left alone, and
// the group that already uses the group file is the one updated.
TEST_F(Install, UpdateOfAnOlderProgramReusesTheGroup) {
  const std::string setupDir = Prepare(Media::floppy);
  ASSERT_EQ(Run(setupDir), 0) << transcript_;
  const std::string progman = ReadFile(C() / "WINDOWS" / "PROGMAN.INI");
  const fs::path viewer = Installed("VIEWER.EXE");
  const auto released = fs::last_write_time(viewer);
  WriteFile(viewer, "an older edition");
  fs::last_write_time(viewer, released - std::chrono::hours(24 * 365));
  const fs::path text = Installed("ALMANAC/ALMANAC.TXT");
  fs::remove(text);  // not brought back: the database is current

  ASSERT_EQ(Run(setupDir), 0) << transcript_;
  const std::vector<std::string> expected = {
      kFont,
      "dialog 108",
      "dialog 101",
      "dialog 107",  // disk 1 holds every program file, so no disk is asked for
      "dialog 106",
      kNoNotepad,
      kHelp,
      "box OK information: Your Meridian Almanac software has been successfully updated. -> OK",
      kInstalled,
      kStart,
      "exit status=0"};
  EXPECT_EQ(events_, expected) << transcript_;
  EXPECT_EQ(ReadFile(viewer), ReadFile(kDist / "files" / "VIEWER.EXE"));
  EXPECT_EQ(fs::last_write_time(viewer), fs::last_write_time(kDist / "files" / "VIEWER.EXE"));
  EXPECT_FALSE(fs::exists(text));
  // The notices came with the program files and wait for a database update.
  EXPECT_FALSE(Installed("STEXT.DAT").empty());
  EXPECT_EQ(ReadFile(C() / "WINDOWS" / "PROGMAN.INI"), progman);
  EXPECT_EQ(Tree(C() / "WINDOWS"), (std::set<std::string>{"MERIDIAN.GRP", "MERIDIAN.INI",
                                                          "PROGMAN.INI", "TINSTALL/MERIDIAN.LOG"}));
}

// With Notepad and a word processor present, the word processor is offered and recorded and
// the Read Me item is made.
TEST_F(Install, FurnishedMachine) {
  const std::string setupDir = Prepare(Media::cdrom);
  Furnish();
  ASSERT_EQ(Run(setupDir), 0) << transcript_;
  const std::vector<std::string> expected = {
      kFont, "dialog 108", "dialog 101", kCreate,    "dialog 102", "dialog 107",   "dialog 106",
      kHelp, kNotice1,     kNotice2,     kInstalled, kStart,       "exit status=0"};
  EXPECT_EQ(events_, expected) << transcript_;
  EXPECT_NE(transcript_.find("item 0: Microsoft Word for Windows"), std::string::npos);
  EXPECT_EQ(ReadFile(C() / "WINDOWS" / "MERIDIAN.INI"),
            "[Word Processors]\r\nCount=1\r\nName 1=Microsoft Word for Windows\r\n"
            "Path 1=C:\\WINWORD\\WINWORD.EXE\r\nDefault=1\r\n");
  const std::string group = ReadFile(C() / "WINDOWS" / "MERIDIAN.GRP");
  EXPECT_TRUE(HoldsText(group, "Read Me"));
  EXPECT_TRUE(HoldsText(group, "C:\\WINDOWS\\NOTEPAD.EXE c:\\meridian\\README.TXT"));
}

// A download folder whose SETUP.INI asks for used files to be deleted is emptied of
// everything the installation took from it.
TEST_F(Install, DownloadDeletesUsedFiles) {
  const std::string setupDir = Prepare(Media::download);
  const fs::path folder = C() / "DOWNLOAD" / "MERIDIAN";
  std::string ini = ReadFile(folder / "SETUP.INI");
  const std::string option = "delete used files=NO";
  ini.replace(ini.find(option), option.size(), "delete used files=YES");
  WriteFile(folder / "SETUP.INI", ini);
  WriteFile(folder / "NOTES.TXT", "the user's own file\r\n");

  ASSERT_EQ(Run(setupDir), 0) << transcript_;
  EXPECT_EQ(Tree(folder), std::set<std::string>{"NOTES.TXT"});
  ExpectInstalledTitle(Media::download);
}

// 0 after a completed installation, 1 after a terminated one, 2 on the program's own bad
// options; a terminated run says so and leaves what was done.
TEST_F(Install, ExitStatus) {
  const std::string cd = Prepare(Media::cdrom);
  struct Case {
    const char* what;
    const char* answers;
    int status;
    std::vector<std::string> tail;  // the last events
  };
  const Case cases[] = {
      {"directory dialog cancelled",
       "[Dialog 101]\nPress=2\n",
       1,
       {"dialog 101", kTerminated, "exit status=1"}},
      {"word processor refused",
       "[MessageBox]\nrequires a default word processor=No\n[Dialog 109]\nPress=1\n"
       "[Dialog 109 #2]\nPress=2\n",
       1,
       {"box Yes,No question: Meridian Almanac requires a default word processor to function "
        "properly.  Do you want to continue? -> No",
        kTerminated, "exit status=1"}},
      {"transfer cancelled",
       "[Dialog 107]\nCancelAfter=3\n",
       1,
       {"dialog 107", kTerminated, "exit status=1"}},
      {"program not started",
       "[MessageBox]\nWould you like to run=No\n",
       0,
       {"box Yes,No question: Meridian Almanac has been successfully installed.  To run, "
        "choose the \"Meridian Almanac\" icon from the \"Meridian Reference\" group in "
        "Program Manager.\n\nWould you like to run Meridian Almanac now? -> No",
        "exit status=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(C());
    fs::create_directories(C());
    EXPECT_EQ(Run(cd, c.answers), c.status) << transcript_;
    ASSERT_GE(events_.size(), c.tail.size()) << transcript_;
    EXPECT_EQ(
        std::vector<std::string>(events_.end() - static_cast<long>(c.tail.size()), events_.end()),
        c.tail)
        << transcript_;
  }

  // The cancelled transfer stopped early: the almanac's categories never arrived.
  fs::remove_all(C());
  fs::create_directories(C());
  ASSERT_EQ(Run(cd, "[Dialog 107]\nCancelAfter=1\n"), 1);
  EXPECT_FALSE(InstallDir().empty());
  EXPECT_TRUE(Installed("PLACES/PLACES.CTG").empty());
  EXPECT_TRUE(Installed("QDEX.DB").empty());

  fs::remove_all(C());
  fs::create_directories(C());
  EXPECT_EQ(Run(cd, "", "--unattended --no-such-option"), 2);
  EXPECT_NE(ReadFile(root_ / "err").find("--no-such-option"), std::string::npos);
  EXPECT_EQ(Run(cd, "[NoSuchSection]\nx=1\n"), 2);
  // Recording needs the windows, and there is no display for them.
  EXPECT_EQ(Run(cd, "", "--unattended --record '" + (root_ / "r.ini").string() + "'"), 2);
  EXPECT_EQ(Run(cd, "", ""), 2);
  EXPECT_TRUE(InstallDir().empty());

  // A drive over a folder of another: a copy could truncate its own source.
  fs::create_directories(C() / "MERIDIAN");
  WriteFile(root_ / "tinstall.ini",
            "[Drive C]\nPath=" + C().string() +
                "\n[Drive D]\nKind=cdrom\nPath=" + (C() / "MERIDIAN").string() + "\n");
  EXPECT_EQ(Run(cd), 2);
  EXPECT_NE(
      ReadFile(root_ / "err").find("the folder of [Drive D] lies inside the folder of [Drive C]"),
      std::string::npos)
      << ReadFile(root_ / "out");
  // The same two drives made by naming, on the command line, a distribution's folder that
  // holds C:'s: refused alike.
  const fs::path outer = root_ / "outer";
  fs::copy(kDist / "cdrom", outer, fs::copy_options::recursive);
  fs::create_directories(outer / "c");
  WriteFile(root_ / "tinstall.ini", "[Drive C]\nPath=" + (outer / "c").string() +
                                        "\n[Shell]\nLauncher=\nHelpViewer=\n"
                                        "ProgramManager=builtin\nMenu=none\n");
  EXPECT_EQ(Run(outer.string()), 2);
  EXPECT_NE(ReadFile(root_ / "err").find("the folder of drive C: lies inside the setup directory"),
            std::string::npos)
      << ReadFile(root_ / "err");
  EXPECT_TRUE(Find(outer / "c", "MERIDIAN").empty());
}

// A disk that never comes, asked for under an answers file whose limit is in the billions:
// the limit is capped, so the run still ends, and soon.
TEST_F(Install, HugeRepeatLimitStillEnds) {
  const std::string setupDir = Prepare(Media::floppy);
  std::string ini = ReadFile(root_ / "tinstall.ini");
  const std::string third = ";" + (kDist / "floppy" / "DISK3").string();
  ini.erase(ini.find(third), third.size());
  WriteFile(root_ / "tinstall.ini", ini);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run(setupDir, "[Headless]\nRepeatLimit=2000000000\nShowLimit=2000000000\n"), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_NE(transcript_.find("error:"), std::string::npos);
}

// A configuration file named without a folder, on the command line or in TINSTALL_CONFIG,
// takes its relative drive folders from the current folder, which is its own.
TEST_F(Install, ConfigurationNamedWithoutAFolder) {
  const std::string cd = Prepare(Media::cdrom);
  WriteFile(root_ / "ok.ini",
            "[Drive C]\nPath=c\n[Drive D]\nKind=cdrom\nPath=" + (kDist / "cdrom").string() +
                "\n[Shell]\nLauncher=\nHelpViewer=\nProgramManager=builtin\n"
                "Menu=none\n");
  for (const bool fromEnvironment : {false, true}) {
    SCOPED_TRACE(fromEnvironment);
    fs::remove_all(C());
    fs::create_directories(C());
    std::string command = Command(cd, "", "--unattended");
    const std::string named = "--config '" + (root_ / "tinstall.ini").string() + "'";
    command.replace(command.find(named), named.size(), fromEnvironment ? "" : "--config ok.ini");
    if (fromEnvironment)
      command.replace(command.find("FONTCONFIG_FILE="), 0, "TINSTALL_CONFIG=ok.ini ");
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(root_ / "out");
    EXPECT_FALSE(Installed("VIEWER.EXE").empty());
  }
}

// A transcript that cannot be written (a full disk) is a terminated run: the record is the
// run's only account of itself.
TEST_F(Install, TranscriptOnAFullDiskEndsWithStatusOne) {
  const std::string cd = Prepare(Media::cdrom);
  std::string command = Command(cd, "", "--unattended");
  const std::string own = "'" + (root_ / "t.txt").string() + "'";
  command.replace(command.find(own), own.size(), "/dev/full");
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(ReadFile(root_ / "err")
                .find("tinstall: cannot write the transcript /dev/full: No space left on device"),
            std::string::npos)
      << ReadFile(root_ / "err");
}

// A disk that never comes: the prompt is cancelled, the installation ends with status 1.
TEST_F(Install, FloppyPromptCancelled) {
  const std::string setupDir = Prepare(Media::floppy);
  ASSERT_EQ(Run(setupDir, "[MessageBox]\nPlease insert disk #3=Cancel\n"), 1) << transcript_;
  const std::vector<std::string> tail = {
      "box OK,Cancel warning: Please insert disk #2 into drive A. -> OK",
      "disk A inserted: setup.2",
      "box OK,Cancel warning: Please insert disk #3 into drive A. -> Cancel", kTerminated,
      "exit status=1"};
  ASSERT_GE(events_.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(events_.end() - 5, events_.end()), tail) << transcript_;
  EXPECT_FALSE(Installed("HISTORY/HISTORY.CTG").empty());  // disk 2 was read
  EXPECT_TRUE(Installed("PLACES/PLACES.CTG").empty());     // disk 3 never was
  EXPECT_TRUE(Installed("ALMANAC/ALMANAC.TXT").empty());
}

// What a person at a terminal reads: one line on standard output for a completed run, one on
// standard error naming the answer that ended a terminated one.
TEST_F(Install, TerminalLines) {
  const std::string cd = Prepare(Media::cdrom);
  const std::string transcript = "; transcript: " + (root_ / "t.txt").string() + "\n";
  ASSERT_EQ(Run(cd, "[MessageBox]\nWould you like to run=No\n"), 0) << transcript_;
  EXPECT_EQ(ReadFile(root_ / "out"),
            "tinstall: Meridian Almanac installed in c:\\meridian (host folder " +
                InstallDir().string() + ")" + transcript);
  EXPECT_EQ(ReadFile(root_ / "err"), "");  // no progress line: standard error is a file

  struct Case {
    const char* answers;
    std::string line;
  };
  const Case cases[] = {
      {"[Dialog 101]\nPress=2\n",
       "tinstall: the installation was terminated when dialog 101 (\"Meridian Almanac Setup\") was "
       "closed with Cancel"},
      {"[MessageBox]\nrequires a default word processor=No\n[Dialog 109]\nPress=1\n"
       "[Dialog 109 #2]\nPress=2\n",
       "tinstall: the installation was terminated after the message \"Meridian Almanac requires a "
       "default word processor to function properly.  Do you want to continue?\" (answered No)"},
      {"[Dialog 101]\n1001=c:\\x\n[MessageBox]\ndoes not exist=No\n",
       "tinstall: the unattended run was ended: the message box \"The specified installation "
       "directory \"c:\\x\" does not exist.  Do you want Setup to create it?\" came back 20 times "
       "with the answer No"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    fs::remove_all(C());
    fs::create_directories(C());
    Run(cd, c.answers);
    EXPECT_EQ(ReadFile(root_ / "out"), "");
    EXPECT_EQ(ReadFile(root_ / "err"), c.line + transcript) << transcript_;
  }
}

// Why a run cannot start, before the message boxes: the host folder without SETUP.INI, an
// unmapped drive, an option after the setup directory.
TEST_F(Install, StartProblemsOnStandardError) {
  Prepare(Media::cdrom);
  const std::string empty = (root_ / "empty").string();
  fs::create_directories(empty);
  const struct {
    std::string setupDir;
    std::string options;
    std::string line;
  } cases[] = {
      {empty, "--unattended", "no SETUP.INI in the setup directory E: (host folder " + empty + ")"},
      {"Q:\\SETUP", "--unattended",
       "the setup directory Q:\\SETUP is on drive Q:, which " + (root_ / "tinstall.ini").string() +
           " does not map"},
      {(kDist / "cdrom").string() + "' '--unattended", "",
       "'--unattended' is left over after the setup directory " + (kDist / "cdrom").string() +
           " (options go first); the words taken together name no setup directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Run(c.setupDir, "", c.options.empty() ? "--unattended" : c.options), 1);
    const std::string err = ReadFile(root_ / "err");
    EXPECT_EQ(err.substr(0, err.find('\n')), "tinstall: " + c.line);
  }
}

// At a terminal a headless run shows the transfer on one line that is rewritten in place.
TEST_F(Install, ProgressLineAtATerminal) {
  if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "no script(1)";
  const std::string cd = Prepare(Media::cdrom);
  atTerminal_ = true;
  ASSERT_EQ(Run(cd, "[MessageBox]\nWould you like to run=No\n"), 0) << transcript_;
  const std::string out = ReadFile(root_ / "out");
  EXPECT_NE(out.find("\r\x1b[K100%  C:\\MERIDIAN\\"), std::string::npos) << out;
  EXPECT_NE(out.find("\r\x1b[K  0%"), std::string::npos) << out;
  // The line is cleared before the last one is written.
  EXPECT_NE(out.find("\r\x1b[Ktinstall: Meridian Almanac installed"), std::string::npos) << out;
}

// Without --transcript every run keeps its transcript in the state folder; the oldest go.
TEST_F(Install, DefaultLogKeepsTheLastRuns) {
  const std::string cd = Prepare(Media::cdrom);
  const fs::path logs = root_ / "state" / "tinstall";
  fs::create_directories(logs);
  for (int i = 10; i < 22; ++i) {
    WriteFile(logs / ("run-200001" + std::to_string(i) + "-000000-1.log"), "old\n");
    WriteFile(logs / ("run-200001" + std::to_string(i) + "-000000-1.log.diag"), "old\n");
  }
  withTranscript_ = false;
  ASSERT_EQ(Run(cd, "[MessageBox]\nWould you like to run=No\n"), 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(logs))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 19u);  // nine old ones with their diagnostics, and the new one
  EXPECT_EQ(names.front(), "run-20000113-000000-1.log");
  const fs::path newest = logs / names.back();
  EXPECT_NE(ReadFile(newest).find("Would you like to run Meridian Almanac now?"),
            std::string::npos);
  EXPECT_NE(ReadFile(root_ / "out").find("; transcript: " + newest.string()), std::string::npos);
}

}  // namespace

namespace {

// An installation from an image is the installation from its folders, event for event: the
// whole transcript is the same.
TEST_F(Install, ImagesGiveTheTranscriptOfTheirFolders) {
  for (const auto& [folders, image] : {std::pair{Media::floppy, Media::floppyImages},
                                       std::pair{Media::cdrom, Media::cdromImage}}) {
    SCOPED_TRACE(Name(image));
    fs::remove_all(C());
    fs::create_directories(C());
    ASSERT_EQ(Run(Prepare(folders)), 0) << transcript_;
    const std::string expected = e2e::WithoutHeader(transcript_);
    fs::remove_all(C());
    fs::create_directories(C());
    ASSERT_EQ(Run(Prepare(image)), 0) << transcript_;
    EXPECT_EQ(e2e::WithoutHeader(transcript_), expected);
  }
}

// Bytes of a FAT image: the 32-byte root directory entry of an 8.3 name (blank-padded, as
// stored) and the FAT12 table, located through the boot sector.
struct FatImage {
  std::string bytes;
  size_t Word(size_t at) const {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
  }
  size_t Fat() const { return Word(11) * Word(14); }
  size_t RootEntry(const std::string& stored) const {
    const size_t root = Fat() + static_cast<size_t>(bytes[16]) * Word(22) * Word(11);
    for (size_t at = root; at + 32 <= bytes.size(); at += 32)
      if (bytes.compare(at, 11, stored) == 0) return at;
    return std::string::npos;
  }
  void SetFat12(size_t cluster, size_t value) {
    const size_t at = Fat() + cluster * 3 / 2;
    size_t pair = Word(at);
    pair = cluster % 2 == 0 ? (pair & 0xF000) | value : (pair & 0x000F) | (value << 4);
    bytes[at] = static_cast<char>(pair & 0xFF);
    bytes[at + 1] = static_cast<char>(pair >> 8);
  }
};

// Damaged images end in a message and a terminated installation, never in a crash or a hang.
TEST_F(Install, DamagedImages) {
  const fs::path images = kDist / "images";
  struct Case {
    const char* what;
    std::string image;  // the file named on the command line
    std::function<void(std::string&)> damage;
    int status;  // 1: terminated
  };
  const auto fat = [](const std::function<void(FatImage&)>& change) {
    return [change](std::string& bytes) {
      FatImage image{bytes};
      change(image);
      bytes = image.bytes;
    };
  };
  const Case cases[] = {
      {"truncated floppy image", "DISK1.IMG", [](std::string& b) { b.resize(40 * 1024); }, 1},
      {"FAT chain that loops", "DISK1.IMG", fat([](FatImage& f) {
         const size_t entry = f.RootEntry("INDEX   Z  ");
         ASSERT_NE(entry, std::string::npos);
         const size_t cluster = f.Word(entry + 26);
         f.SetFat12(cluster + 1, cluster);
       }),
       1},
      // In both trees, ISO 9660 and Joliet: the size of VIEWER.Z's directory records.
      {"file larger than its image", "TITLE.ISO",
       [](std::string& b) {
         const std::string names[] = {std::string("\x0aVIEWER.Z;1"),
                                      std::string("\x10\0V\0I\0E\0W\0E\0R\0.\0Z", 17)};
         for (const std::string& name : names) {
           const size_t at = b.find(name);
           ASSERT_NE(at, std::string::npos);
           b.replace(at - 32 + 10, 8, std::string("\xFF\xFF\xFF\x7F\x7F\xFF\xFF\xFF", 8));
         }
       },
       1},
      // The Joliet name, which is the one read.
      {"name with a byte no DOS name has", "TITLE.ISO",
       [](std::string& b) {
         const size_t at = b.find(std::string("\0V\0I\0E\0W\0E\0R\0.\0Z", 16));
         ASSERT_NE(at, std::string::npos);
         b[at + 7] = '*';
       },
       1},  // left out and said; the CD-ROM then lacks a file it must have
      {"truncated CD-ROM image", "TITLE.ISO", [](std::string& b) { b.resize(100 * 1024); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(C());
    fs::create_directories(C());
    const fs::path bad = root_ / "bad";
    fs::remove_all(bad);
    fs::create_directories(bad);
    for (const auto& entry : fs::directory_iterator(images)) {
      std::string bytes = ReadFile(entry.path());
      if (entry.path().filename() == c.image) c.damage(bytes);
      WriteFile(bad / entry.path().filename(), bytes);
    }
    Prepare(Media::cdrom);
    EXPECT_EQ(Run((bad / c.image).string()), c.status) << transcript_;
    ASSERT_GE(events_.size(), 2u) << transcript_;
    if (c.status == 1) {
      EXPECT_TRUE(
          events_[events_.size() - 2].starts_with("box OK warning: Setup has been terminated."))
          << transcript_;
    }
    EXPECT_NE(ReadFile(root_ / "err").find("tinstall: " + (bad / c.image).string() + ": "),
              std::string::npos)
        << ReadFile(root_ / "err");
  }

  // A file that is no image at all is refused before anything starts.
  WriteFile(root_ / "NOTES.IMG", "not a disk\r\n");
  EXPECT_EQ(Run((root_ / "NOTES.IMG").string()), 2);
  EXPECT_NE(ReadFile(root_ / "err")
                .find("is neither a setup directory nor a disk image that tinstall reads"),
            std::string::npos);
}

}  // namespace

// The packager's checker on the sample distributions as a packager has them, in host
// folders (the floppies side by side), and on the drives of an installation; a damaged copy
// is one finding and status 1. Nothing is written.
TEST_F(Install, CheckerPassesTheSampleDistributions) {
  const auto check = [&](const std::string& what, const std::string& config) {
    const std::string command = "env -u WINEPREFIX XDG_DATA_HOME='" + (root_ / "data").string() +
                                "' XDG_CONFIG_HOME='" + (root_ / "config").string() +
                                "' '" TINSTALL_PATH "' " + config + " --check '" + what + "' >'" +
                                (root_ / "out").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  for (const char* media : {"floppy/DISK1", "cdrom", "download"}) {
    SCOPED_TRACE(media);
    EXPECT_EQ(check((kDist / media).string(), ""), 0) << ReadFile(root_ / "out");
    EXPECT_EQ(ReadFile(root_ / "out"), (kDist / media).string() + ": no problems found\n");
  }
  const std::string floppy = Prepare(Media::floppy);
  EXPECT_EQ(check(floppy, "--config '" + (root_ / "tinstall.ini").string() + "'"), 0)
      << ReadFile(root_ / "out");
  EXPECT_TRUE(Tree(C()).empty());

  const fs::path broken = root_ / "broken";
  fs::copy(kDist / "cdrom", broken, fs::copy_options::recursive);
  fs::remove(broken / "PLACES.CTG");
  EXPECT_EQ(check(broken.string(), ""), 1);
  const std::string out = ReadFile(root_ / "out");
  EXPECT_NE(out.find("PLACES.CTG is not in the setup directory"), std::string::npos) << out;
  EXPECT_NE(out.find(": 1 problem found\n"), std::string::npos) << out;
}

// Every entry under `base` with its bytes ("/" for a directory), names as on the host.
std::map<std::string, std::string> Snapshot(const fs::path& base) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(base)) {
    const std::string name = fs::relative(entry.path(), base).generic_string();
    entries[name] = entry.is_directory() ? "/" : ReadFile(entry.path());
  }
  return entries;
}

class Uninstall : public Install {
 protected:
  int Remove(const std::string& name, const std::string& answers = "") {
    return Run("", answers, "--unattended --uninstall '" + name + "'");
  }
  std::string List() {
    Run("", "", "--list");
    return ReadFile(root_ / "out");
  }
  // A run sent `signal` after the given time.
  int KilledAfter(const std::string& arguments, int microseconds, const std::string& signal) {
    const std::string command =
        "cd '" + root_.string() + "' && env -u WINEPREFIX -u DISPLAY -u WAYLAND_DISPLAY " +
        "FONTCONFIG_FILE='" + (root_ / "fonts.conf").string() + "' XDG_STATE_HOME='" +
        (root_ / "state").string() + "' XDG_CONFIG_HOME='" + (root_ / "config").string() +
        "' XDG_DATA_HOME='" + (root_ / "data").string() + "' '" TINSTALL_PATH "' --config '" +
        (root_ / "tinstall.ini").string() + "' --unattended " + arguments +
        " >/dev/null 2>&1 & pid=$!; sleep " + std::to_string(microseconds / 1e6) + "; kill -" +
        signal + " $pid 2>/dev/null; wait $pid";
    return std::system(command.c_str());
  }
  // How drive C: differs from `bare` once no title is listed, but for what the built-in
  // Program Manager and a record being written may leave (counted in `progmanLeftovers`).
  std::string BareBut(const std::map<std::string, std::string>& bare, int& progmanLeftovers) {
    EXPECT_EQ(List(), "No titles have been installed by tinstall.\n");
    // The built-in Program Manager runs in the process and dies with it, possibly between
    // its group file and its index; what it leaves then is its own to mend, not the record's.
    auto now = Snapshot(C());
    // Its files are written under a work name and renamed, so a kill can leave the work file.
    for (const char* own : {"WINDOWS/MERIDIAN.GRP", "WINDOWS/PROGMAN.INI", "WINDOWS/MERIDIAN.$GR",
                            "WINDOWS/PROGMAN.$IN"}) {
      if (now.erase(own) != 0) ++progmanLeftovers;
      fs::remove(C() / own);
    }
    // A kill before the first record is in place leaves the records' folder, empty or with
    // the work file of that record (named for its process); a removal takes such work files.
    const fs::path records = C() / "WINDOWS" / "TINSTALL";
    for (auto at = now.begin(); at != now.end();)
      if (at->first.rfind("WINDOWS/TINSTALL/~", 0) == 0) {
        fs::remove(C() / at->first);
        at = now.erase(at);
      } else {
        ++at;
      }
    if (now.count("WINDOWS/TINSTALL") && fs::is_empty(records)) {
      now.erase("WINDOWS/TINSTALL");
      fs::remove(records);
    }
    return Differences(now, bare);
  }
  // A second title, the Meridian Atlas: the CD-ROM distribution under another name and
  // directory, its icon in the same group.
  std::string PrepareAtlas() {
    const fs::path atlas = root_ / "atlas";
    fs::copy(kDist / "cdrom", atlas, fs::copy_options::recursive);
    std::string ini = ReadFile(atlas / "SETUP.INI");
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"Application Name=Meridian Almanac",
                                              "Application Name=Meridian Atlas"},
          {"Icon Name #1=Meridian Almanac", "Icon Name #1=Meridian Atlas"},
          {"EXE=MERIDIAN", "EXE=ATLAS"},
          {"executable name=VIEWER.EXE",
           "executable name=VIEWER.EXE\r\nold executable name=ATLAS.EXE"}}) {
      const size_t at = ini.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      ini.replace(at, from.size(), to);
    }
    WriteFile(atlas / "SETUP.INI", ini);
    WriteFile(root_ / "tinstall.ini", ReadFile(root_ / "tinstall.ini") +
                                          "[Drive E]\nKind=cdrom\nPath=" + atlas.string() + "\n");
    return "E:";
  }
};

// A database directory that leads out of the installation directory would have its files,
// and then their removal, land in the user's Windows directory: the run ends before anything
// is written, and the checker says why.
TEST_F(Uninstall, ADatabaseDirectoryOutsideTheInstallationIsRefused) {
  Prepare(Media::cdrom);
  const std::string cd = PrepareAtlas();
  const fs::path ini = root_ / "atlas" / "SETUP.INI";
  std::string text = ReadFile(ini);
  text.replace(text.find("DATABASE #1=ALMANAC"), 19, "DATABASE #1=..\\WINDOWS");
  WriteFile(ini, text);
  WriteFile(C() / "WINDOWS" / "WIN.INI", "[windows]\r\nload=\r\n");
  EXPECT_EQ(Run(cd), 1) << transcript_;
  EXPECT_NE(transcript_.find("\"DATABASE #1\" item in SETUP.INI names a directory outside"),
            std::string::npos)
      << transcript_;
  EXPECT_EQ(ReadFile(C() / "WINDOWS" / "WIN.INI"), "[windows]\r\nload=\r\n");
  EXPECT_TRUE(Find(C(), "ATLAS").empty());
  EXPECT_EQ(Run(cd, "", "--check"), 1);
  EXPECT_NE(ReadFile(root_ / "out").find("\"DATABASE #1\" names a directory outside"),
            std::string::npos)
      << ReadFile(root_ / "out");
}

// A title's name from SETUP.INI reaches the terminal escaped as lhpack shows member names: a
// "set title" or "clear screen" sequence in it is shown, not obeyed.
TEST_F(Uninstall, ControlBytesOfATitleNameAreShownEscaped) {
  Prepare(Media::cdrom);
  const std::string cd = PrepareAtlas();
  const fs::path ini = root_ / "atlas" / "SETUP.INI";
  std::string text = ReadFile(ini);
  const std::string from = "Application Name=Meridian Atlas";
  text.replace(text.find(from), from.size(),
               "Application Name=Meridian\x1b]0;owned\x07 Atlas\x1b[2J\x9b");
  WriteFile(ini, text);
  ASSERT_EQ(Run(cd, "[MessageBox]\nWould you like to run=No\n"), 0) << transcript_;
  // 0x9b is a single right-pointing angle quote in the title's code page (1252), not a CSI.
  const std::string shown = "Meridian\\x1b]0;owned\\x07 Atlas\\x1b[2J\xE2\x80\xBA";
  const std::string completion = ReadFile(root_ / "out");
  EXPECT_NE(completion.find("tinstall: " + shown + " installed in "), std::string::npos)
      << completion;
  const std::string listed = List();
  EXPECT_EQ(listed.rfind(shown + "\t", 0), 0u) << listed;
  for (const std::string& output : {completion, listed}) {
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
    EXPECT_EQ(output.find('\x07'), std::string::npos) << output;
    EXPECT_EQ(output.find('\x9b'), std::string::npos) << output;
  }
}

// Installed, one file changed by hand, removed: the drive is as before but for that file,
// and another title's line in the database list stays where it was.
TEST_F(Uninstall, LeavesTheDriveAsBeforeButTheChangedFile) {
  const std::string cd = Prepare(Media::cdrom);
  WriteFile(C() / "MERIDIAN" / "QDEX.DB", "E:\\ATLAS Meridian Atlas 1994\r\n");
  WriteFile(C() / "WINDOWS" / "WIN.INI", "[windows]\r\nload=\r\n");
  fs::create_directories(C() / "WINDOWS");  // as every installation makes it
  const auto before = Snapshot(C());
  EXPECT_EQ(List(), "No titles have been installed by tinstall.\n");

  ASSERT_EQ(Run(cd), 0) << transcript_;
  const std::string listed = List();
  EXPECT_EQ(listed.rfind("Meridian Almanac\tc:\\meridian\t", 0), 0u) << listed;
  EXPECT_NE(listed.find("\tCDROM\n"), std::string::npos) << listed;
  EXPECT_EQ(ReadFile(Installed("QDEX.DB")),
            "E:\\ATLAS Meridian Atlas 1994\r\nD:\\ALMANAC Meridian Almanac 1995\r\n");
  WriteFile(Installed("README.TXT"), "my own notes\r\n");

  ASSERT_EQ(Remove("meridian almanac"), 0) << transcript_;
  EXPECT_NE(transcript_.find("Do you want to remove Meridian Almanac now?"), std::string::npos);
  EXPECT_NE(transcript_.find("These files were changed after the installation and have been "
                             "kept:\nc:\\meridian\\README.TXT"),
            std::string::npos)
      << transcript_;
  auto expected = before;
  expected["MERIDIAN/README.TXT"] = "my own notes\r\n";
  EXPECT_EQ(Differences(Snapshot(C()), expected), "");
  EXPECT_EQ(List(), "No titles have been installed by tinstall.\n");

  // Gone is gone: the second removal finds nothing and says so.
  EXPECT_EQ(Remove("Meridian Almanac"), 1);
  EXPECT_NE(ReadFile(root_ / "err").find("no installed title is named"), std::string::npos);
}

// A "No" to the question and a damaged record both leave everything as it is.
TEST_F(Uninstall, RefusedOrUnreadableTouchesNothing) {
  const std::string floppy = Prepare(Media::floppy);
  ASSERT_EQ(Run(floppy), 0) << transcript_;
  const auto installed = Snapshot(C());
  EXPECT_EQ(Remove("C:\\MERIDIAN", "[MessageBox]\nDo you want to remove=No\n"), 1);
  EXPECT_EQ(Differences(Snapshot(C()), installed), "");

  const fs::path log = C() / "WINDOWS" / "TINSTALL" / "MERIDIAN.LOG";
  std::string record = ReadFile(log);
  record.resize(record.size() / 2);
  WriteFile(log, record);
  const auto damaged = Snapshot(C());
  EXPECT_EQ(Remove("Meridian Almanac"), 1);
  EXPECT_EQ(Differences(Snapshot(C()), damaged), "");
  const std::string out = ReadFile(root_ / "err");
  EXPECT_NE(out.find("these records cannot be read, and nothing was done with them:\n  "
                     "C:\\WINDOWS\\TINSTALL\\MERIDIAN.LOG: line "),
            std::string::npos)
      << out;
  EXPECT_NE(List().find("MERIDIAN.LOG: cannot be used (line "), std::string::npos);
}

// Two titles in one group: removing one leaves the other's files, its record and its icon.
TEST_F(Uninstall, TwoTitlesOneRemoved) {
  const std::string almanac = Prepare(Media::cdrom);
  const std::string atlas = PrepareAtlas();
  fs::create_directories(C() / "WINDOWS");  // as an installation makes it
  const auto bare = Snapshot(C());
  ASSERT_EQ(Run(almanac), 0) << transcript_;
  ASSERT_EQ(Run(atlas), 0) << transcript_;
  const auto atlasFiles = Snapshot(Find(C(), "ATLAS"));
  std::string listed = List();
  EXPECT_NE(listed.find("Meridian Almanac\t"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Meridian Atlas\t"), std::string::npos) << listed;

  ASSERT_EQ(Remove("Meridian Almanac"), 0) << transcript_;
  EXPECT_TRUE(InstallDir().empty());
  EXPECT_EQ(Differences(Snapshot(Find(C(), "ATLAS")), atlasFiles), "");
  const std::string group = ReadFile(C() / "WINDOWS" / "MERIDIAN.GRP");
  EXPECT_TRUE(HoldsText(group, "Meridian Atlas"));
  EXPECT_FALSE(HoldsText(group, "Meridian Almanac"));
  listed = List();
  EXPECT_EQ(listed.find("Meridian Almanac\t"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Meridian Atlas\t"), std::string::npos) << listed;

  ASSERT_EQ(Remove("Meridian Atlas"), 0) << transcript_;
  EXPECT_EQ(Differences(Snapshot(C()), bare), "");
}

// kill -9 at points through an installation and through a removal: whatever was left is
// listed, and a removal (again) brings the drive back to what it was.
TEST_F(Uninstall, KilledRunsAreFinishedByAnotherRemoval) {
  const std::string cd = Prepare(Media::floppy);
  fs::create_directories(C() / "WINDOWS");  // as every installation makes it
  const auto bare = Snapshot(C());
  const auto killedAfter = [&](const std::string& arguments, int microseconds) {
    return KilledAfter(arguments, microseconds, "KILL");
  };
  int cutInstalls = 0, cutRemovals = 0, progmanLeftovers = 0;
  std::string removal;  // the transcript of the last removal run again
  const auto expectBare = [&] { return BareBut(bare, progmanLeftovers); };
  // The kills are spread over the runs' own length on this machine: a sanitizer build or a
  // loaded machine takes several times as long to reach the first record.
  using Clock = std::chrono::steady_clock;
  const auto timed = [](const auto& run) {
    const auto start = Clock::now();
    run();
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
  };
  const int installTime = timed([&] { ASSERT_EQ(Run(cd), 0) << transcript_; });
  const int removeTime = timed([&] { ASSERT_EQ(Remove("Meridian Almanac"), 0) << transcript_; });
  if (HasFatalFailure()) return;
  ASSERT_EQ(expectBare(), "");
  progmanLeftovers = 0;
  constexpr int kSteps = 14;
  for (int step = 1; step <= kSteps; ++step) {
    const int delay = installTime * step / (kSteps + 1);
    SCOPED_TRACE("killed after " + std::to_string(delay) + " us");
    killedAfter("'" + cd + "'", delay);
    const std::string listed = List();
    if (listed.find("(not finished)") != std::string::npos) ++cutInstalls;
    if (listed.find("Meridian Almanac") != std::string::npos) {
      ASSERT_EQ(Run(cd), 0) << transcript_;  // an installation over the killed one
      killedAfter("--uninstall 'Meridian Almanac'", removeTime * step / (kSteps + 1));
      if (List().find("Meridian Almanac") != std::string::npos) {
        ++cutRemovals;
        EXPECT_EQ(Remove("Meridian Almanac"), 0) << transcript_;
        removal = transcript_;
      }
    }
    ASSERT_EQ(expectBare(), "") << removal;
  }
  std::cerr << "installations cut: " << cutInstalls << ", removals cut: " << cutRemovals
            << ", Program Manager files left: " << progmanLeftovers
            << "\n";
  EXPECT_GT(cutInstalls, 0);
}

// An installation stopped by a signal while it transfers, removed at once: its work files are
// on its record and its marker goes with it, so nothing of it stays, the folder included.
TEST_F(Uninstall, ARemovalAfterAKilledInstallationLeavesNothing) {
  const std::string floppy = Prepare(Media::floppy);
  fs::create_directories(C() / "WINDOWS");  // as every installation makes it
  const auto bare = Snapshot(C());
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  ASSERT_EQ(Run(floppy), 0) << transcript_;
  const int installTime = static_cast<int>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
  ASSERT_EQ(Remove("Meridian Almanac"), 0) << transcript_;
  int leftovers = 0, cut = 0;
  constexpr int kSteps = 6;
  for (const char* signal : {"TERM", "INT", "HUP"})
    for (int step = 1; step <= kSteps; ++step) {
      SCOPED_TRACE(std::string("SIG") + signal + " at step " + std::to_string(step));
      KilledAfter("'" + floppy + "'", installTime * step / (kSteps + 1), signal);
      if (List().find("(not finished)") != std::string::npos) {
        ++cut;
        EXPECT_EQ(Remove("Meridian Almanac"), 0) << transcript_;
      } else if (List().find("Meridian Almanac") != std::string::npos) {
        EXPECT_EQ(Remove("Meridian Almanac"), 0) << transcript_;
      }
      ASSERT_EQ(BareBut(bare, leftovers), "");
    }
  EXPECT_GT(cut, 0);
}

// A record that names places outside the installation's own: those are left alone, the rest
// is removed, and the run says the title was not fully removed.
TEST_F(Uninstall, ARecordNamingOtherPlacesIsNotFollowed) {
  const std::string floppy = Prepare(Media::floppy);
  WriteFile(C() / "AUTOEXEC.BAT", "text");
  WriteFile(C() / "WINDOWS" / "WIN.INI", "[windows]\r\nload=x\r\n");
  ASSERT_EQ(Run(floppy), 0) << transcript_;
  const fs::path log = C() / "WINDOWS" / "TINSTALL" / "MERIDIAN.LOG";
  std::string record = ReadFile(log);
  const size_t end = record.rfind("END\r\n");
  ASSERT_NE(end, std::string::npos);
  record.insert(end,
                "FILE\tC:\\AUTOEXEC.BAT\t4\t"
                "982d9e3eb996f559e633f4d194def3761d909f5a3b647d1a851fead67c32c9d1\tnew\r\n"
                "PROFILE\tC:\\WINDOWS\\WIN.INI\twindows\tload\tnew\t\r\n");
  WriteFile(log, record);

  EXPECT_EQ(Remove("Meridian Almanac"), 1) << transcript_;
  EXPECT_NE(transcript_.find("Meridian Almanac has not been fully removed."), std::string::npos)
      << transcript_;
  EXPECT_NE(transcript_.find("they have been left alone:\nFILE C:\\AUTOEXEC.BAT\nPROFILE "
                             "C:\\WINDOWS\\WIN.INI"),
            std::string::npos)
      << transcript_;
  EXPECT_EQ(ReadFile(C() / "AUTOEXEC.BAT"), "text");
  EXPECT_EQ(ReadFile(C() / "WINDOWS" / "WIN.INI"), "[windows]\r\nload=x\r\n");
  EXPECT_TRUE(InstallDir().empty());
}

namespace {

// While another process holds the Windows directory's lock, an installation and a removal
// each wait for it, say so, and then do their work.
TEST_F(Uninstall, InstallationAndRemovalWaitForTheLock) {
  if (std::system("command -v flock >/dev/null") != 0) GTEST_SKIP() << "no flock(1)";
  const std::string cd = Prepare(Media::cdrom);
  fs::create_directories(C() / "WINDOWS");  // as an installation makes it
  const std::string windows = (C() / "WINDOWS").string();
  for (const bool removal : {false, true}) {
    SCOPED_TRACE(removal ? "removal" : "installation");
    const fs::path held = root_ / "held";
    fs::remove(held);
    const std::string holder = "flock '" + windows + "' sh -c 'touch \"" + held.string() +
                               "\"; sleep 1' & while [ ! -e '" + held.string() +
                               "' ]; do sleep 0.01; done; ";
    const std::string command =
        holder + Command(removal ? "" : cd, "",
                         removal ? "--unattended --uninstall 'Meridian Almanac'" : "--unattended");
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(root_ / "err");
    EXPECT_NE(ReadFile(root_ / "err").find("tinstall: waiting for another tinstall run on "
                                           "C:\\WINDOWS to finish\n"),
              std::string::npos)
        << ReadFile(root_ / "err");
    EXPECT_GE(waited, std::chrono::milliseconds(900));
  }
  EXPECT_EQ(List(), "No titles have been installed by tinstall.\n");
}

// Where records cannot be written the installation does not begin: a message says why, the
// exit status is 1, and the drive is as it was.
TEST_F(Uninstall, ARecordThatCannotBeWrittenStopsTheInstallation) {
  const std::string cd = Prepare(Media::cdrom);
  fs::create_directories(C() / "WINDOWS");  // as an installation makes it
  WriteFile(C() / "WINDOWS" / "TINSTALL", "not a folder\r\n");
  const auto before = Snapshot(C());
  EXPECT_EQ(Run(cd), 1) << transcript_;
  EXPECT_NE(transcript_.find("Setup cannot write the record of the installation: C:\\WINDOWS\\"
                             "TINSTALL is not a folder."),
            std::string::npos)
      << transcript_;
  EXPECT_NE(ReadFile(root_ / "err").find("tinstall: the installation was terminated"),
            std::string::npos);
  EXPECT_EQ(Differences(Snapshot(C()), before), "");
}

// Two installations of different titles at once, the first slowed at every rename (where it
// puts a record, a group file or PROGMAN.INI in place): the second waits for the first to
// finish, so neither loses what the other wrote. A run that let the other in before its last
// rename was through would lose the other's icon or record every time.
TEST_F(Uninstall, TwoInstallationsAtOnceTakeTurns) {
  if (std::system("command -v strace >/dev/null") != 0) GTEST_SKIP() << "no strace";
  const std::string almanac = Prepare(Media::cdrom);
  const std::string atlas = PrepareAtlas();
  // The Atlas in a group of its own, so that PROGMAN.INI lists two.
  const fs::path atlasIni = root_ / "atlas" / "SETUP.INI";
  std::string ini = ReadFile(atlasIni);
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"Group Name=Meridian Reference",
                                                                     "Group Name=Meridian Maps"},
                                 {"Group File Name=MERIDIAN.GRP", "Group File Name=MAPS.GRP"}}) {
    ASSERT_NE(ini.find(from), std::string::npos) << from;
    ini.replace(ini.find(from), from.size(), to);
  }
  WriteFile(atlasIni, ini);
  fs::create_directories(C() / "WINDOWS");  // as an installation makes it
  withTranscript_ = false;
  const auto command = [&](const std::string& setupDir, const std::string& prefix,
                           const std::string& output) {
    std::string line = Command(setupDir, "", "--unattended");
    line.replace(line.find("exec env"), 8, prefix + " env");  // no exec: the status is echoed after
    const std::string plain = " >'" + (root_ / "out").string() + "' 2>'" +
                              (root_ / "err").string() + "'";
    line.replace(line.find(plain), plain.size(),
                 " >'" + (root_ / (output + ".out")).string() + "' 2>'" +
                     (root_ / (output + ".err")).string() + "'");
    return line;
  };
  const std::string renames = "rename,renameat,renameat2";
  const fs::path records = C() / "WINDOWS" / "TINSTALL";
  const std::string script =
      "(" +
      command(almanac,
              // Leak checking cannot work under ptrace.
              "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -o "
              "/dev/null -e trace=" + renames + " -e inject=" + renames +
                  ":delay_enter=150000",
              "first") +
      "; echo $? >'" + (root_ / "first.status").string() + "') & first=$!\n" +
      // The second starts once the first has put its record in place: it is well into its run.
      "while kill -0 $first 2>/dev/null && [ -z \"$(ls '" + records.string() +
      "' 2>/dev/null)\" ]; do sleep 0.01; done\n" + command(atlas, "", "second") +
      "; echo $? >'" + (root_ / "second.status").string() + "'\nwait $first\n";
  WriteFile(root_ / "both.sh", script);
  ASSERT_EQ(std::system(("sh '" + (root_ / "both.sh").string() + "'").c_str()), 0);
  EXPECT_EQ(ReadFile(root_ / "first.status"), "0\n") << ReadFile(root_ / "first.err");
  EXPECT_EQ(ReadFile(root_ / "second.status"), "0\n") << ReadFile(root_ / "second.err");
  EXPECT_NE(ReadFile(root_ / "second.err")
                .find("tinstall: waiting for another tinstall run on C:\\WINDOWS to finish\n"),
            std::string::npos)
      << ReadFile(root_ / "second.err");

  const std::string listed = List();
  EXPECT_NE(listed.find("Meridian Almanac\tc:\\meridian\t"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Meridian Atlas\t"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("not finished"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("cannot be used"), std::string::npos) << listed;
  EXPECT_EQ(ReadFile(C() / "WINDOWS" / "PROGMAN.INI"),
            "[Groups]\r\nGroup1=C:\\WINDOWS\\MERIDIAN.GRP\r\nGroup2=C:\\WINDOWS\\MAPS.GRP\r\n\r\n"
            "[Settings]\r\nOrder=1 2\r\n");
  EXPECT_TRUE(HoldsText(ReadFile(C() / "WINDOWS" / "MERIDIAN.GRP"), "Meridian Almanac"));
  EXPECT_TRUE(HoldsText(ReadFile(C() / "WINDOWS" / "MAPS.GRP"), "Meridian Atlas"));
  // Each removal takes its own title back, and the two leave the drive bare.
  withTranscript_ = true;
  ASSERT_EQ(Remove("Meridian Atlas"), 0) << transcript_;
  ASSERT_EQ(Remove("Meridian Almanac"), 0) << transcript_;
  EXPECT_FALSE(fs::exists(C() / "WINDOWS" / "MERIDIAN.GRP"));
  EXPECT_FALSE(fs::exists(C() / "WINDOWS" / "MAPS.GRP"));
  EXPECT_EQ(List(), "No titles have been installed by tinstall.\n");
}

}  // namespace
