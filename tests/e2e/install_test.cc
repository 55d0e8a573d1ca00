// The sample title installed by the built tinstall, headless, into scratch drives: an update
// over an older program, a furnished machine, the exit status and what the terminal shows,
// installations from images, and the packager's checker on the distributions.
#include "install_fixture.h"

#include <gtest/gtest.h>

namespace e2e_test {
namespace {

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

}  // namespace e2e_test
