// tinstall --plan on the sample distributions: it leaves every drive and state folder as it
// found them, and the installation that follows with the same answers writes what it said,
// entry for entry as the installation's record lists them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host_files.h"
#include "tests/support/sample_media.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDist = E2E_DIST;
using e2e::ReadFile;
using e2e::WriteFile;

using Media = support::SampleMedia;

// Everything under the folders: kind, size, stamp, permissions and bytes of each entry.
std::map<std::string, std::string> Snapshot(const std::vector<fs::path>& folders) {
  std::map<std::string, std::string> state;
  for (const fs::path& folder : folders) {
    if (!fs::exists(folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      struct stat st {};
      ::lstat(entry.path().c_str(), &st);
      std::string facts = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                          std::to_string(st.st_mtim.tv_sec) + "." +
                          std::to_string(st.st_mtim.tv_nsec);
      if (S_ISREG(st.st_mode))
        facts += " " + std::to_string(std::hash<std::string>{}(ReadFile(entry.path())));
      state[entry.path().string()] = facts;
    }
  }
  return state;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(text);
  while (std::getline(in, field, separator)) fields.push_back(field);
  if (!text.empty() && text.back() == separator) fields.emplace_back();
  return fields;
}

// What a record lists, one entry a string, its contents' digests and the run's
// bookkeeping (title, date, state) left out.
std::set<std::string> RecordEntries(const std::string& text) {
  std::set<std::string> entries;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> f = Split(line, '\t');
    const std::string& kind = f[0];
    if (kind == "DIR" || kind == "PROFILEFILE" || kind == "MENU")
      entries.insert(kind + " " + f[1]);
    else if (kind == "FILE")
      entries.insert("FILE " + f[1] + " " + f[2] + " " + f[4]);
    else if (kind == "PROFILE")
      entries.insert("PROFILE " + f[1] + " " + f[2] + " " + f[3] + " " + f[4] +
                     (f[4] == "was" ? " " + f[5] : ""));
    else if (kind == "VALUE")
      entries.insert("VALUE " + f[1] + " " + f[2] + " " + f[3] + "=" + f[4]);
    else if (kind == "DATABASE")
      entries.insert("DATABASE " + f[1] + " " + f[2] + " " + f[3]);
    else if (kind == "GROUP")
      entries.insert("GROUP " + f[1] + " " + f[2]);
    else if (kind == "ITEM")
      entries.insert("ITEM " + f[1] + " " + f[2]);
  }
  return entries;
}

// The same entries read from the plan as printed: a section's title, then its rows, whose
// columns are apart by two blanks or more.
std::set<std::string> PlanEntries(const std::string& text) {
  std::set<std::string> entries;
  std::string section;
  std::istringstream in(text);
  const std::regex gap(" {2,}");
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    if (line[0] != ' ') {
      section = line.substr(0, line.find(" ("));
      continue;
    }
    std::vector<std::string> c;
    const std::string row = line.substr(line.find_first_not_of(' '));
    for (std::sregex_token_iterator it(row.begin(), row.end(), gap, -1), end; it != end; ++it)
      c.push_back(*it);
    if (section == "Directories made") {
      entries.insert("DIR " + c[0]);
    } else if (section == "Files written") {
      std::string size = c[2];
      size.erase(std::remove(size.begin(), size.end(), ','), size.end());
      entries.insert("FILE " + c[1] + " " + size + " " + c[0]);
    } else if (section == "Profile keys") {
      const std::string was =
          c[0] == "new" ? "new" : "was " + c[0].substr(5, c[0].size() - 6);  // was "value"
      const std::string file = c[1], group = c[2].substr(1, c[2].size() - 2);
      const size_t equals = c[3].find('=');
      entries.insert("PROFILE " + file + " " + group + " " + c[3].substr(0, equals) + " " + was);
      if (equals != std::string::npos) entries.insert("VALUE " + file + " " + group + " " + c[3]);
    } else if (section == "Profile files made") {
      entries.insert("PROFILEFILE " + c[0]);
    } else if (section == "Database list line") {
      entries.insert("DATABASE " + c[1] + " " + c[2] + " " +
                     (c[0] == "new list" ? "new" : "existing"));
    } else if (section == "Program Manager") {
      if (c[0] == "group") entries.insert("GROUP " + c[2] + " " + c[1]);
      if (c[0] == "item") entries.insert("ITEM " + c[1] + " " + c[2]);
    } else if (section == "Desktop menu files") {
      entries.insert("MENU " + c[0]);
    }
  }
  return entries;
}

std::string Joined(const std::set<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) text += entry + "\n";
  return text;
}

class Plan : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kDist / "files")) << "run e2e.make_distributions first";
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    root_ = fs::temp_directory_path() /
            ("tinstall-e2e-plan-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(root_);
    fs::create_directories(root_ / "c");
    WriteFile(root_ / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  }
  void TearDown() override {
    fs::remove(root_.parent_path() / (root_.filename().string() + ".answers"));
    if (HasFailure())
      std::cerr << "scratch drives kept in " << root_ << "\n";
    else
      fs::remove_all(root_);
  }

  fs::path C() const { return root_ / "c"; }

  std::string Prepare(Media media, const std::string& shell = "Menu=none\n") {
    std::string setupDir;
    WriteFile(root_ / "tinstall.ini",
              support::SampleDrives(media, kDist, C(), setupDir) +
                  "[Shell]\nLauncher=\nHelpViewer=\nProgramManager=builtin\n" + shell);
    return setupDir;
  }

  // Every folder a run could write to: the drives, the distributions, and the state,
  // configuration, data and runtime folders.
  std::vector<fs::path> Watched() const {
    return {root_,          kDist / "floppy", kDist / "cdrom", kDist / "download", kDist / "images",
            kDist / "kinds"};
  }

  int Run(const std::string& setupDir, const std::string& options,
          const std::string& answers = "") {
    std::string answersOption;
    if (!answers.empty()) {
      const fs::path file = root_.parent_path() / (root_.filename().string() + ".answers");
      WriteFile(file, answers);
      answersOption = " --answers '" + file.string() + "'";
    }
    const std::string command =
        "cd '" + root_.string() +
        "' && env -u WINEPREFIX -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
        "FONTCONFIG_FILE='" +
        (root_ / "fonts.conf").string() + "' XDG_STATE_HOME='" + (root_ / "state").string() +
        "' XDG_CONFIG_HOME='" + (root_ / "config").string() + "' XDG_DATA_HOME='" +
        (root_ / "data").string() + "' XDG_RUNTIME_DIR='" + (root_ / "runtime").string() +
        "' '" TINSTALL_PATH "' --config '" + (root_ / "tinstall.ini").string() + "' " + options +
        answersOption + " '" + setupDir + "' >'" + (root_ / ".." / Out()).string() + "' 2>'" +
        (root_ / ".." / Err()).string() + "'";
    const int status = std::system(command.c_str());
    out_ = ReadFile(root_ / ".." / Out());
    err_ = ReadFile(root_ / ".." / Err());
    fs::remove(root_ / ".." / Out());
    fs::remove(root_ / ".." / Err());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The plan, with the proof that it wrote nothing.
  std::set<std::string> PlanWritingNothing(const std::string& setupDir,
                                           const std::string& answers = "") {
    fs::create_directories(root_ / "runtime");
    const auto before = Snapshot(Watched());
    EXPECT_EQ(Run(setupDir, "--plan", answers), 0) << err_;
    EXPECT_EQ(Snapshot(Watched()), before) << "the plan wrote something";
    return PlanEntries(out_);
  }

  std::set<std::string> Record() const {
    return RecordEntries(ReadFile(C() / "WINDOWS" / "TINSTALL" / "MERIDIAN.LOG"));
  }

  // Output files beside the scratch folder, so that the snapshot does not see them.
  std::string Out() const { return root_.filename().string() + ".out"; }
  std::string Err() const { return root_.filename().string() + ".err"; }

  fs::path root_;
  std::string out_, err_;
};

class EachMedia : public Plan, public ::testing::WithParamInterface<Media> {};

TEST_P(EachMedia, ThePlanIsWhatTheInstallationRecords) {
  const std::string setupDir = Prepare(GetParam());
  const std::set<std::string> planned = PlanWritingNothing(setupDir);
  EXPECT_NE(out_.find("Nothing has been written."), std::string::npos) << out_;
  ASSERT_EQ(Run(setupDir, "--unattended"), 0) << err_;
  EXPECT_EQ(Joined(planned), Joined(Record())) << out_;
}

INSTANTIATE_TEST_SUITE_P(Sample, EachMedia,
                         ::testing::Values(Media::floppy, Media::cdrom, Media::download,
                                           Media::floppyImages, Media::cdromImage),
                         [](const auto& param) {
                           return std::string(support::SampleMediaName(param.param));
                         });

// Every other kind of image the sample is made into, named on the command line: each plans
// as it then installs.
TEST_F(Plan, EachImageKind) {
  ASSERT_TRUE(fs::exists(kDist / "kinds")) << "run e2e.make_image_kinds first";
  for (const char* image :
       {"cd2048/TITLE.CUE", "mixed/TITLE.CUE", "late/TITLE.CUE", "raw/TITLE.BIN", "toc/TITLE.TOC",
        "clonecd/TITLE.CCD", "chd/TITLE.CHD", "imd/DISK1.IMD", "td0/DISK1.TD0", "cqm/DISK1.CQM",
        "mixed-set/DISK1.IMD", "zip/CDROM.ZIP", "zip/FLOPPY.ZIP", "zip/CUE.ZIP", "zip/DISKS.ZIP"}) {
    SCOPED_TRACE(image);
    const fs::path path = kDist / "kinds" / image;
    if (!fs::exists(path)) continue;  // its tool is not installed here
    fs::remove_all(C());
    fs::create_directories(C());
    Prepare(Media::cdrom);  // the configuration; the image gets a drive of its own
    const std::set<std::string> planned = PlanWritingNothing(path.string());
    ASSERT_EQ(Run(path.string(), "--unattended"), 0) << err_;
    EXPECT_EQ(Joined(planned), Joined(Record())) << out_;
  }
}

// A download whose SETUP.INI asks for used files to be deleted: the plan names each file the
// installation then takes from the folder.
TEST_F(Plan, UsedFilesOfADownload) {
  const std::string setupDir = Prepare(Media::download);
  const fs::path folder = C() / "DOWNLOAD" / "MERIDIAN";
  WriteFile(folder / "SETUP.INI",
            std::regex_replace(ReadFile(folder / "SETUP.INI"), std::regex("delete used files=NO"),
                               "delete used files=YES"));
  PlanWritingNothing(setupDir);
  std::set<std::string> planned;
  const std::regex row("^  (C:\\\\DOWNLOAD\\\\MERIDIAN\\\\[^ ]+)  ");
  std::istringstream lines(out_.substr(out_.find("Files deleted")));
  for (std::string line; std::getline(lines, line) && !line.empty();)
    if (std::smatch m; std::regex_search(line, m, row)) planned.insert(m[1]);
  std::set<std::string> there;
  for (const auto& entry : fs::directory_iterator(folder))
    there.insert("C:\\DOWNLOAD\\MERIDIAN\\" + entry.path().filename().string());
  ASSERT_EQ(Run(setupDir, "--unattended"), 0) << err_;
  std::set<std::string> gone = there;
  for (const auto& entry : fs::directory_iterator(folder))
    gone.erase("C:\\DOWNLOAD\\MERIDIAN\\" + entry.path().filename().string());
  EXPECT_FALSE(gone.empty());
  EXPECT_EQ(Joined(planned), Joined(gone)) << out_;
}

// Before the first installation has made the default drive C:, the plan shows the drive the
// installation makes, and makes it no more than anything else.
TEST_F(Plan, BeforeTheDefaultDriveIsMade) {
  WriteFile(root_ / "tinstall.ini",
            "[Shell]\nLauncher=\nHelpViewer=\nProgramManager=builtin\nMenu=none\n");
  const std::string setupDir = (kDist / "cdrom").string();
  const fs::path drive = root_ / "data" / "tinstall" / "drive_c";
  const std::set<std::string> planned = PlanWritingNothing(setupDir);
  EXPECT_FALSE(fs::exists(root_ / "data"));
  EXPECT_NE(out_.find(" " + (drive / "meridian" / "VIEWER.EXE").string() + "\n"), std::string::npos)
      << out_;
  ASSERT_EQ(Run(setupDir, "--unattended"), 0) << err_;
  EXPECT_EQ(Joined(planned),
            Joined(RecordEntries(ReadFile(drive / "WINDOWS" / "TINSTALL" / "MERIDIAN.LOG"))));
}

// With a word processor, Notepad and the desktop menu: the profile keys, the Read Me item and
// the menu files are planned as they are then written.
TEST_F(Plan, FurnishedMachineWithTheDesktopMenu) {
  const std::string setupDir = Prepare(Media::cdrom, "Menu=freedesktop\n");
  WriteFile(C() / "WINDOWS" / "NOTEPAD.EXE", "stand-in\r\n");
  WriteFile(C() / "WINWORD" / "WINWORD.EXE", "stand-in\r\n");
  const std::set<std::string> planned = PlanWritingNothing(setupDir);
  ASSERT_EQ(Run(setupDir, "--unattended"), 0) << err_;
  const std::set<std::string> recorded = Record();
  EXPECT_EQ(Joined(planned), Joined(recorded)) << out_;
  EXPECT_TRUE(recorded.count("ITEM Meridian Reference Read Me")) << Joined(recorded);
  EXPECT_TRUE(recorded.count("PROFILE C:\\WINDOWS\\MERIDIAN.INI Word Processors Path 1 new"))
      << Joined(recorded);
  EXPECT_TRUE(std::any_of(recorded.begin(), recorded.end(), [](const std::string& e) {
    return e.rfind("MENU ", 0) == 0;
  })) << Joined(recorded);
}

// An update over an earlier installation: the plan names what the second run adds to the
// record (the program replaced, the database current) and nothing of what it leaves.
TEST_F(Plan, UpdateOverAnEarlierInstallation) {
  const std::string setupDir = Prepare(Media::floppy);
  ASSERT_EQ(Run(setupDir, "--unattended"), 0) << err_;
  const std::set<std::string> first = Record();
  const fs::path viewer = C() / "meridian" / "VIEWER.EXE";
  const auto released = fs::last_write_time(viewer);
  WriteFile(viewer, "an older edition");
  fs::last_write_time(viewer, released - std::chrono::hours(24 * 365));
  WriteFile(C() / "meridian" / "ALMANAC" / "HARBOR.ANN", "Harbor note.\x1A");

  const std::set<std::string> planned = PlanWritingNothing(setupDir);
  EXPECT_NE(out_.find("The 1 annotation file(s) in c:\\meridian\\ALMANAC would be joined into "
                      "c:\\meridian\\ALMANAC\\OLDANN.TXT and deleted."),
            std::string::npos)
      << out_;
  EXPECT_TRUE(std::regex_search(out_, std::regex("group +existing +Meridian Reference\n"))) << out_;
  ASSERT_EQ(Run(setupDir, "--unattended"), 0) << err_;
  // The record keeps the first run's word on a group (it was made for the title); the plan
  // says what the group is now.
  const auto unworded = [](std::set<std::string> entries) {
    std::set<std::string> out;
    for (const std::string& e : entries)
      out.insert(e.rfind("GROUP ", 0) == 0 ? e.substr(0, e.rfind(' ')) : e);
    return out;
  };
  std::set<std::string> merged = unworded(first);
  for (const std::string& e : unworded(planned)) merged.insert(e);
  EXPECT_EQ(Joined(merged), Joined(unworded(Record()))) << out_;
  EXPECT_TRUE(planned.count("FILE c:\\meridian\\VIEWER.EXE 80384 new")) << out_;
  EXPECT_TRUE(fs::exists(C() / "meridian" / "ALMANAC" / "OLDANN.TXT"));
  EXPECT_FALSE(std::any_of(planned.begin(), planned.end(), [](const std::string& e) {
    return e.find("ALMANAC") != std::string::npos;
  })) << out_;
}

// Setup's own stop is the plan's: the message, the termination line, exit 1, nothing written.
TEST_F(Plan, WhatStopsTheInstallationStopsThePlan) {
  const std::string setupDir = Prepare(Media::download);
  const fs::path config = root_ / "tinstall.ini";
  WriteFile(config, std::regex_replace(ReadFile(config), std::regex("\\[Drive C\\]\n"),
                                       "[Drive C]\nFreeBytes=100000\n"));
  const auto before = Snapshot(Watched());
  EXPECT_EQ(Run(setupDir, "--plan"), 1);
  EXPECT_EQ(Snapshot(Watched()), before);
  EXPECT_EQ(out_, "");
  EXPECT_NE(err_.find("the installation was terminated after the message \"There is not enough "
                      "disk space available to install Meridian Almanac."),
            std::string::npos)
      << err_;
}

// The user's own answers lead the plan: another directory, and a Cancel that ends it.
TEST_F(Plan, AnswersChooseTheDirectoryOrEndThePlan) {
  const std::string setupDir = Prepare(Media::cdrom);
  const std::string elsewhere = "[Dialog 101]\n1001=c:\\books\\almanac\n";
  const std::set<std::string> planned = PlanWritingNothing(setupDir, elsewhere);
  EXPECT_TRUE(std::regex_search(
      out_,
      std::regex(R"(\n  OK 1001=c:\\books\\almanac +dialog 101, the installation directory\n)")))
      << out_;
  EXPECT_TRUE(planned.count("DIR c:\\books")) << out_;
  EXPECT_TRUE(planned.count("FILE c:\\books\\almanac\\VIEWER.EXE 80384 new")) << out_;
  ASSERT_EQ(Run(setupDir, "--unattended", elsewhere), 0) << err_;
  EXPECT_EQ(Joined(planned), Joined(Record()));

  fs::remove_all(C());
  fs::create_directories(C());
  const auto before = Snapshot(Watched());
  EXPECT_EQ(Run(setupDir, "--plan", "[Dialog 101]\nPress=Esc\n"), 1);
  EXPECT_EQ(Snapshot(Watched()), before);
  EXPECT_NE(err_.find("the installation was terminated when dialog 101"), std::string::npos)
      << err_;
}

TEST_F(Plan, RefusesWhatWouldWrite) {
  const std::string setupDir = Prepare(Media::cdrom);
  for (const std::string options :
       {"--plan --transcript t.txt", "--plan --record r.ini", "--plan --list", "--check --plan",
        "--plan --verify Meridian"}) {
    EXPECT_EQ(Run(setupDir, options), 2) << options;
    EXPECT_NE(err_.find("--plan writes nothing"), std::string::npos) << err_;
  }
  EXPECT_FALSE(fs::exists(root_ / "t.txt"));
}

}  // namespace
