// Shell services: starting programs, help requests, fonts, DDE, command splitting, and the
// transcript and diagnostic files.
#include "setup/host/win16/shell.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "setup/host/log.h"
#include "setup/host/session/settings.h"
#include "tests/support/scratch_drives.h"

namespace fs = std::filesystem;

namespace {

using support::PlainSettings;

// A last line without a newline still counts, and a file that does not exist gives an empty list,
// so a caller that compares the result fails without a crash.
std::vector<std::string> Lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Our standard error into a file while it lives (a started program's relay keeps it).
class StandardErrorToFile {
 public:
  // Keeps a copy of the old descriptor and flushes before the switch, so text still held by stdio
  // goes to its old target. The switch is made on descriptor 2 itself, so processes started
  // meanwhile inherit it.
  explicit StandardErrorToFile(const fs::path& file) : saved_(::dup(2)) {
    std::fflush(stderr);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  // Only our own descriptor 2 goes back. Whoever took a copy in the meantime goes on writing to
  // the file.
  ~StandardErrorToFile() {
    ::dup2(saved_, 2);
    ::close(saved_);
  }

 private:
  int saved_;
};

// Waits for a file that a started program writes last.
std::vector<std::string> WaitForLines(const fs::path& path) {
  // Waits at most ten seconds, 500 rounds of 20 ms. Only existence is checked, so the writer must
  // finish the content before the file appears under this name. After a timeout the result is
  // empty.
  for (int i = 0; i < 500 && !fs::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return Lines(path);
}

class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = drives_.AddDrive('C');
    drives_.WriteFile("C:\\APP\\BOOK.EXE", "MZ");
    drives_.WriteFile("C:\\APP\\BOOK.HLP", "?_");
    transcript_ = drives_.Root() / "transcript.txt";
    out_ = drives_.Root() / "started.txt";
    // Records where it ran, its arguments and the prefix it was given, then appears whole.
    script_ = drives_.Root() / "record.sh";
    // The rename at the end makes the file appear complete, as WaitForLines needs. One printf for
    // each argument gives each a line of its own, so wrongly split or joined words show up.
    std::ofstream(script_) << "pwd > \"$OUT.tmp\"\n"
                              "printf 'prefix=%s\\n' \"$WINEPREFIX\" >> \"$OUT.tmp\"\n"
                              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$OUT.tmp\"; done\n"
                              "mv \"$OUT.tmp\" \"$OUT\"\n";
    ::setenv("OUT", out_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("OUT");
    // An empty name closes the transcript, which lies in the scratch folder, before the plain
    // settings go back in.
    platform::OpenTranscript("");
    session::ApplySettings(PlainSettings());
  }

  // Starts from new settings on each call and carries over only the current drive map. Without
  // that, applying them would lose the C: that SetUp added.
  void Apply(const std::string& launcher, const std::string& viewer, bool unattended = false,
             const std::string& prefix = "") {
    session::Settings s;
    s.drives = dos::GetDriveMap();
    s.launcher = launcher;
    s.helpViewer = viewer;
    s.unattended = unattended;
    s.winePrefix = prefix;
    s.transcriptFile = transcript_.string();
    s.diagnosticsFile = (drives_.Root() / "diag.log").string();
    s.builtinProgramManager = false;
    session::ApplySettings(s);
  }

  support::ScratchDrives drives_;
  fs::path c_, transcript_, out_, script_;
};

TEST_F(Shell, WithoutALauncherTheStartIsRecorded) {
  Apply("", "");
  ASSERT_TRUE(dos::SetCurrentDirectory("C:\\APP"));
  // WinExec reports success with a value above 31. Smaller ones are errors, 2 being "file not
  // found".
  EXPECT_GT(win::WinExec("C:\\APP\\BOOK.EXE", win::SW_SHOW), 31u);
  EXPECT_EQ(win::WinExec("C:\\APP\\NONE.EXE", win::SW_SHOW), 2u);
  // The file exists, but a path with forward slashes is not found. Neither failed call leaves a
  // line in the transcript, as the next check shows.
  EXPECT_EQ(win::WinExec("C:/APP/BOOK.EXE", win::SW_SHOW), 2u);
  EXPECT_EQ(Lines(transcript_),
            (std::vector<std::string>{"WinExec: C:\\APP\\BOOK.EXE in C:\\APP"}));
  EXPECT_FALSE(fs::exists(out_));
}

TEST_F(Shell, TheLauncherGetsTheHostPathAndLiteralArguments) {
  Apply("/bin/sh '" + script_.string() + "'", "", false, "/the/prefix");
  ASSERT_TRUE(dos::SetCurrentDirectory("C:\\APP"));
  // The program is given in small letters and must still be found as BOOK.EXE on the host. What
  // follows would make a shell run commands; here /bin/sh only runs the recording script, and the
  // words must reach it as plain arguments.
  EXPECT_GT(win::WinExec("C:\\app\\book.exe D:\\DATA ; $(touch pwned) `id`", win::SW_SHOW), 31u);
  // In order: the working folder, which is the host side of the current DOS directory, the prefix
  // passed in WINEPREFIX, the program's host path and its arguments. D:\DATA is an argument and
  // stays a DOS path.
  EXPECT_EQ(WaitForLines(out_),
            (std::vector<std::string>{(c_ / "APP").string(), "prefix=/the/prefix",
                                      (c_ / "APP" / "BOOK.EXE").string(), "D:\\DATA", ";",
                                      "$(touch", "pwned)", "`id`"}));
  // The script ran in this folder, so an expanded $(touch pwned) would have left its file here.
  EXPECT_FALSE(fs::exists(c_ / "APP" / "pwned"));
  EXPECT_EQ(Lines(transcript_),
            (std::vector<std::string>{
                "WinExec: C:\\app\\book.exe D:\\DATA ; $(touch pwned) `id` in C:\\APP",
                "WinExec result: started"}));
}

// A start that fails is never silent: the transcript, the answer and the reason say so, and
// a program that keeps running is not waited for.
TEST_F(Shell, AFailedStartIsRecordedWithTheLaunchersReason) {
  const fs::path failing = drives_.Root() / "failing.sh";
  std::ofstream(failing) << "echo 'wine: Bad EXE format for Z:\\x' >&2\nexit 3\n";
  // Megabytes of noise before the reason: the reason is still the last line.
  const fs::path noisy = drives_.Root() / "noisy.sh";
  // Three million bytes are far more than a pipe holds, so the launcher would hang if its output
  // were not drained while it runs. The leading newline ends the row of x and puts the reason on a
  // line of its own.
  std::ofstream(noisy) << "head -c 3000000 /dev/zero | tr '\\0' 'x' >&2\n"
                          "printf '\\nerr:module: cannot load\\n' >&2\nexit 4\n";
  const fs::path slow = drives_.Root() / "slow.sh";
  // Sleeps longer than the four seconds allowed below, so a WinExec that waited for the end would
  // fail the test.
  std::ofstream(slow) << "sleep 5\n";
  const struct {
    std::string launcher;
    unsigned result;
    std::string line;
  } cases[] = {
      {"/no/such/launcher", 0u,
       "WinExec result: the launcher /no/such/launcher cannot be started: No such file or "
       "directory"},
      {"/bin/sh '" + failing.string() + "'", 0u,
       "WinExec result: ended at once with exit status 3: wine: Bad EXE format for Z:\\x"},
      {"/bin/sh '" + noisy.string() + "'", 0u,
       "WinExec result: ended at once with exit status 4: err:module: cannot load"},
      {"/bin/sh '" + slow.string() + "'", 33u, "WinExec result: started"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.launcher);
    Apply(c.launcher, "");
    ASSERT_TRUE(dos::SetCurrentDirectory("C:\\APP"));
    const auto start = std::chrono::steady_clock::now();
    {
      StandardErrorToFile capture(drives_.Root() / "stderr.txt");
      EXPECT_EQ(win::WinExec("C:\\APP\\BOOK.EXE", win::SW_SHOW), c.result);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(Lines(transcript_),
              (std::vector<std::string>{"WinExec: C:\\APP\\BOOK.EXE in C:\\APP", c.line}));
    // The reason is the transcript's second line without its "WinExec result: " prefix. After a
    // start that worked it must be empty, even though the rows before it left a reason behind.
    EXPECT_EQ(win::LastStartProblem(),
              c.result > 31 ? "" : c.line.substr(std::string("WinExec result: ").size()));
    // Each row expects a transcript of exactly two lines, so those of this row must be gone before
    // the next.
    fs::remove(transcript_);
  }
}

// A program that keeps running and talking: what it says, in the watched second and after,
// reaches our standard error whole, and none of it is kept in the installer.
TEST_F(Shell, AStartedProgramsStandardErrorGoesOnToOurs) {
  const fs::path talker = drives_.Root() / "talker.sh";
  // "early" and the row of y fall in the first second, "late" comes after it. The file in $OUT is
  // touched last and tells the test that the script has said everything.
  std::ofstream(talker) << "echo early >&2\n"
                           "head -c 200000 /dev/zero | tr '\\0' 'y' >&2\n"
                           "sleep 1.5\n"
                           "printf '\\nlate\\n' >&2\n"
                           "touch \"$OUT\"\n";
  const fs::path seen = drives_.Root() / "stderr.txt";
  Apply("/bin/sh '" + talker.string() + "'", "");
  ASSERT_TRUE(dos::SetCurrentDirectory("C:\\APP"));
  {
    // Our descriptor 2 is restored when this block ends. Anything the program says later can reach
    // the file only through a copy taken while the capture was in place.
    StandardErrorToFile capture(seen);
    EXPECT_EQ(win::WinExec("C:\\APP\\BOOK.EXE", win::SW_SHOW), 33u);
  }
  WaitForLines(out_);
  std::string text;
  // The script being done does not mean that its last words have been passed on, so this allows up
  // to five seconds more and reads the file again from the start each time.
  for (int i = 0; i < 250 && text.find("late\n") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(seen);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // A plain comparison, so that a failure prints the size and the last 20 bytes and not 200,000
  // characters. The min keeps the subtraction from wrapping when the text is shorter than 20.
  EXPECT_TRUE(text == "early\n" + std::string(200000, 'y') + "\nlate\n")
      << text.size() << " bytes, ending "
      << text.substr(text.size() - std::min<size_t>(20, text.size()));
}

TEST_F(Shell, HelpRequests) {
  Apply("", "");
  EXPECT_TRUE(win::WinHelp(nullptr, "C:\\APP\\BOOK.HLP", win::HELP_CONTEXT, 1234));
  Apply("", "/bin/sh '" + script_.string() + "'", true);  // unattended: never a viewer
  EXPECT_TRUE(win::WinHelp(nullptr, "C:\\APP\\BOOK.HLP", win::HELP_CONTEXT, 7));
  // Only the unattended request is in the transcript now; context 1234, asked for before the
  // second Apply, is not.
  EXPECT_EQ(Lines(transcript_), (std::vector<std::string>{"WinHelp: C:\\APP\\BOOK.HLP context 7"}));
  EXPECT_FALSE(fs::exists(out_));

  Apply("", "/bin/sh '" + script_.string() + "'");
  EXPECT_TRUE(win::WinHelp(nullptr, "C:\\APP\\BOOK.HLP", win::HELP_CONTEXT, 42));
  const auto lines = WaitForLines(out_);
  // The script's four lines: working folder, prefix, the host path of the help file and the
  // context number as text.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], (c_ / "APP" / "BOOK.HLP").string());
  EXPECT_EQ(lines[3], "42");
  EXPECT_FALSE(win::WinHelp(nullptr, "C:/APP/BOOK.HLP", win::HELP_CONTEXT, 42));
}

// Answers whatever family is asked for with the same three faces, stops when the callback returns
// 0 and notes the families asked for.
class FixedCatalogue : public win::FontCatalogue {
 public:
  void EnumFaces(const std::string& family,
                 const std::function<int(const win::FontFace&)>& callback) override {
    asked.push_back(family);
    for (const char* name : {"Times New Roman", "Times New Roman Bold", "Times New Roman Italic"})
      if (callback({name, family, win::TRUETYPE_FONTTYPE}) == 0) return;
  }
  std::vector<std::string> asked;
};

TEST(ShellFonts, EnumerationStopsWhenTheCallbackSaysSo) {
  auto owned = std::make_unique<FixedCatalogue>();
  // Ownership moves to the library on the next line. This plain pointer is valid only until the
  // catalogue is replaced, so it is read before SetFontCatalogue(nullptr).
  FixedCatalogue* catalogue = owned.get();
  win::SetFontCatalogue(std::move(owned));
  std::vector<std::string> seen;
  // The first face makes the list one long and returns 1, the second makes it two and returns 0.
  // The third is never offered, and that last 0 is the result.
  EXPECT_EQ(win::EnumFontFamilies(nullptr, "Times New Roman",
                                  [&](const win::FontFace& face) {
                                    seen.push_back(face.fullName);
                                    return seen.size() < 2 ? 1 : 0;
                                  }),
            0);
  EXPECT_EQ(seen, (std::vector<std::string>{"Times New Roman", "Times New Roman Bold"}));
  EXPECT_EQ(catalogue->asked, (std::vector<std::string>{"Times New Roman"}));

  // The host's catalogue answers too; whatever it holds, each face has a name.
  win::SetFontCatalogue(nullptr);
  int faces = 0;
  win::EnumFontFamilies(nullptr, "DejaVu Sans", [&](const win::FontFace& face) {
    EXPECT_FALSE(face.fullName.empty());
    ++faces;
    return 1;
  });
  // The callback would return 0, so a result of 1 shows that it was never called.
  EXPECT_EQ(win::EnumFontFamilies(nullptr, "No Such Family Anywhere",
                                  [](const win::FontFace&) { return 0; }),
            1);
}

// Notes each command with its topic. A request for "fail" is refused, although the reply has been
// filled in by then.
class RecordingServer : public win::dde::Server {
 public:
  bool Execute(const std::string& topic, const std::string& command) override {
    calls.push_back(topic + "|" + command);
    return true;
  }
  bool Request(const std::string& topic, const std::string& item, std::string& reply) override {
    reply = topic + ":" + item;
    return item != "fail";
  }
  std::vector<std::string> calls;
};

TEST(ShellDde, ConversationsReachTheRegisteredServer) {
  EXPECT_EQ(win::dde::Connect("TESTSERVICE", "TOPIC"), nullptr);
  auto server = std::make_shared<RecordingServer>();
  win::dde::RegisterServer("TestService", server);
  // The service was registered as "TestService", so names are matched without regard to case. The
  // topic is fixed here and passed on with each call, which is why the request below names only
  // its item.
  auto conversation = win::dde::Connect("TESTSERVICE", "Topic");
  ASSERT_NE(conversation, nullptr);
  EXPECT_TRUE(conversation->Execute("[CreateGroup(X)]", 1000));
  std::string reply;
  EXPECT_TRUE(conversation->Request("Groups", reply, 1000));
  EXPECT_EQ(reply, "Topic:Groups");
  EXPECT_FALSE(conversation->Request("fail", reply, 1000));
  EXPECT_EQ(server->calls, (std::vector<std::string>{"Topic|[CreateGroup(X)]"}));

  win::dde::UnregisterServer("testservice");
  EXPECT_EQ(win::dde::Connect("TESTSERVICE", "Topic"), nullptr);
  // A conversation begun before keeps its server.
  EXPECT_TRUE(conversation->Execute("[Reload()]", 1000));
}

TEST(ShellSplit, CommandsSplitWithoutAShell) {
  using V = std::vector<std::string>;
  // Quotes join the text next to them, so x''y is xy, but "" on its own is an empty word. A
  // backslash escapes outside quotes and before a double quote inside them, and is kept between
  // single quotes. Characters such as ; | and $ have no meaning here.
  const struct {
    const char* command;
    V words;
  } cases[] = {
      {"wine", V{"wine"}},
      {"  wine   --x  ", V{"wine", "--x"}},
      {"a 'b c' \"d e\"", V{"a", "b c", "d e"}},
      {"a\\ b", V{"a b"}},
      {"\"q\\\"uote\" 'back\\slash'", V{"q\"uote", "back\\slash"}},
      {"x''y \"\"", V{"xy", ""}},
      {"a;b|c $(d)", V{"a;b|c", "$(d)"}},
      {"", V{}},
  };
  for (const auto& c : cases) EXPECT_EQ(session::SplitCommand(c.command), c.words) << c.command;
}

TEST(ShellLog, LinesReachTheFileAtOnceAndDiagnosticsOnlyWhenThereAreAny) {
  support::ScratchDrives drives;
  const fs::path transcript = drives.Root() / "t.txt";
  ASSERT_TRUE(platform::OpenTranscript(transcript.string()));
  EXPECT_TRUE(platform::TranscriptOpen());
  platform::TranscriptLine("first");
  // Read while the transcript is still open, so the line must have been written out already and
  // not be waiting in a buffer.
  EXPECT_EQ(Lines(transcript), (std::vector<std::string>{"first"}));
  platform::TranscriptLine("second");
  EXPECT_EQ(Lines(transcript), (std::vector<std::string>{"first", "second"}));
  // An empty name closes the transcript and counts as success, and the line written next goes
  // nowhere. A failed open returns false and leaves none open.
  ASSERT_TRUE(platform::OpenTranscript(""));
  EXPECT_FALSE(platform::TranscriptOpen());
  platform::TranscriptLine("dropped");
  EXPECT_FALSE(platform::OpenTranscript((drives.Root() / "no" / "dir.txt").string()));
  EXPECT_FALSE(platform::TranscriptOpen());

  const fs::path diag = drives.Root() / "state" / "tinstall" / "diagnostics.log";
  // Succeeds although state/tinstall does not exist and leaves no file. The first text creates
  // both, and text is written as given: "partial" gets no newline.
  ASSERT_TRUE(platform::OpenDiagnostics(diag.string()));
  EXPECT_FALSE(fs::exists(diag));
  platform::DiagnosticText("CRC error\n");
  platform::DiagnosticText("partial");
  EXPECT_EQ(Lines(diag), (std::vector<std::string>{"CRC error", "partial"}));
  // Closes the file, so that diagnostics from later tests do not go to this scratch folder.
  platform::OpenDiagnostics("");
}

}  // namespace
