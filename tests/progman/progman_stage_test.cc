/*
 * Runs the stage that makes the title's program group and checks the commands Program Manager
 * receives, the boxes shown and the files left in the scratch Windows folder. The fixture supplies
 * what the stage takes from outside its arguments: a C: drive, a headless session, the shared
 * setup strings and a running shell. The drives must exist before ApplyShell, and a further call
 * to it stands for a new run: the command list begins empty while the files stay. The group lookup
 * is also tried against a scripted DDE server in place of the built-in shell.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "setup/desktop/progman_server.h"
#include "setup/host/session/settings.h"
#include "setup/host/win16/profile.h"
#include "setup/progman/progman.h"
#include "setup/resources/resources.h"
#include "tests/support/headless_session.h"
#include "tests/support/program_manager_seam.h"
#include "tests/support/scratch_drives.h"

namespace setup {
namespace {

constexpr char kInstallDir[] = "C:\\TITLES";
const std::string kCreate = "[CreateGroup(Reference Titles,TITLE.GRP)]";
const std::string kReplace = "[ReplaceItem(Viewer)]";
// The fields are command, name, icon file, icon index, two positions, working folder, hot key and
// the minimize flag. Those without a value stay empty between their commas.
const std::string kAdd = "[AddItem(C:\\TITLES\\VIEWER.EXE,Viewer,,0,,,C:\\TITLES,,0)]";

class ProgmanStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.AddDrive('C');
    drives_.MakeDir("C:\\WINDOWS");
    drives_.WriteFile("C:\\TITLES\\VIEWER.EXE", "program");
    ApplyShell("ProgramManager=builtin");

    // The strings are one shared object returned by reference. This copy is what TearDown puts
    // back, so a test may change them.
    savedStrings_ = GetSetupStrings();
    SetupStrings& strings = GetSetupStrings();
    strings.applicationName = "Reference & Co";
    strings.groupName = "Reference Titles";
    strings.groupFileName = "TITLE.GRP";
    strings.iconName = "Viewer";
    config_.exeName = "VIEWER.EXE";
    ASSERT_TRUE(mainWindow_.Create("background"));
  }

  void TearDown() override {
    mainWindow_.DestroyWindow();
    desktop::StopProgramManager();
    GetSetupStrings() = savedStrings_;
  }

  // Sets the shell up as the program's configuration file does; each call starts a fresh
  // shell, as a new run of the program would.
  void ApplyShell(const std::string& shellLines, const std::string& driveLines = "") {
    const std::string file = (drives_.Root() / "tinstall.ini").string();
    // driveLines stand before the [Shell] heading so that they fall in the C drive's section. The
    // unnamed stream is closed at the end of the statement, which puts the text on disk before
    // ReadConfigurationFile opens it.
    std::ofstream(file) << "[Drive C]\nPath=" << drives_.Host("C:\\").string() << "\n"
                        << driveLines << "[Shell]\n"
                        << shellLines
                        << "\n[Diagnostics]\nFile=" << (drives_.Root() / "diagnostics.log").string()
                        << "\n";
    session::Settings settings;
    std::string error;
    // A failure here returns from ApplyShell only; a calling test goes on, already marked as
    // failed.
    ASSERT_TRUE(session::ReadConfigurationFile(file, settings, error)) << error;
    session::ApplySettings(settings);
    desktop::ApplyProgramManagerSettings(settings);
  }

  // Empty both when nothing was sent and when no shell of ours is running.
  std::vector<std::string> Received() const {
    const auto server = desktop::GetProgramManager();
    return server ? desktop::ProgramManagerServerTestSeam::ReceivedCommands(*server)
                  : std::vector<std::string>{};
  }

  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : session_.MessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  support::ScratchDrives drives_;
  support::HeadlessSession session_;
  SetupStrings savedStrings_;
  SetupConfig config_;
  win::FrameWindow mainWindow_;
};

TEST_F(ProgmanStageTest, NewGroupGetsTheProgramItem) {
  EXPECT_EQ(CreateProgramGroup(kInstallDir, config_, &mainWindow_), 1);

  EXPECT_EQ(Received(), (std::vector<std::string>{kCreate, kReplace, kAdd}));
  EXPECT_TRUE(session_.MessageBoxes().empty());
  // The session still knows the wait box after it has closed. By the time the stage returns, the
  // box must be closed and the focus back on the main window.
  const auto* wait = session_.LastDialog(ProgmanWaitDialog::kTemplateId);
  ASSERT_NE(wait, nullptr);
  EXPECT_FALSE(wait->modal);
  EXPECT_EQ(wait->caption, "Reference & Co Setup");
  EXPECT_TRUE(wait->isClosed);
  EXPECT_TRUE(mainWindow_.HasFocus());

  std::string entry;
  win::GetPrivateProfileString("Groups", "Group1", "", entry, 260, "C:\\WINDOWS\\PROGMAN.INI");
  EXPECT_EQ(entry, "C:\\WINDOWS\\TITLE.GRP");
  const auto* group = desktop::GetProgramManager()->FindGroup("Reference Titles");
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->definition.items.size(), 1u);
  EXPECT_EQ(group->definition.items[0].command, "C:\\TITLES\\VIEWER.EXE");
}

TEST_F(ProgmanStageTest, SecondRunReusesTheGroupListedUnderAnotherName) {
  // The group is first made as My Reference in TITLE.GRP; the second run asks for Reference Titles
  // with the same file. The file decides: CreateGroup is sent with the name already listed, so the
  // existing group is taken up and no second one appears.
  GetSetupStrings().groupName = "My Reference";
  ASSERT_EQ(CreateProgramGroup(kInstallDir, config_, &mainWindow_), 1);

  ApplyShell("ProgramManager=builtin");  // a new process: the shell reads its files again
  GetSetupStrings().groupName = "Reference Titles";
  EXPECT_EQ(CreateProgramGroup(kInstallDir, config_, &mainWindow_), 1);

  EXPECT_EQ(Received(),
            (std::vector<std::string>{"[CreateGroup(My Reference,TITLE.GRP)]", kReplace, kAdd}));
  const auto groups = desktop::GetProgramManager()->Groups();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->definition.name, "My Reference");
  EXPECT_EQ(groups[0]->definition.items.size(), 1u);  // replaced, not doubled
  // The listed name serves the command only; the shared strings keep the title's own.
  EXPECT_EQ(GetSetupStrings().groupName, "Reference Titles");
}

TEST_F(ProgmanStageTest, ProgramCommandLineNamesTheDatabaseWhenAsked) {
  const struct {
    int16_t passDatabasePath;
    std::string expected;
  } rows[] = {
      {0, kAdd},
      {1, "[AddItem(C:\\TITLES\\VIEWER.EXE /D=D:\\TITLE\\DB,Viewer,,0,,,C:\\TITLES,,0)]"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.passDatabasePath);
    // A fresh shell empties the command list, so index 2 is this row's AddItem.
    ApplyShell("ProgramManager=builtin");
    config_.passDatabasePath = row.passDatabasePath;
    // Set in both rows: the path alone adds nothing to the command while the flag is 0.
    config_.databasePath = "D:\\TITLE\\DB";
    ASSERT_EQ(CreateProgramGroup(kInstallDir, config_, &mainWindow_), 1);
    ASSERT_EQ(Received().size(), 3u);
    EXPECT_EQ(Received()[2], row.expected);
  }
}

TEST_F(ProgmanStageTest, ReadMeItemWhenItsFileAndNotepadAreThere) {
  const std::string readMeAdd =
      "[AddItem(C:\\WINDOWS\\NOTEPAD.EXE C:\\TITLES\\README.TXT,Read Me,,0,,,C:\\TITLES,,0)]";
  // A missing Read Me or Notepad brings a box but no failure: the stage still returns 1. Without
  // the Read Me file no command is sent for it, while a missing Notepad is met between ReplaceItem
  // and AddItem, so only the first goes out. The icon is given as a bare name and sent with the
  // install folder in front; no such file is made here, so its absence does not matter.
  const struct {
    const char* what;
    int16_t showReadMe;
    bool readMeThere, notepadThere;
    std::string icon;
    std::vector<std::string> commands;  // after the program's three
    std::string message;
  } rows[] = {
      {"no Read Me wanted", 0, true, true, "", {}, ""},
      {"Read Me without icon", 1, true, true, "", {"[ReplaceItem(Read Me)]", readMeAdd}, ""},
      {"Read Me with icon",
       1,
       true,
       true,
       "README.ICO",
       {"[ReplaceItem(Read Me)]",
        "[AddItem(C:\\WINDOWS\\NOTEPAD.EXE C:\\TITLES\\README.TXT,Read Me,"
        "C:\\TITLES\\README.ICO,0,,,C:\\TITLES,,0)]"},
       ""},
      {"Read Me file missing",
       1,
       false,
       true,
       "",
       {},
       "The Read Me file, C:\\TITLES\\README.TXT, is unavailable."},
      {"Notepad missing",
       1,
       true,
       false,
       "",
       {"[ReplaceItem(Read Me)]"},
       "The notepad accessory is not accessable at the expected location.\n\nThe Read Me file, "
       "C:\\TITLES\\README.TXT, may be examined using any text viewer."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Files outlive a row, so both are removed first; remove does not mind one that is not there.
    std::filesystem::remove(drives_.Host("C:\\TITLES\\README.TXT"));
    std::filesystem::remove(drives_.Host("C:\\WINDOWS\\NOTEPAD.EXE"));
    if (row.readMeThere) drives_.WriteFile("C:\\TITLES\\README.TXT", "read me");
    if (row.notepadThere) drives_.WriteFile("C:\\WINDOWS\\NOTEPAD.EXE", "notepad");
    ApplyShell("ProgramManager=builtin");
    // The session gathers boxes over all the rows, so only the growth counts for this one.
    const size_t boxesBefore = session_.MessageBoxes().size();
    config_.showReadMe = row.showReadMe;
    config_.readMeFile = "README.TXT";
    config_.readMeIcon = row.icon;

    EXPECT_EQ(CreateProgramGroup(kInstallDir, config_, &mainWindow_), 1);
    std::vector<std::string> expected = {kCreate, kReplace, kAdd};
    expected.insert(expected.end(), row.commands.begin(), row.commands.end());
    EXPECT_EQ(Received(), expected);
    const auto& boxes = session_.MessageBoxes();
    ASSERT_EQ(boxes.size() - boxesBefore, row.message.empty() ? 0u : 1u);
    if (!row.message.empty()) {
      EXPECT_EQ(boxes.back().text, row.message);
      EXPECT_EQ(boxes.back().style, win::MB_OK | win::MB_ICONEXCLAMATION);
    }
  }
}

TEST_F(ProgmanStageTest, WithoutProgramManagerTheStageFails) {
  ApplyShell("ProgramManager=none");
  EXPECT_EQ(desktop::GetProgramManager(), nullptr);

  EXPECT_EQ(CreateProgramGroup(kInstallDir, config_, &mainWindow_), 0);
  ASSERT_EQ(session_.MessageBoxes().size(), 1u);
  const auto& box = session_.MessageBoxes()[0];
  EXPECT_EQ(box.text, "Unable to create the program group and icon in Program Manager.");
  // The literal fixes the wording, and this line ties it to string 62, by which the full-disk test
  // knows it.
  EXPECT_EQ(box.text, res::LoadString(62));
  EXPECT_EQ(box.caption, "tinstall");
  EXPECT_EQ(box.style, win::MB_OK | win::MB_ICONEXCLAMATION);
  EXPECT_TRUE(session_.LastDialog(ProgmanWaitDialog::kTemplateId)->isClosed);

  std::string name = "Unchanged";
  // With no shell to ask, the lookup returns 0, leaves the caller's name alone and creates no
  // PROGMAN.INI.
  EXPECT_EQ(FindExistingGroupName(name, "C:\\WINDOWS\\TITLE.GRP"), 0);
  EXPECT_EQ(name, "Unchanged");
  EXPECT_FALSE(drives_.HostExists("C:\\WINDOWS\\PROGMAN.INI"));
}

// On a full disk the stage fails with its message, and the user's PROGMAN.INI and group
// files are left as they were: no group lost, no group file cut to nothing.
TEST_F(ProgmanStageTest, FullDiskFailsTheStageAndKeepsTheUsersFiles) {
  const std::string progman =
      "[Groups]\r\nGroup1=C:\\WINDOWS\\MAIN.GRP\r\nGroup2=C:\\WINDOWS\\GAMES.GRP\r\n\r\n"
      "[Settings]\r\nOrder=1 2\r\n";
  drives_.WriteFile("C:\\WINDOWS\\PROGMAN.INI", progman);
  // PROGMAN.INI is written once for both rounds. With 0 bytes free it must stay byte for byte, so
  // the round with 300, where some rewrites may fit, starts from the same text.
  for (int room : {0, 300}) {
    SCOPED_TRACE(room);
    ApplyShell("ProgramManager=builtin", "FreeBytes=" + std::to_string(room) + "\n");
    EXPECT_EQ(CreateProgramGroup(kInstallDir, config_, &mainWindow_), 0);
    ASSERT_FALSE(MessageTexts().empty());
    EXPECT_EQ(MessageTexts().back(), res::LoadString(62));
    // Each rewrite is whole or not at all: with room for some of them the file is still
    // every line of the user's, with at most the new group's entry added.
    const std::string now = drives_.ReadFile("C:\\WINDOWS\\PROGMAN.INI");
    if (room == 0) {
      EXPECT_EQ(now, progman);
    }
    // The Order line is searched without its line end, so a number added after 1 2 still passes,
    // while a lost or reordered one does not.
    for (const char* line : {"Group1=C:\\WINDOWS\\MAIN.GRP\r\n",
                             "Group2=C:\\WINDOWS\\GAMES.GRP\r\n", "[Settings]\r\nOrder=1 2"})
      EXPECT_NE(now.find(line), std::string::npos) << now;
    // The group file may be absent, but if it is there it must hold something.
    EXPECT_TRUE(!drives_.HostExists("C:\\WINDOWS\\TITLE.GRP") ||
                !drives_.ReadFile("C:\\WINDOWS\\TITLE.GRP").empty());
    EXPECT_FALSE(drives_.HostExists("C:\\WINDOWS\\PROGMAN.$IN"));
    EXPECT_FALSE(drives_.HostExists("C:\\WINDOWS\\TITLE.$GR"));
    desktop::StopProgramManager();
  }
}

TEST_F(ProgmanStageTest, CommandBuildersWriteEveryFieldAndRefuseMissingNames) {
  // CreateGroup needs a group name, ReplaceItem an item name and AddItem a command. Without it the
  // builder returns 0 and sends nothing, as the empty list shows.
  EXPECT_EQ(ProgmanCreateGroup("", "TITLE.GRP"), 0);
  EXPECT_EQ(ProgmanReplaceItem(""), 0);
  EXPECT_EQ(ProgmanAddItem("", "Name", "", 0, -1, -1, "", "", 0), 0);
  EXPECT_TRUE(Received().empty());

  // A group file name may be missing, but its comma is still sent.
  EXPECT_EQ(ProgmanCreateGroup("Reference Titles", ""), 1);
  EXPECT_EQ(ProgmanAddItem("C:\\A.EXE", "A", "C:\\A.ICO", 2, 10, 20, "C:\\", "1106", 1), 1);
  // A position of -1 becomes an empty field, while 5 is written out. The commas stay, so each
  // value keeps its place among the nine.
  EXPECT_EQ(ProgmanAddItem("C:\\B.EXE", "", "", 0, 5, -1, "", "", 0), 1);
  EXPECT_EQ(Received(),
            (std::vector<std::string>{"[CreateGroup(Reference Titles,)]",
                                      "[AddItem(C:\\A.EXE,A,C:\\A.ICO,2,10,20,C:\\,1106,1)]",
                                      "[AddItem(C:\\B.EXE,,,0,5,,,,0)]"}));
}

// Another Program Manager than ours may answer in ways ours never does; this one replies from
// a script and notes what it was asked.
class ScriptedShell : public win::dde::Server {
 public:
  std::map<std::string, std::string> replies;  // item -> reply; absent: the request fails
  std::vector<std::string> asked;
  // Accepts commands without noting them; the lookup is judged by its requests alone.
  bool Execute(const std::string&, const std::string&) override { return true; }
  bool Request(const std::string&, const std::string& item, std::string& reply) override {
    // Noted before the reply is looked up, so a request that fails is in the list too.
    asked.push_back(item);
    const auto found = replies.find(item);
    if (found == replies.end()) return false;
    reply = found->second;
    return true;
  }
};

TEST_F(ProgmanStageTest, ExistingGroupLookupReadsTheRepliesAsWritten) {
  const std::string path = "C:\\WINDOWS\\TITLE.GRP";
  // Result 1 means the walk ended properly, with or without a match; 0 means a request failed or a
  // description had no path. Paths are compared without regard to case, and the name found, freed
  // of its quotes, replaces ours unless the two differ only in case. Blank lines are skipped. The
  // asked column shows where the walk stops: Later is not reached after a match, nor Other after
  // Main fails. In the last row the length 11 keeps the zero inside the string: 4 for Main, 1 for
  // the zero, 6 for Listed.
  const struct {
    const char* what;
    std::map<std::string, std::string> replies;
    int result;
    std::string name;
    std::vector<std::string> asked;
  } rows[] = {
      {"match under another name; the walk stops there",
       {{"Groups", "Main\r\n\r\nListed\r\nLater\r\n"},
        {"Main", "\"Main\",C:\\WINDOWS\\MAIN.GRP,3\r\n\"x\",,,0,0,0,0,0\r\n"},
        {"Listed", "\"Listed Name\",c:\\windows\\title.grp,0"}},
       1,
       "Listed Name",
       {"Groups", "Main", "Listed"}},
      {"match differing only in case keeps our name",
       {{"Groups", "REFERENCE TITLES"},
        {"REFERENCE TITLES", "\"REFERENCE TITLES\",C:\\WINDOWS\\TITLE.GRP,1"}},
       1,
       "Reference Titles",
       {"Groups", "REFERENCE TITLES"}},
      {"no match",
       {{"Groups", "Main\n"}, {"Main", "\"Main\",C:\\WINDOWS\\MAIN.GRP,0"}},
       1,
       "Reference Titles",
       {"Groups", "Main"}},
      {"description without a path field",
       {{"Groups", "Main"}, {"Main", "\"Main\""}},
       0,
       "Reference Titles",
       {"Groups", "Main"}},
      {"a group's request fails",
       {{"Groups", "Main\r\nOther"}},
       0,
       "Reference Titles",
       {"Groups", "Main"}},
      {"the group list fails", {}, 0, "Reference Titles", {"Groups"}},
      {"the group list is cut at its terminating zero",
       {{"Groups", std::string("Main\0Listed", 11)}, {"Main", "\"Main\",C:\\WINDOWS\\MAIN.GRP,0"}},
       1,
       "Reference Titles",
       {"Groups", "Main"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto shell = std::make_shared<ScriptedShell>();
    shell->replies = row.replies;
    // DDE clients find a server by this name, so the lookup's requests reach the script and not
    // the shell that SetUp started.
    win::dde::RegisterServer("PROGMAN", shell);
    std::string name = "Reference Titles";
    EXPECT_EQ(FindExistingGroupName(name, path), row.result);
    EXPECT_EQ(name, row.name);
    EXPECT_EQ(shell->asked, row.asked);
    win::dde::UnregisterServer("PROGMAN");
  }
}

}  // namespace
}  // namespace setup
