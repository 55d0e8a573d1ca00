// x and p on many threads against one: the same files, stamps, lines and exit status, for
// archives whose members are damaged, refused, prompted for or written over.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "archive_facts.h"
#include "archiver/driver.h"
#include "archiver/host.h"
#include "codec/crc16.h"
#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/memory_stream.h"
#include "codec/parallel_encoder.h"
#include "e2e_support.h"
#include "fakes.h"
#include "lh5_writer.h"

namespace lh::test {
namespace {

namespace fs = std::filesystem;

// Everything beneath `root`, links not followed: kind, bytes or target, and stamp. A file
// left unstamped by a fatal error has the time it was written, which no two runs share.
std::map<std::string, std::string> treeOf(const fs::path& root) {
  const time_t recent = time(nullptr) - 3600;
  std::map<std::string, std::string> tree;
  if (!fs::exists(fs::symlink_status(root))) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    if (S_ISLNK(st.st_mode)) {
      tree[name] = "link " + fs::read_symlink(entry.path()).string();
    } else if (S_ISDIR(st.st_mode)) {
      tree[name] = "folder";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      tree[name] =
          (st.st_mtime < recent ? std::to_string(st.st_mtime) : "now") + " " +
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return tree;
}

std::string textOf(const std::string& seed, size_t size) {
  std::string text;
  for (size_t line = 0; text.size() < size; ++line)
    text += seed + " line " + std::to_string(line * 7919 % 1000) + " of the file\n";
  text.resize(size);
  return text;
}

// Where each member's packed data starts in an archive, and its length.
std::vector<std::pair<size_t, size_t>> packedSpans(const std::string& archive) {
  std::vector<std::pair<size_t, size_t>> spans;
  size_t at = 0;
  for (const MemberFacts& m : membersOf(archive)) {
    at += m.name.size() + 27;
    spans.emplace_back(at, m.packed);
    at += m.packed;
  }
  return spans;
}

std::vector<uint8_t> textBytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// lhpack in `dir` on `threads`, its standard input a pipe that `input` is written into.
Outcome runPiped(const ScratchDir& dir, const std::vector<std::string>& args,
                 const std::string& input, const char* threads) {
  dir.write(".input", input);
  std::string command = "cd '" + dir.path().string() +
                        "' && cat .input | LHPACK_THREADS=" + threads + " '" LHPACK_PATH "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  command += " >.stdout 2>.stderr";
  const int raw = std::system(command.c_str());
  Outcome outcome;
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  outcome.out = dir.read(".stdout");
  outcome.err = dir.read(".stderr");
  for (const char* name : {".input", ".stdout", ".stderr"}) fs::remove(dir / name);
  return outcome;
}

// The members' bytes without the end mark, to be put between others.
std::string members(const std::vector<MemberSpec>& specs) {
  const std::vector<uint8_t> bytes = archiveOf(specs);
  return std::string(bytes.begin(), bytes.end() - 1);
}

TEST(LhpackThreads, ExtractionShowsWhatOneThreadShows) {
  ScratchDir dir;
  // Members of every path through extraction: small ones decoded ahead, a stored one, an
  // empty one, one in a folder, and one past what is decoded ahead (1.5 MB).
  fs::create_directories(dir / "SRC/SUB");
  const std::vector<std::pair<std::string, std::string>> files = {
      {"A.TXT", textOf("a", 20000)},
      {"B.TXT", textOf("b", 70000)},
      {"EMPTY.TXT", ""},
      {"SUB/C.TXT", textOf("c", 9000)},
      {"RANDOM.BIN", ""},
      {"D.TXT", textOf("d", 300)},
      {"BIG.TXT", textOf("big", 1500000)},
      {"E.TXT", textOf("e", 8192)},
      {"F.TXT", textOf("f", 8193)},
      {"G.TXT", textOf("g", 40000)},
  };
  std::vector<std::string> names;
  for (const auto& [name, text] : files) {
    std::string bytes = text;
    if (name == "RANDOM.BIN")
      for (uint32_t i = 0, x = 7; i < 5000; ++i, x = x * 1103515245 + 12345)
        bytes += static_cast<char>(x >> 24);
    dir.write("SRC/" + name, bytes);
    const fs::path path = dir / ("SRC/" + name);
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24 * 400));
    names.push_back(name);
  }
  std::vector<std::string> add = {"a", "../PLAIN.LZH"};
  add.insert(add.end(), names.begin(), names.end());
  ASSERT_EQ(dir.runIn("SRC", add, "", "LHPACK_THREADS=1 ").status, 0);
  const std::string plain = dir.read("PLAIN.LZH");
  const auto spans = packedSpans(plain);
  ASSERT_EQ(spans.size(), files.size());
  const std::string body = plain.substr(0, plain.size() - 1);  // without the end mark

  auto damaged = [&](size_t index, size_t at) {
    std::string bytes = plain;
    bytes[spans[index].first + at] = static_cast<char>(bytes[spans[index].first + at] ^ 0x5A);
    return bytes;
  };
  auto headerDamaged = [&](size_t index) {
    std::string bytes = plain;
    bytes[spans[index].first - names[index].size() - 26] ^= 1;  // the header's sum
    return bytes;
  };
  // Matches that reach before the member's first byte copy what the members before it left
  // in the window; its CRC is no help, so it is decoded at its turn.
  std::mt19937 rng(27);
  BitSink sink;
  writeBlock(sink,
             planBlock(rng, {{'x'}, {509, 8189}, {509, 5999}, {509, 2999}, {509, 999}, {'y'}}));
  MemberSpec before;
  before.name = "BEFORE.TXT";
  before.method = "-lh5-";
  before.data = sink.finish();
  before.unpackedSize = 2 + 4 * 256;
  // The same member with the CRC of what a zeroed window gives: it must be whole, or damaged,
  // alike on every thread count.
  MemberSpec zeroed = before;
  {
    MemoryStream packed(zeroed.data);
    MemberTally tally;
    tally.packedSize = static_cast<uint32_t>(zeroed.data.size());
    tally.unpackedSize = zeroed.unpackedSize;
    std::vector<uint8_t> window(kWindowSize + 64, 0);
    Lh5Decoder decoder;
    decoder.start(packed, tally, window.data());
    ASSERT_TRUE(decoder.decodeChunk(zeroed.unpackedSize).ok());
    zeroed.crc = crc16Update(0, window.data(), zeroed.unpackedSize);
  }
  auto withBefore = [&](std::initializer_list<size_t> after, MemberSpec inserted) {
    std::string bytes;
    size_t copy = 0;
    for (size_t index : after) {
      const size_t end = spans[index].first + spans[index].second;
      bytes += plain.substr(copy, end - copy);
      inserted.name = "BEFORE" + std::to_string(index);
      bytes += members({inserted});
      copy = end;
    }
    return bytes + plain.substr(copy);
  };
  MemberSpec unknown = storedMember("UNKNOWN.TXT", textBytes("unknown"));
  unknown.method = "-lh6-";
  // Five bytes of extended header (the last two link to none), then the data.
  MemberSpec extended = storedMember("EXT.TXT", {'e', 'x', 't'});
  extended.data = {'.', '.', '.', 0, 0, 'e', 'x', 't'};
  extended.extendedSize = 5;
  const std::string refused = members({storedMember("../UP.TXT", textBytes("up")),
                                       storedMember("/ROOT.TXT", textBytes("root")),
                                       storedMember("LINK/IN.TXT", textBytes("in")),
                                       storedMember("FILELINK", textBytes("replaces the link"))});
  const std::string twice = members({storedMember("A.TXT", textBytes("the second A")),
                                     storedMember("a.txt", textBytes("lower case"))});
  const std::string folderNotMade =
      members({storedMember("D.TXT/X", textBytes("x")), storedMember("D.TXT/Y", textBytes("y"))});

  struct Row {
    std::string label;
    std::string archive;
    std::vector<std::string> args;  // after "ARC.LZH"
    std::string input;
    std::function<void()> setUp;  // the output folder before the run
    std::string shown;            // what one thread says, so that the row tries its case
  };
  const auto none = [] {};
  const std::vector<Row> rows = {
      {"whole", plain, {"x", "OUT"}, "", none, ""},
      {"over older files",
       plain,
       {"x", "OUT"},
       "",
       [&] {
         fs::create_directories(dir / "OUT/SUB");
         dir.write("OUT/A.TXT", std::string(100000, 'o'));
         dir.write("OUT/SUB/C.TXT", "old");
       },
       ""},
      {"damaged early", damaged(1, 3), {"x", "OUT"}, "", none, "\n"},
      {"damaged late", damaged(1, spans[1].second - 20), {"x", "OUT"}, "", none, "CRC error\n"},
      {"damaged stored", damaged(4, 100), {"x", "OUT"}, "", none, "CRC error\n"},
      {"damaged large", damaged(6, spans[6].second / 2), {"x", "OUT"}, "", none, "\n"},
      {"matches before the start",
       withBefore({0, 3, 5, 8}, before),
       {"x", "OUT"},
       "",
       none,
       "CRC error\n"},
      {"matches before the start, CRC of zeros",
       withBefore({0, 3, 5, 8}, zeroed),
       {"x", "OUT"},
       "",
       none,
       ""},
      {"damaged header", headerDamaged(3), {"x", "OUT"}, "", none, "Header sum error"},
      {"cut short", plain.substr(0, spans[7].first + 100), {"x", "OUT"}, "", none, "\n"},
      {"refused names and links",
       refused + body + twice + '\0',
       {"x", "OUT"},
       "",
       [&] {
         fs::create_directories(dir / "OUT");
         fs::create_directories(dir / "ELSEWHERE");
         dir.write("ELSEWHERE/KEEP", "outside");
         fs::create_directory_symlink("../ELSEWHERE", dir / "OUT/LINK");
         fs::create_symlink("../ELSEWHERE/KEEP", dir / "OUT/FILELINK");
       },
       "Skipping LINK/IN.TXT: the path passes through a symbolic link\n"},
      {"unknown method and extended header",
       body + members({unknown, extended, storedMember("LAST.TXT", textBytes("l"))}) + '\0',
       {"x", "OUT"},
       "",
       none,
       "There's an extended header of size 5.\n"},
      {"folders not made",
       body + folderNotMade + '\0',
       {"x", "OUT"},
       "",
       none,
       "can't create the folder"},
      {"prompts answered",
       plain,
       {"x", "OUT"},
       "RENAMED.TXT\n\nG.TXT\n",
       [&] {
         // Folders where files go: each asks for a new name.
         fs::create_directories(dir / "OUT/B.TXT");
         fs::create_directories(dir / "OUT/E.TXT");
         fs::create_directories(dir / "OUT/F.TXT");
       },
       "Can't open F.TXT\nNew filename: "},
      {"prompts unanswered",
       plain,
       {"x", "OUT"},
       "",
       [&] { fs::create_directories(dir / "OUT/D.TXT"); },
       "Can't open D.TXT\nNew filename: "},
      {"names and a count", plain, {"x", "OUT", "G.TXT", "B.TXT", "SUB/C.TXT"}, "", none, ""},
      {"a pattern", plain, {"x", "OUT", "*.TXT", "NONE"}, "", none, "'NONE' matched no member"},
      {"p", plain, {"p", "OUT"}, "", none, ""},
      {"p damaged", damaged(1, spans[1].second / 2), {"p", "OUT"}, "", none, "\n"},
      {"p names", twice + body + '\0', {"p", "OUT", "A.TXT", "D.TXT"}, "", none, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    dir.write("ARC.LZH", row.archive);
    Outcome outcomes[2];
    std::map<std::string, std::string> trees[2];
    const char* threads[2] = {"1", "6"};
    for (int k = 0; k < 2; ++k) {
      fs::remove_all(dir / "OUT");
      fs::remove_all(dir / "ELSEWHERE");
      row.setUp();
      std::vector<std::string> args = {row.args[0], "ARC.LZH"};
      args.insert(args.end(), row.args.begin() + 1, row.args.end());
      outcomes[k] = runPiped(dir, args, row.input, threads[k]);
      trees[k] = treeOf(dir / "OUT");
      const auto outside = treeOf(dir / "ELSEWHERE");
      trees[k].insert(outside.begin(), outside.end());
    }
    EXPECT_NE(outcomes[0].err.find(row.shown), std::string::npos) << outcomes[0].err;
    EXPECT_EQ(outcomes[1].status, outcomes[0].status);
    EXPECT_EQ(outcomes[1].err, outcomes[0].err);
    EXPECT_TRUE(outcomes[1].out == outcomes[0].out);
    EXPECT_EQ(trees[1].size(), trees[0].size());
    for (const auto& [name, facts] : trees[0]) {
      auto other = trees[1].find(name);
      if (other == trees[1].end())
        ADD_FAILURE() << name << " is missing";
      else
        EXPECT_TRUE(other->second == facts) << name;
    }
  }
}

// A file that cannot be written ends the run there, as on one thread: the same lines and
// status, the files before it the same. (Files after it may have been opened already.)
TEST(LhpackThreads, AFailedWriteEndsTheRunAtItsMember) {
  ScratchDir dir;
  std::vector<std::string> add = {"a", "ARC.LZH"};
  for (int i = 0; i < 30; ++i) {
    add.push_back("F" + std::to_string(100 + i));
    // One file past the size limit below, among small ones.
    dir.write(add.back(), textOf(add.back(), i == 12 ? 300000 : 20000));
  }
  ASSERT_EQ(dir.runIn("", add, "", "LHPACK_THREADS=1 ").status, 0);
  Outcome outcomes[2];
  std::map<std::string, std::string> trees[2];
  const char* threads[2] = {"1", "6"};
  for (int k = 0; k < 2; ++k) {
    fs::remove_all(dir / "OUT");
    // Writes past 200 KiB fail (EFBIG) rather than end the process.
    outcomes[k] =
        dir.runIn("", {"x", "ARC.LZH", "OUT"}, "",
                  std::string("trap '' XFSZ; ulimit -f 200; LHPACK_THREADS=") + threads[k] + " ");
    trees[k] = treeOf(dir / "OUT");
  }
  EXPECT_EQ(outcomes[0].status, 1);
  EXPECT_EQ(outcomes[0].err, "\nUnable to write\n");
  EXPECT_EQ(outcomes[1].status, outcomes[0].status);
  EXPECT_EQ(outcomes[1].err, outcomes[0].err);
  for (int i = 0; i < 12; ++i) {
    const std::string name = "F" + std::to_string(100 + i);
    EXPECT_TRUE(trees[1][name] == trees[0][name]) << name;
  }
}

// Host files whose every output write counts the process's threads, on whichever thread
// it runs.
class CountingHostFiles : public archiver::HostFiles {
 public:
  std::atomic<unsigned> peak{0};

  std::unique_ptr<Stream> createOutput(const std::string& directory, const std::string& name,
                                       Refusal& refusal) override {
    count();
    std::unique_ptr<Stream> inner = HostFiles::createOutput(directory, name, refusal);
    if (!inner) return inner;
    return std::make_unique<Counted>(*this, std::move(inner));
  }

 private:
  void count() {
    const unsigned now = processThreads();
    for (unsigned seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
    }
  }
  class Counted : public Stream {
   public:
    Counted(CountingHostFiles& owner, std::unique_ptr<Stream> inner)
        : owner_(owner), inner_(std::move(inner)) {}
    size_t read(void* buffer, size_t n) override { return inner_->read(buffer, n); }
    size_t write(const void* buffer, size_t n) override {
      owner_.count();
      return inner_->write(buffer, n);
    }
    bool seek(int64_t offset, Origin origin) override { return inner_->seek(offset, origin); }
    int64_t tell() override { return inner_->tell(); }
    bool failed() const override { return inner_->failed(); }
    bool close() override { return inner_->close(); }
    bool setStamp(DosStamp stamp) override { return inner_->setStamp(stamp); }

   private:
    CountingHostFiles& owner_;
    std::unique_ptr<Stream> inner_;
  };
};

TEST(LhpackThreads, ExtractionHoldsNoMoreThreadsThanAllowed) {
  ScratchDir dir;
  // A large member is written beside its decoding, on a worker of the same set.
  std::vector<std::string> add = {"a", "ARC.LZH"};
  for (int i = 0; i < 40; ++i) {
    add.push_back("S" + std::to_string(i));
    dir.write(add.back(), textOf(add.back(), 3000));
    if (i == 20) {
      add.push_back("LARGE");
      dir.write("LARGE", textOf("l", 3 << 20));
    }
  }
  ASSERT_EQ(dir.runIn("", add, "", "LHPACK_THREADS=1 ").status, 0);
  for (unsigned threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    fs::remove_all(dir / "OUT");
    CountingHostFiles files;
    FakeConsole console;
    MemoryStream standardOutput;
    Lh5Encoder encoder;
    ParallelSettings parallel;
    parallel.threads = threads;
    encoder.setParallel(parallel);
    std::thread([] {}).join();  // a sanitizer's own thread, started with the first one, is there
    const unsigned before = processThreads();
    const fs::path back = fs::current_path();
    fs::current_path(dir.path());
    const int status =
        archiver::runLhpack({"x", "ARC.LZH", "OUT"}, files, console, standardOutput, encoder);
    fs::current_path(back);
    EXPECT_EQ(status, 0) << console.errText;
    EXPECT_EQ(dir.read("OUT/LARGE"), textOf("l", 3 << 20));
    EXPECT_GT(files.peak.load(), 0u);
    EXPECT_LE(files.peak.load(), before + threads - 1);
  }
}

}  // namespace
}  // namespace lh::test
