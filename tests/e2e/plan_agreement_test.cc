// The checker and the installation read SETUP.INI's lists alike: the sample CD-ROM title with
// one change to its [FILES] or [GLUE] per row, checked with tinstall --check and installed
// headless. What the checker calls fatal, setup refuses; what it passes, setup installs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "host_files.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDist = E2E_DIST;

using e2e::ReadFile;
using e2e::WriteFile;

// SETUP.INI as lines without their CR LF.
struct Ini {
  std::vector<std::string> lines;

  // Matches by prefix from the first column and returns the first hit, so callers pass the "="
  // too: "file6=" cannot match another key such as "file60=". A miss fails the test but still
  // returns 0, so the caller goes on with the first line.
  size_t Find(const std::string& start) const {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(start, 0) == 0) return i;
    ADD_FAILURE() << "no line " << start;
    return 0;
  }
  // Swaps the whole line, key included, which lets a row rename a key: "file7=" becomes
  // "file07=NATURE.Z".
  void Replace(const std::string& start, const std::string& line) { lines[Find(start)] = line; }
  void Remove(const std::string& start) { lines.erase(lines.begin() + long(Find(start))); }
  // The line lands at the end of the file, under whichever section comes last, so rows append a
  // section header before their keys.
  void Append(const std::string& line) { lines.push_back(line); }
  std::string Text() const {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  }
};

// One change to the sample and what both programs should make of it. The verdict and the message
// are independent: a row may expect a box and still expect the installation to finish.
struct Row {
  // Becomes part of the test's name and of the scratch folder's, so it must be unique and made of
  // letters, digits and underscores.
  const char* name;
  std::function<void(Ini&)> change;
  bool fatal;             // the checker says setup stops, and setup is to stop
  std::string message;    // a box setup shows on the way ("" for none expected)
  std::string says = "";  // a piece of the checker's findings
};

// GoogleTest finds this by argument lookup and prints the row's name in its output instead of the
// raw bytes of the struct.
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

class Agreement : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    // Checked before root_ is set: if it fails, the test body is skipped and TearDown, seeing the
    // failure, removes nothing.
    ASSERT_TRUE(fs::exists(kDist / "cdrom")) << "run e2e.make_distributions first";
    // The process id and the row name keep test processes running side by side out of each other's
    // folders.
    root_ = fs::temp_directory_path() /
            ("tinstall-agree-" + std::to_string(::getpid()) + "-" + GetParam().name);
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Each row rewrites SETUP.INI, so it works on its own copy and the shared distribution stays
    // as built.
    fs::copy(kDist / "cdrom", root_ / "cd", fs::copy_options::recursive);
    fs::create_directories(root_ / "c");
    // Names no font folders, so the fonts installed on the host cannot affect the run.
    WriteFile(root_ / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    WriteFile(root_ / "tinstall.ini",
              "[Drive C]\nPath=" + (root_ / "c").string() +
                  "\n[Drive D]\nKind=cdrom\nPath=" + (root_ / "cd").string() +
                  "\n[Shell]\nLauncher=\nHelpViewer=\n"
                  "ProgramManager=builtin\nMenu=none\n");
  }
  void TearDown() override {
    if (HasFailure())
      std::cerr << "scratch drives kept in " << root_ << "\n";
    else
      fs::remove_all(root_);
  }

  Ini ReadIni() const {
    Ini ini;
    std::string text = ReadFile(root_ / "cd" / "SETUP.INI");
    // A final newline adds no empty line, because start then equals the text's size and the loop
    // ends. A last line without one is still taken, up to the end of the text.
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      ini.lines.push_back(line);
      start = end + 1;
    }
    return ini;
  }

  // Runs the program through the shell from inside the scratch folder, with the state,
  // configuration and data folders moved there too, so the user's own are not used. Both output
  // streams go to the named file. Returns the exit code, or -1 if the command did not exit
  // normally.
  int Tinstall(const std::string& options, const std::string& output) const {
    const std::string command = "cd '" + root_.string() +
                                "' && env -u WINEPREFIX -u DISPLAY -u WAYLAND_DISPLAY -u "
                                "QT_QPA_PLATFORM FONTCONFIG_FILE='" +
                                (root_ / "fonts.conf").string() + "' XDG_STATE_HOME='" +
                                (root_ / "state").string() + "' XDG_CONFIG_HOME='" +
                                (root_ / "config").string() + "' XDG_DATA_HOME='" +
                                (root_ / "data").string() + "' '" TINSTALL_PATH "' --config '" +
                                (root_ / "tinstall.ini").string() + "' " + options + " >'" +
                                (root_ / output).string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path root_;
};

TEST_P(Agreement, TheCheckerSaysWhatTheInstallationDoes) {
  const Row& row = GetParam();
  Ini ini = ReadIni();
  row.change(ini);
  WriteFile(root_ / "cd" / "SETUP.INI", ini.Text());

  const int checked = Tinstall("--check D:", "check.out");
  const std::string findings = ReadFile(root_ / "check.out");
  const bool fatal = findings.find(": fatal: ") != std::string::npos;
  EXPECT_EQ(fatal, row.fatal) << findings;
  // An empty string is found at position 0, so a row that gives no finding passes here.
  EXPECT_NE(findings.find(row.says), std::string::npos) << findings;
  // Exit code 0 goes only with the "no problems found" line; a finding that is not fatal also
  // gives 1. AGapAtPairTwo, for example, expects 1 here and yet a completed installation below.
  EXPECT_EQ(checked, findings.find(": no problems found\n") != std::string::npos ? 0 : 1)
      << findings;
  // Converting to std::string compares the text, not the pointers. The unchanged sample must have
  // no findings at all, or the other rows' findings could not be put down to their change.
  if (row.name == std::string("unchanged")) {
    EXPECT_EQ(checked, 0) << findings;
  }

  const int installed =
      Tinstall("--unattended --transcript '" + (root_ / "t.txt").string() + "' D:", "run.out");
  const std::string transcript = ReadFile(root_ / "t.txt");
  // 0: the last question was reached; 1: setup was terminated.
  EXPECT_EQ(installed, fatal ? 1 : 0) << findings << transcript;
  EXPECT_EQ(transcript.find("Setup has been terminated.") != std::string::npos, fatal)
      << findings << transcript;
  if (!row.message.empty()) {
    EXPECT_NE(transcript.find(row.message), std::string::npos) << transcript;
  }
}

const Row kRows[] = {
    {"unchanged", [](Ini&) {}, false, ""},
    {"SourceAboveTheSetupDirectory", [](Ini& i) { i.Replace("file6=", "file6=..\\HISTORY.CTG"); },
     true,
     "The FILE/TARGET pair number 6 names a file outside the setup or installation directory."},
    {"TargetAboveTheInstallationDirectory",
     [](Ini& i) { i.Replace("target6=", "target6=..\\..\\HISTORY"); }, true,
     "The FILE/TARGET pair number 6 names a file outside the setup or installation directory."},
    {"AGapAtPairTwo",
     [](Ini& i) {
       // Both halves go, since a lone half would make the pair incomplete, not absent. Reading
       // ends after pair 1, which is no error to setup, so the row is not fatal.
       i.Remove("file2=");
       i.Remove("target2=");
     },
     false, "",
     "[FILES] has no pair 2: setup stops reading there and never reads numbers 3, 4, 5, 6, 7, 8"},
    {"ANumberWithALeadingZero", [](Ini& i) { i.Replace("file7=", "file07=NATURE.Z"); }, true,
     "The FILE/TARGET pair number 7 is incomplete.", "is it \"file7\"?"},
    {"AnEmptySource", [](Ini& i) { i.Replace("file8=", "file8="); }, true,
     "Unable to read \"setup.ini\"."},
    {"ATargetInLowerCase", [](Ini& i) { i.Replace("target2=", "target2=$exe$"); }, false, ""},
    {"APatternIntoAFolder", [](Ini& i) { i.Replace("file6=", "file6=HIST*.CTG"); }, false, ""},
    {"AMissingSource", [](Ini& i) { i.Replace("file6=", "file6=HISTORY.OLD"); }, true,
     "Error copying D:\\HISTORY.OLD"},
    {"ASkippedPair", [](Ini& i) { i.Replace("target3=", "target3=$SKIP$"); }, false, ""},
    {"AMisspeltRequiredKey",
     [](Ini& i) { i.Replace("Application Name=", "Aplication Name=Meridian Almanac"); }, true,
     "SETUP.INI has no [SETUP] \"Application Name\"", "setup ends at once, naming no title"},
    {"TooLittleRequiredSpace", [](Ini& i) { i.Replace("Required Space=", "Required Space=5000"); },
     false, "", "\"Required Space\" is 5000, too small"},
    {"GluePiecesNoPairBrings",
     [](Ini& i) {
       // Pieces A and B are to be joined into glue1, but no pair copies them, so the merge itself
       // fails and ends setup.
       i.Append("[GLUE]");
       i.Append("glue1A=X.PT1");
       i.Append("glue1B=X.PT2");
       i.Append("glue1=X.DAT");
     },
     true, "Unable to merge c:\\meridian\\X.PT1 and c:\\meridian\\X.PT2 into c:\\meridian\\X.DAT."},
    {"AGlueTargetOutside",
     [](Ini& i) {
       // The pieces are missing here as well, yet setup finishes: a target outside the directory
       // brings a message, not the fatal merge error of the row above.
       i.Append("[GLUE]");
       i.Append("glue1A=X.PT1");
       i.Append("glue1B=X.PT2");
       i.Append("glue1=..\\X.DAT");
     },
     false, "The glue section number 1 names a file outside the installation directory."},
    {"AnEmptyGluePath",
     [](Ini& i) {
       i.Append("[GLUE]");
       i.Append("glue1A=");
     },
     false, "Unable to read \"setup.ini\"."},
    {"AMisspeltGlueSection",
     [](Ini& i) {
       // The same four keys as in GluePiecesNoPairBrings, but under an unknown section they are
       // not read, so the missing pieces stop nothing and only the checker speaks up.
       i.Append("[GLEU]");
       i.Append("glue1A=X.PT1");
       i.Append("glue1B=X.PT2");
       i.Append("glue1=X.DAT");
     },
     false, "", "unknown section [GLEU]; is it [GLUE]?"},
    {"ADatabaseFolderNotOnTheDisc",
     [](Ini& i) { i.Replace("DATABASE #1=", "DATABASE #1=ALMANAX"); }, false, "",
     "ALMANAX is not a folder of the CD-ROM"},
    {"AGlueEntryWithoutItsA",
     [](Ini& i) {
       i.Append("[GLUE]");
       i.Append("glue1B=X.PT2");
     },
     false, "There are an unequal number of glue sections and targets listed in SETUP.INI"},
};

// Names each case after its row, as in
// Plan/Agreement.TheCheckerSaysWhatTheInstallationDoes/AGapAtPairTwo, so that a filter can pick
// out one row.
INSTANTIATE_TEST_SUITE_P(Plan, Agreement, ::testing::ValuesIn(kRows),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
