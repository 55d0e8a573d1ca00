// Removals of the sample title installed by the built tinstall: what stays, what goes, and
// the runs that meet on one Windows directory.
#include "install_fixture.h"

#include <gtest/gtest.h>

namespace e2e_test {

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
            << ", Program Manager files left: " << progmanLeftovers << "\n";
  EXPECT_GT(cutInstalls, 0);
}

// A removal killed at each of its changes on the disk in turn (a file or folder deleted or
// renamed): whatever it leaves, a later removal finishes, and the drive is bare again. A
// killed run must never leave a journal that no record lists.
TEST_F(Uninstall, ARemovalKilledAtEachChangeIsFinishedByTheNext) {
  const std::string cd = Prepare(Media::floppy);
  fs::create_directories(C() / "WINDOWS");  // as every installation makes it
  const auto bare = Snapshot(C());
  int progmanLeftovers = 0;
  bool finished = false;
  int cut = 0;
  for (int change = 1; change <= 300 && !finished; ++change) {
    SCOPED_TRACE("killed at change " + std::to_string(change));
    ASSERT_EQ(Run(cd), 0) << transcript_;
    finished = RunKilledAtChange(Command("", "", "--unattended --uninstall 'Meridian Almanac'"),
                                 change) == 0;
    if (List().find("Meridian Almanac") != std::string::npos) {
      ++cut;
      ASSERT_EQ(Remove("Meridian Almanac"), 0) << transcript_;
    }
    ASSERT_EQ(BareBut(bare, progmanLeftovers), "");
  }
  EXPECT_TRUE(finished) << "the removal was still being killed after 300 changes";
  EXPECT_GT(cut, 0);
  // Such a journal left by an earlier version goes with the next removal.
  ASSERT_EQ(Run(cd), 0) << transcript_;
  WriteFile(C() / "WINDOWS" / "TINSTALL" / "ORPHAN.JNL", "TINSTALL-JOURNAL\t1\r\n");
  ASSERT_EQ(Remove("Meridian Almanac"), 0) << transcript_;
  EXPECT_EQ(BareBut(bare, progmanLeftovers), "");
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
    EXPECT_NE(ReadFile(root_ / "err")
                  .find("tinstall: waiting for another tinstall run on "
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
  for (const auto& [from, to] : {std::pair<std::string, std::string>{
                                     "Group Name=Meridian Reference", "Group Name=Meridian Maps"},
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
    const std::string plain =
        " >'" + (root_ / "out").string() + "' 2>'" + (root_ / "err").string() + "'";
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
              "/dev/null -e trace=" +
                  renames + " -e inject=" + renames + ":delay_enter=150000",
              "first") +
      "; echo $? >'" + (root_ / "first.status").string() + "') & first=$!\n" +
      // The second starts once the first has put its record in place: it is well into its run.
      "while kill -0 $first 2>/dev/null && [ -z \"$(ls '" + records.string() +
      "' 2>/dev/null)\" ]; do sleep 0.01; done\n" + command(atlas, "", "second") + "; echo $? >'" +
      (root_ / "second.status").string() + "'\nwait $first\n";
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

}  // namespace e2e_test
