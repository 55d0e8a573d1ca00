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
#include <iostream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sample_media.h"
#include "transcript.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDist = E2E_DIST;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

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

enum class Media { floppy, cdrom, download };

const char* Name(Media media) {
  switch (media) {
    case Media::floppy:
      return "floppy";
    case Media::cdrom:
      return "cdrom";
    case Media::download:
      return "download";
  }
  return "";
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
    return "cd '" + root_.string() +
           "' && exec env -u WINEPREFIX -u DISPLAY -u WAYLAND_DISPLAY FONTCONFIG_FILE='" +
           (root_ / "fonts.conf").string() + "' XDG_STATE_HOME='" + (root_ / "state").string() +
           "' XDG_CONFIG_HOME='" + (root_ / "config").string() + "' XDG_DATA_HOME='" +
           (root_ / "data").string() + "' '" TINSTALL_PATH "' --config '" +
           (root_ / "tinstall.ini").string() + "' " + options + answersOption + " --transcript '" +
           (root_ / "t.txt").string() + "' '" + setupDir + "' >'" + (root_ / "out").string() +
           "' 2>&1";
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
};

class EachMedia : public Install, public ::testing::WithParamInterface<Media> {};

TEST_P(EachMedia, FirstInstallationOnABareMachine) {
  const std::string setupDir = Prepare(GetParam());
  ASSERT_EQ(Run(setupDir), 0) << transcript_;

  std::vector<std::string> expected = {kFont,        "dialog 108",     "dialog 101", kCreate,
                                       "dialog 109", kNoWordProcessor, "dialog 107"};
  if (GetParam() == Media::floppy) {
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
  const auto rerunCompletes = [&](const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(Run(setupDir), 0) << transcript_;
    EXPECT_EQ(events_.back(), "exit status=0");
    EXPECT_NE(std::find(events_.begin(), events_.end(), kStart), events_.end()) << transcript_;
    // The media's CAT file serves an installation that has not got its own yet.
    EXPECT_EQ(transcript_.find("Could not access a required CAT file"), std::string::npos);
    ExpectInstalledTitle(GetParam());
    EXPECT_EQ(Tree(C() / "WINDOWS"),
              (std::set<std::string>{"MERIDIAN.GRP", "MERIDIAN.INI", "PROGMAN.INI"}));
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
    rerunCompletes(std::string("killed at ") + trigger);
  }
}

INSTANTIATE_TEST_SUITE_P(Media, EachMedia,
                         ::testing::Values(Media::floppy, Media::cdrom, Media::download),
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
  EXPECT_EQ(Tree(C() / "WINDOWS"),
            (std::set<std::string>{"MERIDIAN.GRP", "MERIDIAN.INI", "PROGMAN.INI"}));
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
       {"dialog 101", kTerminated, "exit status=0"}},
      {"word processor refused",
       "[MessageBox]\nrequires a default word processor=No\n[Dialog 109]\nPress=1\n"
       "[Dialog 109 #2]\nPress=2\n",
       1,
       {"box Yes,No question: Meridian Almanac requires a default word processor to function "
        "properly.  Do you want to continue? -> No",
        kTerminated, "exit status=0"}},
      {"transfer cancelled",
       "[Dialog 107]\nCancelAfter=3\n",
       1,
       {"dialog 107", kTerminated, "exit status=0"}},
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
  EXPECT_NE(ReadFile(root_ / "out").find("--no-such-option"), std::string::npos);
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
      ReadFile(root_ / "out").find("the folder of [Drive D] lies inside the folder of [Drive C]"),
      std::string::npos)
      << ReadFile(root_ / "out");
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
  EXPECT_NE(ReadFile(root_ / "out")
                .find("tinstall: cannot write the transcript /dev/full: No space left on device"),
            std::string::npos)
      << ReadFile(root_ / "out");
}

// A disk that never comes: the prompt is cancelled, the installation ends with status 1.
TEST_F(Install, FloppyPromptCancelled) {
  const std::string setupDir = Prepare(Media::floppy);
  ASSERT_EQ(Run(setupDir, "[MessageBox]\nPlease insert disk #3=Cancel\n"), 1) << transcript_;
  const std::vector<std::string> tail = {
      "box OK,Cancel warning: Please insert disk #2 into drive A. -> OK",
      "disk A inserted: setup.2",
      "box OK,Cancel warning: Please insert disk #3 into drive A. -> Cancel", kTerminated,
      "exit status=0"};
  ASSERT_GE(events_.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(events_.end() - 5, events_.end()), tail) << transcript_;
  EXPECT_FALSE(Installed("HISTORY/HISTORY.CTG").empty());  // disk 2 was read
  EXPECT_TRUE(Installed("PLACES/PLACES.CTG").empty());     // disk 3 never was
  EXPECT_TRUE(Installed("ALMANAC/ALMANAC.TXT").empty());
}

}  // namespace
