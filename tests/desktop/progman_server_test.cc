/*
 * Tests the PROGMAN command parser, the server that carries out its commands, and the export of
 * groups to a freedesktop menu. Server tests run on a scratch C: drive, call Load, send command
 * strings through Execute, and then look at three places: the server's own groups, PROGMAN.INI and
 * the group files. Commands work on an active group, which CreateGroup sets and Load does not, so
 * AddItem has to come after a CreateGroup or ShowGroup. Persistence is checked by starting another
 * server over the same drive. The menu tests reuse that fixture with data and config folders under
 * the scratch root.
 */
#include "setup/desktop/progman_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "setup/desktop/desktop_menu.h"
#include "setup/host/win16/profile.h"
#include "tests/support/program_manager_seam.h"
#include "tests/support/scratch_drives.h"

namespace desktop {
namespace {

namespace fs = std::filesystem;

constexpr char kTopic[] = "PROGMAN";
constexpr char kIni[] = "C:\\WINDOWS\\PROGMAN.INI";

// The default text makes a missing key distinguishable from one with an empty value; the deletion
// test relies on that.
std::string Profile(const std::string& section, const std::string& key) {
  std::string value;
  win::GetPrivateProfileString(section, key, "(absent)", value, 300, kIni);
  return value;
}

GroupDefinition Named(std::string name) {
  GroupDefinition group;
  group.name = std::move(name);
  return group;
}

// Copies the names in the server's display order, so the result stays valid after later commands
// change the groups.
std::vector<std::string> Names(const ProgramManagerServer& server) {
  std::vector<std::string> names;
  for (const auto* group : server.Groups()) names.push_back(group->definition.name);
  return names;
}

TEST(ProgmanCommandParser, SplitsCommandsAndArguments) {
  using Args = std::vector<std::string>;
  // Some differences are easy to miss: a trailing comma yields an empty last argument, while
  // Reload() and a command without parentheses both yield no arguments at all. Blanks around an
  // argument are dropped, those inside are kept. In the last row the explicit length carries the
  // text past its embedded zero; a plain literal would end there and the case would test nothing.
  const struct {
    const char* what;
    std::string text;
    std::vector<ProgmanCommand> expected;
  } rows[] = {
      {"plain arguments",
       "[CreateGroup(Name,FILE.GRP)]",
       {{"CreateGroup", Args{"Name", "FILE.GRP"}}}},
      {"empty last argument", "[CreateGroup(Name,)]", {{"CreateGroup", Args{"Name", ""}}}},
      {"nine fields, blanks inside kept",
       R"([AddItem(C:\WINDOWS\NOTEPAD.EXE C:\TITLES\README.TXT,Read Me,,0,,,C:\TITLES,,0)])",
       {{"AddItem", Args{R"(C:\WINDOWS\NOTEPAD.EXE C:\TITLES\README.TXT)", "Read Me", "", "0", "",
                         "", R"(C:\TITLES)", "", "0"}}}},
      {"quoted argument with commas and parentheses",
       R"([CreateGroup("A, (B) C",ABC.GRP)])",
       {{"CreateGroup", Args{"A, (B) C", "ABC.GRP"}}}},
      {"parentheses inside a plain argument",
       "[CreateGroup(Reference (1995),REF.GRP)]",
       {{"CreateGroup", Args{"Reference (1995)", "REF.GRP"}}}},
      {"quotes inside a plain argument",
       R"([DeleteGroup(Bob's "Best")])",
       {{"DeleteGroup", Args{R"(Bob's "Best")"}}}},
      {"several commands, blanks and line ends around them",
       " [ShowGroup( Name , 1 )]\r\n[Reload()] [ExitProgman]\r\n",
       {{"ShowGroup", Args{"Name", "1"}}, {"Reload", Args{}}, {"ExitProgman", Args{}}}},
      {"data ends at its terminating zero",
       std::string("[Reload]\0[junk", 13),
       {{"Reload", Args{}}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<ProgmanCommand> got;
    // Stops the test on failure, because the loop below indexes both lists by the size of one.
    ASSERT_TRUE(ParseProgmanCommands(row.text, got));
    ASSERT_EQ(got.size(), row.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, row.expected[i].name);
      EXPECT_EQ(got[i].arguments, row.expected[i].arguments);
    }
  }
}

TEST(ProgmanCommandParser, RejectsMalformedStrings) {
  // Text with no command in it counts as an error, not as an empty success. In the row with A(B,C)
  // two parentheses open and one closes, so the argument never ends.
  const char* rows[] = {
      "",
      "   ",
      "CreateGroup(A)",
      "[CreateGroup(A)",
      "[CreateGroup(A]",
      "[CreateGroup(\"A)]",
      "[CreateGroup(\"A\"x,B)]",
      "[CreateGroup(A(B,C)]",
      "[(A)]",
      "[CreateGroup(A)] junk",
      "[Create Group(A)]",
  };
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    std::vector<ProgmanCommand> got;
    EXPECT_FALSE(ParseProgmanCommands(row, got));
    // Holds even for the row with junk at the end, whose first command is well formed: a caller
    // must not be handed part of a rejected string.
    EXPECT_TRUE(got.empty());
  }
}

// The alphabet is given its length, 13, because its last character is a zero byte.
TEST(ProgmanCommandParser, SurvivesRandomStrings) {
  // Command strings come from any DDE client: brackets, quotes and separators in any order.
  const std::string alphabet("[](),\"\\ aZ\r\n\0", 13);
  // A fixed seed gives the same strings on each run, so a failure can be repeated.
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    // Uses the high half because the low bits of such a generator repeat after short periods.
    return state >> 16;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Lengths run from 0 to 39, so the empty string is among them.
    const size_t length = next() % 40;
    for (size_t i = 0; i < length; ++i) text += alphabet[next() % alphabet.size()];
    std::vector<ProgmanCommand> got;
    if (ParseProgmanCommands(text, got)) {
      EXPECT_FALSE(got.empty()) << text;
    }
  }
}

// GoogleTest builds a new fixture for each test, so each starts with its own C: drive, holding two
// empty directories and no PROGMAN.INI.
class ProgmanServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.AddDrive('C');
    drives_.MakeDir("C:\\WINDOWS");
    drives_.MakeDir("C:\\TITLES");
  }

  // Leaves the menu export at its default; ProgmanMenuTest builds on this and switches it on.
  ProgramManagerOptions Options() const {
    ProgramManagerOptions options;
    options.windowsDir = "C:\\WINDOWS";
    return options;
  }

  // Every host file under the drive's folder, relative to it.
  std::vector<std::string> HostFiles() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(drives_.Host("C:\\")))
      if (entry.is_regular_file())
        files.push_back(fs::relative(entry.path(), drives_.Host("C:\\")).generic_string());
    // Directory iteration has no defined order, so two listings can be compared only after
    // sorting.
    std::sort(files.begin(), files.end());
    return files;
  }

  // Servers are locals of the test bodies, so they are gone before this member and its drive are
  // destroyed.
  support::ScratchDrives drives_;
};

TEST_F(ProgmanServerTest, NewGroupIsKeptInTheWindowsDirectory) {
  ProgramManagerServer server(Options());
  server.Load();
  EXPECT_TRUE(server.Execute(kTopic, "[CreateGroup(Reference Titles,title.grp)]"));
  // Names no group: the item goes into the one that the CreateGroup above made active.
  EXPECT_TRUE(server.Execute(
      kTopic, R"([AddItem(C:\TITLES\VIEWER.EXE /D=C:\TITLES\DB,Viewer,,0,,,C:\TITLES,,0)])"));

  // The file name was sent as title.grp; the index holds it in upper case with the Windows
  // directory in front.
  EXPECT_EQ(Profile("Groups", "Group1"), "C:\\WINDOWS\\TITLE.GRP");
  EXPECT_EQ(Profile("Settings", "Order"), "1");
  // Reads the raw file too, so the entry is proven to be on disk and not just known to the profile
  // functions.
  EXPECT_NE(drives_.ReadFile(kIni).find("Group1=C:\\WINDOWS\\TITLE.GRP\r\n"), std::string::npos);

  // The server is still alive here, so its commands must have written the group file as they ran,
  // not at shutdown.
  const auto stored = ReadGroupFile("C:\\WINDOWS\\TITLE.GRP");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, "Reference Titles");
  ASSERT_EQ(stored->items.size(), 1u);
  EXPECT_EQ(stored->items[0].name, "Viewer");
  EXPECT_EQ(stored->items[0].command, R"(C:\TITLES\VIEWER.EXE /D=C:\TITLES\DB)");
  EXPECT_EQ(stored->items[0].workingDir, "C:\\TITLES");
  EXPECT_EQ(ProgramManagerServerTestSeam::ReceivedCommands(server).size(), 2u);
}

TEST_F(ProgmanServerTest, FreshInstanceLoadsGroupsAndAnswersRequests) {
  {
    // The inner scope ends this server before the next one starts, leaving the second nothing but
    // the files to learn from.
    ProgramManagerServer first(Options());
    first.Load();
    ASSERT_TRUE(first.Execute(
        kTopic,
        "[CreateGroup(Reference Titles,TITLE.GRP)]"
        R"([AddItem(C:\TITLES\VIEWER.EXE,Viewer,,0,,,C:\TITLES,,0)])"
        R"([AddItem(C:\WINDOWS\NOTEPAD.EXE C:\TITLES\README.TXT,Read Me,C:\TITLES\R.ICO,1,200,100,C:\TITLES,1106,1)])"));
    ASSERT_TRUE(first.Execute(kTopic, "[CreateGroup(Other,OTHER.GRP)]"));
  }
  ProgramManagerServer second(Options());
  second.Load();
  EXPECT_EQ(Names(second), (std::vector<std::string>{"Reference Titles", "Other"}));
  // Loading restores the groups but activates none; a client has to open one first.
  EXPECT_EQ(second.ActiveGroup(), nullptr);

  std::string reply;
  ASSERT_TRUE(second.Request(kTopic, "Groups", reply));
  EXPECT_EQ(reply, "Reference Titles\r\nOther\r\n");
  ASSERT_TRUE(second.Request(kTopic, "reference titles", reply));
  // The first line gives name, file and item count. Each item line then has command, working
  // directory, icon path, x, y, icon index, hot key and minimise flag. The order differs from
  // AddItem, where the icon index comes before the position: there 1,200,100 is sent, here
  // 200,100,1 comes back. Viewer was sent without a position and received 16,8.
  EXPECT_EQ(reply,
            "\"Reference Titles\",C:\\WINDOWS\\TITLE.GRP,2\r\n"
            "\"C:\\TITLES\\VIEWER.EXE\",C:\\TITLES,,16,8,0,0,0\r\n"
            "\"C:\\WINDOWS\\NOTEPAD.EXE C:\\TITLES\\README.TXT\",C:\\TITLES,C:\\TITLES\\R.ICO,"
            "200,100,1,1106,1\r\n");
  EXPECT_FALSE(second.Request(kTopic, "No Such Group", reply));
  EXPECT_FALSE(second.Request("OTHER", "Groups", reply));
  EXPECT_FALSE(second.Execute("OTHER", "[CreateGroup(X,X.GRP)]"));

  // CreateGroup of a known name opens that group, whatever file it names.
  EXPECT_TRUE(second.Execute(kTopic, "[CreateGroup(REFERENCE TITLES,ELSE.GRP)]"));
  // Number 1 is Reference Titles, matched without regard to case.
  EXPECT_EQ(second.ActiveGroup()->number, 1);
  EXPECT_FALSE(drives_.HostExists("C:\\WINDOWS\\ELSE.GRP"));
}

TEST_F(ProgmanServerTest, LoadFollowsOrderAndKeepsGroupsItCannotRead) {
  ASSERT_TRUE(WriteGroupFile("C:\\WINDOWS\\A.GRP", Named("Alpha")));
  ASSERT_TRUE(WriteGroupFile("C:\\WINDOWS\\B.GRP", Named("Beta")));
  drives_.WriteFile("C:\\WINDOWS\\JUNK.GRP", "not a group file");
  // Order, not the sequence of the GroupN lines, decides: 7 is Alpha, 1 cannot be read and is
  // passed over, 3 is Beta. Group7 has a bare file name, which is looked up in the Windows
  // directory.
  drives_.WriteFile(kIni,
                    "[Settings]\r\nOrder= 7 1 3\r\n[Groups]\r\nGroup3=C:\\WINDOWS\\B.GRP\r\n"
                    "Group7=A.GRP\r\nGroup1=C:\\WINDOWS\\JUNK.GRP\r\n");
  ProgramManagerServer server(Options());
  server.Load();
  EXPECT_EQ(Names(server), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(server.FindGroup("Alpha")->path, "C:\\WINDOWS\\A.GRP");

  ASSERT_TRUE(server.Execute(kTopic, "[CreateGroup(Gamma,C.GRP)]"));
  // The entries 1, 3 and 7 are in use, so the lowest free number is 2.
  EXPECT_EQ(server.FindGroup("Gamma")->number, 2);  // 1 still belongs to the unreadable group
  EXPECT_EQ(Profile("Groups", "Group1"), "C:\\WINDOWS\\JUNK.GRP");
  EXPECT_EQ(Profile("Groups", "Group2"), "C:\\WINDOWS\\C.GRP");
  // Groups that loaded keep their order, the new one follows them, and the unreadable one moves to
  // the end but stays listed: 7 1 3 becomes 7 3 2 1.
  EXPECT_EQ(Profile("Settings", "Order"), "7 3 2 1");
  EXPECT_EQ(drives_.ReadFile("C:\\WINDOWS\\JUNK.GRP"), "not a group file");
}

// A group whose file was deleted is made again in its own entry, not beside it in a second
// entry naming the same file.
TEST_F(ProgmanServerTest, AGroupWhoseFileWentIsMadeAgainInItsEntry) {
  drives_.WriteFile(kIni,
                    "[Groups]\r\nGroup1=C:\\WINDOWS\\TITLE.GRP\r\n\r\n[Settings]\r\nOrder=1\r\n");
  const std::string before = drives_.ReadFile(kIni);
  ProgramManagerServer server(Options());
  server.Load();
  EXPECT_TRUE(Names(server).empty());
  ASSERT_TRUE(server.Execute(kTopic, "[CreateGroup(Reference Titles,TITLE.GRP)]"));
  EXPECT_EQ(server.FindGroup("Reference Titles")->number, 1);
  // A byte comparison: reusing entry 1 leaves both the path and Order as they were, so the index
  // must come out identical.
  EXPECT_EQ(drives_.ReadFile(kIni), before);
  EXPECT_TRUE(ReadGroupFile("C:\\WINDOWS\\TITLE.GRP"));
}

TEST_F(ProgmanServerTest, GroupFileNamesNeverLeaveTheWindowsDirectory) {
  const std::vector<std::string> before = HostFiles();
  // The rows cover parent directories, drive letters with and without a backslash, subdirectories,
  // host paths and wildcards, once also inside quotes. The last row has a valid file name but a
  // line break in the group name, which would split it into two lines of the Groups reply.
  const char* rows[] = {
      R"([CreateGroup(Evil,..\EVIL.GRP)])",
      R"([CreateGroup(Evil,C:\EVIL.GRP)])",
      R"([CreateGroup(Evil,SUB\EVIL.GRP)])",
      R"([CreateGroup(Evil,/tmp/evil.grp)])",
      R"([CreateGroup(Evil,..)])",
      R"([CreateGroup(Evil,"..\..\EVIL.GRP")])",
      R"([CreateGroup(Evil,C:EVIL.GRP)])",
      R"([CreateGroup(Evil,*.GRP)])",
      "[CreateGroup(\"Evil\r\nGroup\",EVIL.GRP)]",
  };
  ProgramManagerServer server(Options());
  server.Load();
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    EXPECT_FALSE(server.Execute(kTopic, row));
  }
  EXPECT_TRUE(server.Groups().empty());
  // The first listing was taken before Load, so neither loading nor a refused command may leave a
  // file behind, PROGMAN.INI included.
  EXPECT_EQ(HostFiles(), before);
}

TEST_F(ProgmanServerTest, NamesWithQuotingAndFilesFoundInTheWay) {
  // A file that is no group file keeps its name; the group gets a numbered one beside it.
  drives_.WriteFile("C:\\WINDOWS\\TITLE.GRP", "someone else's file");
  // A group file left without its PROGMAN.INI line is taken back with its items.
  GroupDefinition left = Named("Old Name");
  left.items.emplace_back();
  left.items[0].name = "Viewer";
  left.items[0].command = "C:\\TITLES\\VIEWER.EXE";
  ASSERT_TRUE(WriteGroupFile("C:\\WINDOWS\\LEFT.GRP", left));

  ProgramManagerServer server(Options());
  server.Load();
  // The raw string needs the delimiter x because the text itself contains a closing parenthesis
  // followed by a quote, which would end a plain one early.
  ASSERT_TRUE(server.Execute(kTopic, R"x([CreateGroup("Titles, (1995)",TITLE.GRP)])x"));
  ASSERT_TRUE(server.Execute(kTopic, "[CreateGroup(Reference (Vol. 2),LEFT.GRP)]"));
  ASSERT_TRUE(server.Execute(kTopic, "[CreateGroup(Made Up Name)]"));

  EXPECT_EQ(server.FindGroup("Titles, (1995)")->path, "C:\\WINDOWS\\TITLE1.GRP");
  EXPECT_EQ(drives_.ReadFile("C:\\WINDOWS\\TITLE.GRP"), "someone else's file");
  const auto* adopted = server.FindGroup("Reference (Vol. 2)");
  ASSERT_NE(adopted, nullptr);
  EXPECT_EQ(adopted->path, "C:\\WINDOWS\\LEFT.GRP");
  EXPECT_EQ(adopted->definition.items.size(), 1u);
  // Taking the file back also rewrites it under the name the command gave, in place of Old Name.
  EXPECT_EQ(ReadGroupFile("C:\\WINDOWS\\LEFT.GRP")->name, "Reference (Vol. 2)");
  // Without a file name one is made from the group name: blanks dropped, upper case, cut to eight
  // characters, so MADEUPNAME becomes MADEUPNA.
  EXPECT_EQ(server.FindGroup("Made Up Name")->path, "C:\\WINDOWS\\MADEUPNA.GRP");
}

// A run killed between the index's two writes left the group listed but not in Order; the
// next CreateGroup of it completes the index, and an index already whole is not rewritten.
TEST_F(ProgmanServerTest, CreatingAGroupCompletesAnIndexLeftWithoutItsOrder) {
  ASSERT_TRUE(WriteGroupFile("C:\\WINDOWS\\G.GRP", Named("G")));
  drives_.WriteFile("C:\\WINDOWS\\PROGMAN.INI", "[Groups]\r\nGroup1=C:\\WINDOWS\\G.GRP\r\n");
  ProgramManagerServer server(Options());
  server.Load();
  ASSERT_TRUE(server.Execute(kTopic, "[CreateGroup(G,G.GRP)]"));
  const std::string whole =
      "[Groups]\r\nGroup1=C:\\WINDOWS\\G.GRP\r\n\r\n[Settings]\r\nOrder=1\r\n";
  EXPECT_EQ(drives_.ReadFile("C:\\WINDOWS\\PROGMAN.INI"), whole);
  drives_.WriteFile("C:\\WINDOWS\\PROGMAN.INI", whole + "; untouched\r\n");
  // Loads the same server again, so that the next CreateGroup starts from the completed index.
  server.Load();
  ASSERT_TRUE(server.Execute(kTopic, "[CreateGroup(G,G.GRP)]"));
  EXPECT_EQ(drives_.ReadFile("C:\\WINDOWS\\PROGMAN.INI"), whole + "; untouched\r\n");
}

TEST_F(ProgmanServerTest, ItemsTakeFreePlacesAndReplaceItemLeavesItsPlace) {
  ProgramManagerServer server(Options());
  server.Load();
  EXPECT_FALSE(server.Execute(kTopic, R"([AddItem(C:\A\PROG.EXE)])"));  // no active group
  ASSERT_TRUE(server.Execute(kTopic, "[CreateGroup(G,G.GRP)]"));
  // The first item has no name and gets one from its program file, which is why ReplaceItem(prog)
  // can find it below. It is placed at 16,8 and Two at 88,8, the next place to the right.
  ASSERT_TRUE(server.Execute(kTopic, R"([AddItem(C:\A\PROG.EXE)][AddItem(C:\A\TWO.EXE,Two)])"));
  // ReplaceItem removes the item and frees its place for the AddItem that follows. New is appended
  // to the list, so it comes after Two although it stands to its left.
  ASSERT_TRUE(server.Execute(kTopic, R"([ReplaceItem(prog)][AddItem(C:\A\NEW.EXE,New)])"));
  ASSERT_TRUE(server.Execute(kTopic, R"([AddItem(C:\A\AT.EXE,At,,,300,40)])"));

  const auto& items = server.ActiveGroup()->definition.items;
  ASSERT_EQ(items.size(), 3u);
  auto place = [](const GroupItem& item) { return std::make_pair(item.x, item.y); };
  EXPECT_EQ(items[0].name, "Two");
  EXPECT_EQ(place(items[0]), std::make_pair(int16_t{88}, int16_t{8}));
  EXPECT_EQ(items[1].name, "New");
  EXPECT_EQ(place(items[1]), std::make_pair(int16_t{16}, int16_t{8}));  // where PROG was
  EXPECT_EQ(place(items[2]), std::make_pair(int16_t{300}, int16_t{40}));

  // In turn: no command, an icon index that is no number, a hot key above 65535, an x above 32767,
  // a tenth field, and an item that does not exist.
  const char* refused[] = {
      R"([AddItem(,Name)])",
      R"([AddItem(C:\A.EXE,A,,x)])",
      R"([AddItem(C:\A.EXE,A,,0,,,,70000)])",
      R"([AddItem(C:\A.EXE,A,,0,40000,1)])",
      R"([AddItem(C:\A.EXE,A,,0,,,,,0,extra)])",
      "[ReplaceItem(Not There)]",
  };
  for (const char* row : refused) {
    SCOPED_TRACE(row);
    EXPECT_FALSE(server.Execute(kTopic, row));
  }
  EXPECT_EQ(ReadGroupFile("C:\\WINDOWS\\G.GRP")->items.size(), 3u);
}

TEST_F(ProgmanServerTest, SequencesStopAtTheFirstFailure) {
  ProgramManagerServer server(Options());
  server.Load();
  // Commands run one by one with nothing undone: A stays although DeleteItem fails, and B is never
  // reached.
  EXPECT_FALSE(
      server.Execute(kTopic, "[CreateGroup(A,A.GRP)][DeleteItem(None)][CreateGroup(B,B.GRP)]"));
  // The whole string is parsed before its first command runs, so the broken tail also prevents C
  // from being made.
  EXPECT_FALSE(server.Execute(kTopic, "[CreateGroup(C,C.GRP)][oops"));  // nothing runs
  EXPECT_FALSE(server.Execute(kTopic, "[NoSuchCommand(1)]"));
  EXPECT_EQ(Names(server), std::vector<std::string>{"A"});
}

TEST_F(ProgmanServerTest, ShowGroupKeepsTheWindowStateAndDeleteGroupRemovesEverything) {
  ProgramManagerServer server(Options());
  server.Load();
  ASSERT_TRUE(server.Execute(kTopic, "[CreateGroup(A,A.GRP)][CreateGroup(B,B.GRP)]"));
  ASSERT_TRUE(server.Execute(kTopic, "[ShowGroup(A,7)]"));
  // B is active because it was created last.
  EXPECT_EQ(server.ActiveGroup()->definition.name, "B");  // 7 does not activate
  // The window state is written to the file straight away, and the 7 sent is stored as 2.
  EXPECT_EQ(ReadGroupFile("C:\\WINDOWS\\A.GRP")->showCommand, 2);
  ASSERT_TRUE(server.Execute(kTopic, "[ShowGroup(A,3)]"));
  EXPECT_EQ(server.ActiveGroup()->definition.name, "A");
  EXPECT_FALSE(server.Execute(kTopic, "[ShowGroup(A,9)]"));
  EXPECT_FALSE(server.Execute(kTopic, "[ShowGroup(Z,1)]"));

  ASSERT_TRUE(server.Execute(kTopic, "[DeleteGroup(a)]"));
  EXPECT_FALSE(drives_.HostExists("C:\\WINDOWS\\A.GRP"));
  EXPECT_EQ(Profile("Groups", "Group1"), "(absent)");
  // B keeps its number 2; deleting a group does not renumber the rest.
  EXPECT_EQ(Profile("Settings", "Order"), "2");
  // The deleted group was the active one, and no other group takes its place.
  EXPECT_EQ(server.ActiveGroup(), nullptr);
  std::string reply;
  ASSERT_TRUE(server.Request(kTopic, "Groups", reply));
  EXPECT_EQ(reply, "B\r\n");
}

TEST(ProgmanDesktopEntry, QuotesExecArgumentsAndEscapesStrings) {
  // Two layers of escaping add up. Quoting puts a backslash before a backslash, quote, dollar sign
  // or backtick, then the entry file's string rules double each backslash, so one backslash ends
  // up as four and $ as \\$. A percent sign is doubled because it starts a field code in Exec, but
  // needs no quotes by itself. An empty argument is written as a pair of quotes, or it would
  // vanish from the command line.
  const struct {
    std::string argument, written;
  } exec[] = {
      {"plain", "plain"},
      {"/usr/bin/wine", "/usr/bin/wine"},
      {R"(/D=C:\TITLES\DB)", R"("/D=C:\\\\TITLES\\\\DB")"},
      {"two words", R"("two words")"},
      {"100%", "100%%"},
      {"50% off", R"("50%% off")"},
      {R"(say "hi")", R"("say \\"hi\\"")"},
      {"$HOME", R"("\\$HOME")"},
      {"a`b", R"("a\\`b")"},
      {"", R"("")"},
  };
  for (const auto& row : exec) {
    SCOPED_TRACE(row.argument);
    EXPECT_EQ(DesktopExecArgument(row.argument), row.written);
  }
  // A leading blank becomes \s, since readers drop plain blanks at the start of a value.
  EXPECT_EQ(DesktopEntryString(" lead\tand\nlines\\"), R"(\slead\tand\nlines\\)");
  // Bytes are taken as Windows code page 1252: 0xE9 is é, 0x80 the euro sign, and 0x81, which has
  // no character there, turns into a question mark.
  EXPECT_EQ(AnsiToUtf8("Caf\xE9 \x80 \x81"), "Caf\xC3\xA9 \xE2\x82\xAC ?");
}

class ProgmanMenuTest : public ProgmanServerTest {
 protected:
  // Both homes lie in the scratch folder, so the tests leave the menu of the user running them
  // alone.
  ProgramManagerOptions MenuOptions() const {
    ProgramManagerOptions options = Options();
    options.freedesktopMenu = true;
    options.launcher = "wine";
    options.dataHome = (drives_.Root() / "data").string();
    options.configHome = (drives_.Root() / "config").string();
    return options;
  }
  // A file that cannot be opened reads as an empty string, so a missing entry shows up as a failed
  // comparison.
  std::string Read(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path Data(const std::string& name) const { return drives_.Root() / "data" / name; }
  fs::path Menu() const {
    return drives_.Root() / "config/menus/applications-merged/tinstall-title.menu";
  }
};

TEST_F(ProgmanMenuTest, ExportsEachGroupAsAMenuFolder) {
  const std::string viewer = drives_.Host("C:\\TITLES\\VIEWER.EXE").string();
  const std::string titles = drives_.Host("C:\\TITLES").string();
  // The expected Exec lines below contain this path unquoted. On a scratch folder with a blank in
  // its name they would be wrong, so the test stops here with a clear message.
  ASSERT_EQ(DesktopExecArgument(viewer), viewer) << "the scratch folder needs no quoting";
  drives_.WriteFile("C:\\TITLES\\R.ICO", "icon");
  // An entry that no export of ours listed is never removed.
  fs::create_directories(Data("applications"));
  std::ofstream(Data("applications/tinstall-title-mine.desktop")) << "x";

  ProgramManagerServer server(MenuOptions());
  server.Load();
  ASSERT_TRUE(
      server.Execute(kTopic,
                     "[CreateGroup(Reference Titles,TITLE.GRP)]"
                     R"([AddItem(C:\TITLES\VIEWER.EXE /D=C:\TITLES\DB,Viewer,,0,,,C:\TITLES,,0)])"
                     "[AddItem(C:\\TITLES\\VIEWER.EXE,100% Caf\xE9,C:\\TITLES\\R.ICO)]"));

  EXPECT_EQ(Read(Data("desktop-directories/tinstall-title.directory")),
            "[Desktop Entry]\nType=Directory\nVersion=1.0\nName=Reference Titles\n");
  // The program and working directory are turned into host paths, while the argument keeps its DOS
  // form and is quoted for its backslashes.
  EXPECT_EQ(Read(Data("applications/tinstall-title-viewer.desktop")),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Viewer\n"
            "Exec=wine " +
                viewer + R"( "/D=C:\\\\TITLES\\\\DB")" + "\nPath=" + titles +
                "\nIcon=tinstall\nTerminal=false\n");
  // This item has no working directory, hence no Path line. The percent sign in Name stays single
  // because doubling belongs to Exec, and the file name keeps just the letters and digits, joined
  // by hyphens.
  EXPECT_EQ(Read(Data("applications/tinstall-title-100-caf.desktop")),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=100% Caf\xC3\xA9\n"
            "Exec=wine " +
                viewer + "\nIcon=" + drives_.Host("C:\\TITLES\\R.ICO").string() +
                "\nTerminal=false\n");
  const std::string menu = Read(Menu());
  EXPECT_NE(menu.find("<Name>Applications</Name>"), std::string::npos);
  EXPECT_NE(menu.find("<Directory>tinstall-title.directory</Directory>"), std::string::npos);
  // The two names must stand next to each other in item order, so the menu shows them as the group
  // does.
  EXPECT_NE(menu.find("<Filename>tinstall-title-viewer.desktop</Filename>\n"
                      "      <Filename>tinstall-title-100-caf.desktop</Filename>"),
            std::string::npos);

  // A shell started with the menu switched on shows the groups made before.
  fs::remove(Menu());
  fs::remove(Data("applications/tinstall-title-viewer.desktop"));
  // A temporary that loads and is gone by the end of the statement: Load alone has to restore the
  // missing files, with no command sent.
  ProgramManagerServer(MenuOptions()).Load();
  EXPECT_TRUE(fs::exists(Data("applications/tinstall-title-viewer.desktop")));
  EXPECT_TRUE(fs::exists(Menu()));

  // A later run renames an item: the old entry goes, the new one comes.
  ProgramManagerServer later(MenuOptions());
  later.Load();
  // Opening the known group first makes it active; ReplaceItem and AddItem then act as the rename.
  ASSERT_TRUE(later.Execute(kTopic,
                            "[CreateGroup(Reference Titles,TITLE.GRP)][ReplaceItem(Viewer)]"
                            R"([AddItem(C:\TITLES\VIEWER.EXE,Viewer 2)])"));
  EXPECT_FALSE(fs::exists(Data("applications/tinstall-title-viewer.desktop")));
  EXPECT_TRUE(fs::exists(Data("applications/tinstall-title-viewer-2.desktop")));

  ASSERT_TRUE(later.Execute(kTopic, "[DeleteGroup(Reference Titles)]"));
  EXPECT_FALSE(fs::exists(Menu()));
  EXPECT_FALSE(fs::exists(Data("desktop-directories/tinstall-title.directory")));
  EXPECT_FALSE(fs::exists(Data("applications/tinstall-title-viewer-2.desktop")));
  EXPECT_FALSE(fs::exists(Data("applications/tinstall-title-100-caf.desktop")));
  EXPECT_TRUE(fs::exists(Data("applications/tinstall-title-mine.desktop")));
}

// In a Wine prefix each entry starts its item through tinstall --run, which brings the prefix
// and the media; the file names tell installations on other drive maps apart.
TEST_F(ProgmanMenuTest, EntriesOfAPrefixStartThroughTinstallRunWithNamesOfTheirOwn) {
  ProgramManagerOptions options = MenuOptions();
  // These words begin each Exec line in place of the launcher; the group and item names are added
  // after them.
  options.runCommand = {"/usr/bin/tinstall", "--wine-prefix", "/home/me/my prefix"};
  options.installation = "/home/me/my prefix";
  ProgramManagerServer server(options);
  server.Load();
  ASSERT_TRUE(server.Execute(
      kTopic,
      "[CreateGroup(Reference Titles,TITLE.GRP)]"
      R"([AddItem(C:\TITLES\VIEWER.EXE /D=C:\TITLES\DB,Viewer,,0,,,C:\TITLES,,0)])"));
  const std::string id = "title_" + InstallationTag("/home/me/my prefix");
  // Six characters of title_ and an eight-character tag derived from the installation path.
  EXPECT_EQ(id.size(), 6u + 8u);
  const std::string entry = Read(Data("applications/tinstall-" + id + "-viewer.desktop"));
  // The item is started by group and item name, so its DOS command line does not appear. Each word
  // is quoted on its own: the prefix and the group name contain blanks, Viewer does not.
  EXPECT_NE(entry.find("\nExec=/usr/bin/tinstall --wine-prefix \"/home/me/my prefix\" --run "
                       "\"Reference Titles\" Viewer\n"),
            std::string::npos)
      << entry;
  // No icon of its own: the project's.
  EXPECT_NE(entry.find("\nIcon=tinstall\n"), std::string::npos) << entry;
  // Menu() is the name without a tag; with an installation set, the menu file must not use it.
  EXPECT_FALSE(fs::exists(Menu()));

  // The same group of another installation: other files; removing it leaves these.
  options.installation = "/home/me/other";
  // Runs on the same drive and data folder as the first server, so the tag is what keeps the two
  // sets of entries apart.
  ProgramManagerServer other(options);
  other.Load();
  ASSERT_TRUE(other.Execute(kTopic,
                            "[CreateGroup(Reference Titles,TITLE.GRP)]"
                            R"([AddItem(C:\TITLES\VIEWER.EXE,Viewer)])"));
  ASSERT_TRUE(other.Execute(kTopic, "[DeleteGroup(Reference Titles)]"));
  EXPECT_TRUE(fs::exists(Data("applications/tinstall-" + id + "-viewer.desktop")));
  EXPECT_NE(InstallationTag("/home/me/other"), InstallationTag("/home/me/my prefix"));
}

}  // namespace
}  // namespace desktop
