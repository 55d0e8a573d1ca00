// The driver in process, over the host files with a temporary archive that fills up.
#include <gtest/gtest.h>

#include "archive_facts.h"
#include "archiver/driver.h"
#include "codec/encoder.h"
#include "e2e_support.h"
#include "fakes.h"

namespace lh::test {
namespace {

namespace fs = std::filesystem;

// Takes `room` bytes, then fails every write, as a full disk does.
class FillingStream : public Stream {
 public:
  // Reads end after `readable` bytes.
  FillingStream(std::unique_ptr<Stream> inner, size_t room, size_t readable = SIZE_MAX)
      : inner_(std::move(inner)), room_(room), readable_(readable) {}
  size_t read(void* buffer, size_t n) override {
    const size_t got = inner_->read(buffer, std::min(n, readable_));
    readable_ -= got;
    return got;
  }
  size_t write(const void* buffer, size_t n) override {
    size_t take = std::min(n, room_);
    room_ -= take;
    size_t put = inner_->write(buffer, take);
    if (put < n) failed_ = true;
    return put;
  }
  bool seek(int64_t offset, Origin origin) override { return inner_->seek(offset, origin); }
  int64_t tell() override { return inner_->tell(); }
  bool failed() const override { return failed_ || inner_->failed(); }
  bool close() override { return inner_->close() && !failed_; }

 private:
  std::unique_ptr<Stream> inner_;
  size_t room_;
  size_t readable_;
  bool failed_ = false;
};

// Only the temporary archive is limited, and each new temporary starts with the full room. Other
// files go through HostFiles unchanged.
class FillingFiles : public archiver::HostFiles {
 public:
  explicit FillingFiles(size_t room) : room_(room) {}
  bool createTemporary(Temporary& temporary) override {
    if (!HostFiles::createTemporary(temporary)) return false;
    temporary.stream = std::make_unique<FillingStream>(std::move(temporary.stream), room_);
    return true;
  }

 private:
  size_t room_;
};

// These runs name their files by absolute paths, stored without the leading '/'.
const std::string kRootDropped = "lhpack: removing leading '/' from member names\n";

// All rounds share one folder, so each depends on the previous one having left the archive
// untouched.
TEST(LhpackDriver, FullDiskLeavesTheOldArchiveAndNoTemporary) {
  ScratchDir dir;
  std::vector<MemberSpec> members;
  for (int i = 0; i < 4; ++i)
    members.push_back(storedMember("M" + std::to_string(i), std::vector<uint8_t>(30000, 'm')));
  dir.write("ARC.LZH", archiveOf(members));
  const std::string original = dir.read("ARC.LZH");
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "some text " + std::to_string(i) + "\n";
  dir.write("NEW.TXT", text);
  const std::string archive = (dir / "ARC.LZH").string();
  const std::string added = (dir / "NEW.TXT").string();
  const std::vector<std::vector<std::string>> commands = {
      {"a", archive, added}, {"d", archive, "OUT", "M1"}, {"r", archive, "OUT", "M0"}};
  // The disk fills in a header, inside packed data, in copied data, or at the end mark
  // (the three members d keeps take 90087 bytes).
  for (size_t room : {size_t{10}, size_t{2000}, size_t{60000}, size_t{90087}}) {
    // For d, a room of 90087 is used up exactly by three members of 30000 bytes plus 87 bytes of
    // headers, so the first byte of the end mark is what fails.
    for (const auto& args : commands) {
      SCOPED_TRACE(testing::Message() << args[0] << " with room " << room);
      FillingFiles files(room);
      FakeConsole console;
      MemoryStream standardOutput;
      Lh5Encoder encoder;
      int status = archiver::runLhpack(args, files, console, standardOutput, encoder);
      if (args[0] == "r") {
        // Replacing M0 needs a file M0, which is not there: nothing changes, no write, and
        // the run says that it did not replace it.
        EXPECT_EQ(status, 1);
        continue;
      }
      EXPECT_EQ(status, 1);
      EXPECT_TRUE(console.errText.ends_with("\nCan't write\n")) << console.errText;
      // Compared inside EXPECT_TRUE so that a failure does not print two whole archives.
      EXPECT_TRUE(dir.read("ARC.LZH") == original);
      // The exact listing also shows that no temporary file was left behind.
      EXPECT_EQ(dir.entries(), (std::vector<std::string>{"ARC.LZH", "NEW.TXT"}));
    }
  }
}

TEST(LhpackDriver, AStoredMemberOnAFullDiskEnds) {
  // Incompressible, so the member is stored: its copy stops at the first failed write.
  ScratchDir dir;
  std::string noise;
  uint32_t x = 3;
  for (int i = 0; i < 3000000; ++i) noise += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  dir.write("NOISE", noise);
  {
    FillingFiles files(100000);
    FakeConsole console;
    MemoryStream standardOutput;
    Lh5Encoder encoder;
    const std::vector<std::string> args = {"a", (dir / "ARC.LZH").string(),
                                           (dir / "NOISE").string()};
    EXPECT_EQ(archiver::runLhpack(args, files, console, standardOutput, encoder), 1);
    EXPECT_TRUE(console.errText.ends_with("\nCan't write\n")) << console.errText;
  }
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"NOISE"});  // the lock file gone too
}

TEST(LhpackDriver, StreamsAreBounded) {
  ScratchDir dir;
  fs::create_symlink("/dev/zero", dir / "ZERO");
  fs::create_symlink("/dev/null", dir / "NULL");
  dir.write("X", "x");
  archiver::HostFiles files;
  files.takeStreams(1 << 20);
  FakeConsole console;
  MemoryStream standardOutput;
  Lh5Encoder encoder;
  const std::string zero = (dir / "ZERO").string();
  const std::vector<std::string> args = {"a", (dir / "ARC.LZH").string(), (dir / "X").string(),
                                         zero, (dir / "NULL").string()};
  EXPECT_EQ(archiver::runLhpack(args, files, console, standardOutput, encoder), 1);
  EXPECT_EQ(console.errText,
            kRootDropped + "Can't add " + zero + ": files of 4 GiB or more cannot be stored\n");
  const std::vector<MemberFacts> members = membersOf(dir.read("ARC.LZH"));
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[1].unpacked, 0u);  // an empty stream is an empty member
}

// Gives only the first half of the file named CHANGING, as if it were cut while read.
class ShrinkingFiles : public archiver::HostFiles {
 public:
  void openInput(const std::string& path, bool confined, Input& input,
                 InputRefusal& refusal) override {
    HostFiles::openInput(path, confined, input, refusal);
    if (input.stream && path.ends_with("CHANGING"))
      input.stream = std::make_unique<FillingStream>(std::move(input.stream), 0, input.size / 2);
  }
};

TEST(LhpackDriver, AFileThatChangesWhileReadKeepsTheOldMember) {
  ScratchDir dir;
  std::string text;
  // Over 1 MiB: written into the temporary archive as it is compressed, and cut off again.
  for (int i = 0; i < 150000; ++i) text += "line " + std::to_string(i) + "\n";
  for (const char* command : {"a", "r"}) {
    SCOPED_TRACE(command);
    dir.write("ARC.LZH", archiveOf({storedMember("CHANGING", bytesOf("old one")),
                                    storedMember("OTHER", bytesOf("old other"))}));
    dir.write("CHANGING", text);
    dir.write("OTHER", "other");
    ShrinkingFiles files;
    FakeConsole console;
    MemoryStream standardOutput;
    Lh5Encoder encoder;
    std::vector<std::string> args = {command, "ARC.LZH"};
    if (command == std::string("a")) args = {"a", "ARC.LZH", "CHANGING", "OTHER"};
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const int status = archiver::runLhpack(args, files, console, standardOutput, encoder);
    fs::current_path(before);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(console.errText, "Can't read CHANGING: it changed while it was read\n");
    std::vector<MemberFacts> members = membersOf(dir.read("ARC.LZH"));
    std::vector<std::string> names;
    for (const MemberFacts& m : members) names.push_back(m.name);
    // a puts what it added first; r keeps the order.
    const std::vector<std::string> added = {"OTHER", "CHANGING"};
    const std::vector<std::string> kept = {"CHANGING", "OTHER"};
    EXPECT_EQ(names, command == std::string("a") ? added : kept);
    size_t length = 1;  // the end mark, and nothing after it
    for (const MemberFacts& m : members) {
      EXPECT_EQ(m.unpacked, m.name == "CHANGING" ? 7u : 5u) << m.name;
      length += 2 + m.name.size() + 25 + m.packed;
    }
    EXPECT_EQ(dir.read("ARC.LZH").size(), length);
    Outcome printed = dir.run({"p", "ARC.LZH"});
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(printed.out, command == std::string("a") ? "otherold one" : "old oneother");
  }
}

// Swaps the folder "sub" of the output path for a link to a folder outside once the file
// in it has been created, as another process could while the member is written.
class SwappingFiles : public archiver::HostFiles {
 public:
  explicit SwappingFiles(fs::path out) : out_(std::move(out)) {}
  std::unique_ptr<Stream> createOutput(const std::string& directory, const std::string& name,
                                       Refusal& refusal) override {
    std::unique_ptr<Stream> stream = HostFiles::createOutput(directory, name, refusal);
    fs::rename(out_ / "sub", out_ / "sub.real");
    fs::create_directory_symlink("../outside", out_ / "sub");
    return stream;
  }

 private:
  fs::path out_;
};

TEST(LhpackDriver, TheStampGoesToTheFileWrittenNotToTheName) {
  ScratchDir dir;
  fs::create_directories(dir / "out/sub");
  fs::create_directories(dir / "outside");
  dir.write("outside/A.TXT", "theirs");
  const auto theirs = fs::last_write_time(dir / "outside/A.TXT");
  MemberSpec member = storedMember("sub/A.TXT", bytesOf("mine"));
  member.date = 0x1EC1;  // 1995-06-01
  dir.write("ARC.LZH", archiveOf({member}));
  {
    SwappingFiles files(dir / "out");
    FakeConsole console;
    MemoryStream standardOutput;
    Lh5Encoder encoder;
    const std::vector<std::string> args = {"x", (dir / "ARC.LZH").string(), (dir / "out").string()};
    EXPECT_EQ(archiver::runLhpack(args, files, console, standardOutput, encoder), 0)
        << console.errText;
  }
  EXPECT_EQ(dir.read("outside/A.TXT"), "theirs");
  EXPECT_TRUE(fs::last_write_time(dir / "outside/A.TXT") == theirs);
  EXPECT_EQ(dir.read("out/sub.real/A.TXT"), "mine");
  EXPECT_TRUE(fs::last_write_time(dir / "out/sub.real/A.TXT") < theirs);
}

// Both streams as one terminal shows them, and the error stream alone.
class TerminalConsole : public FakeConsole {
 public:
  std::string screen;
  // Output is appended here in the order it arrives from both streams, which is what lets carriage
  // returns in the error text act on lines from standard output.
  void out(std::string_view text) override {
    screen += text;
    FakeConsole::out(text);
  }
  void err(std::string_view text) override {
    screen += text;
    FakeConsole::err(text);
  }
};

TEST(LhpackDriver, ThePercentageLeavesTheArchiveAndTheLinesAsTheyAre) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; text.size() < 1500000; ++i)
    text += "entry " + std::to_string(i * 7919 % 100003) + "\n";
  std::string noise;
  uint32_t x = 99;
  for (int i = 0; i < 600000; ++i) noise += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  dir.write("TEXT", text);
  dir.write("NOISE", noise);  // stored after a try: its percentage runs twice
  dir.write("SMALL", "small");
  using Style = archiver::ProgressSettings::Style;
  struct Run {
    std::string archive;
    std::string screen;
    std::string errors;
  };
  auto run = [&](unsigned threads, Style style) {
    ParallelSettings parallel;
    parallel.threads = threads;
    parallel.chunk = parallel.warmUp = 64 * 1024;
    Lh5Encoder encoder;
    encoder.setParallel(parallel);
    archiver::HostFiles files;
    TerminalConsole console;
    MemoryStream standardOutput;
    archiver::ProgressSettings progress;
    progress.style = style;
    progress.from = 256 * 1024;
    fs::remove(dir / "ARC.LZH");
    const std::vector<std::string> args = {"a", (dir / "ARC.LZH").string(),
                                           (dir / "SMALL").string(), (dir / "TEXT").string(),
                                           (dir / "NOISE").string()};
    EXPECT_EQ(archiver::runLhpack(args, files, console, standardOutput, encoder, progress), 0);
    return Run{dir.read("ARC.LZH"), console.screen, console.errText};
  };
  const Run plain = run(1, Style::none);
  EXPECT_EQ(plain.errors, kRootDropped);
  for (unsigned threads : {1u, 4u}) {
    for (Style style : {Style::besideLine, Style::ownLine}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, style " << static_cast<int>(style));
      const Run shown = run(threads, style);
      EXPECT_TRUE(shown.archive == plain.archive);
      // Percentages that only go up, but for the stored member's second pass.
      std::vector<unsigned> percents;
      for (size_t at = 0; (at = shown.errors.find("% done", at)) != std::string::npos; ++at)
        percents.push_back(static_cast<unsigned>(std::stoul(shown.errors.substr(at - 3, 3))));
      EXPECT_GT(percents.size(), 20u);
      size_t falls = 0;
      for (size_t i = 1; i < percents.size(); ++i) falls += percents[i] < percents[i - 1];
      EXPECT_LE(falls, 2u);
      EXPECT_EQ(shown.errors.find("SMALL"), std::string::npos);
      if (style == Style::besideLine) {
        EXPECT_EQ(rendered(shown.screen), plain.screen);
      } else {
        EXPECT_EQ(rendered(shown.errors), kRootDropped);
        EXPECT_NE(shown.errors.find("\rAdding " + (dir / "TEXT").string().substr(1) + "  "),
                  std::string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace lh::test
