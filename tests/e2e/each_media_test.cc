// The sample title installed from each of its distributions, the same run on every medium:
// a bare machine, a second installation of the same release, and an interrupted one.
#include "install_fixture.h"

#include <gtest/gtest.h>

namespace e2e_test {
namespace {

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

}  // namespace
}  // namespace e2e_test
