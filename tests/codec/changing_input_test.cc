// Files that change while they are added: one that ends early or is rewritten under the
// stored copy is no member, one that grows is taken at the size it had when opened, and
// whatever happens the archive written around them reads back whole.
#include <gtest/gtest.h>

#include "tests/codec/add_fixture.h"

namespace lh {
namespace {

enum class Change { shrinks, grows, rewrittenOnRereading };

// One file whose reads go wrong at `at`: it ends there, or gives 192 more bytes after its
// end, or (read again from its start) gives a different byte there.
class ChangingFiles : public test::FakeFiles {
 public:
  std::string changing;
  Change change = Change::shrinks;
  size_t at = 0;

  std::unique_ptr<Stream> open(const std::string& path, Mode mode) override {
    if (mode != Mode::read || path != changing) return FakeFiles::open(path, mode);
    std::vector<uint8_t> bytes = files[path].bytes;
    if (change == Change::shrinks) bytes.resize(at);
    if (change == Change::grows) bytes.insert(bytes.end(), 192, 'G');
    return std::make_unique<Changing>(std::move(bytes), change == Change::rewrittenOnRereading, at);
  }

 private:
  class Changing : public MemoryStream {
   public:
    Changing(std::vector<uint8_t> bytes, bool rewrite, size_t at)
        : MemoryStream(std::move(bytes)), rewrite_(rewrite), at_(at) {}
    bool seek(int64_t offset, Origin origin) override {
      if (rewrite_ && offset == 0 && origin == Origin::begin) bytes_[at_] ^= 0x55;
      return MemoryStream::seek(offset, origin);
    }

   private:
    bool rewrite_;
    size_t at_;
  };
};

// Every member's name and bytes, read back as x would, with no report, to the end mark and
// not a byte further.
std::vector<std::pair<std::string, std::vector<uint8_t>>> readBack(
    const std::vector<uint8_t>& archive) {
  test::FakeFiles files;
  test::FakeConsole console;
  SpanStream input(archive);
  ArchiveContext context(files, console);
  context.archive = &input;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> members;
  for (;;) {
    bool present = false;
    EXPECT_TRUE(readHeader(input, context.header, context.tally, present).ok());
    if (!present) break;
    MemoryStream bytes;
    context.standardOutput = &bytes;
    const std::string name = context.header.name();
    EXPECT_TRUE(extractMember(context, false).ok()) << name;
    members.emplace_back(name, bytes.bytes());
  }
  EXPECT_EQ(console.errText, "");
  EXPECT_EQ(input.tell(), static_cast<int64_t>(archive.size()));
  return members;
}

TEST(ChangingInput, AMemberIsWhatWasReadOrNothing) {
  struct Row {
    const char* why;
    std::vector<uint8_t> content;
    Change change;
    size_t at;
  };
  const std::vector<uint8_t> text = test::words(600 * 1024, 7);
  const std::vector<uint8_t> random = test::noise(2500 * 1024, 11);
  const Row rows[] = {
      {"zeros cut to nothing", std::vector<uint8_t>(4096, 0), Change::shrinks, 0},
      {"text cut inside the first refill", text, Change::shrinks, 5000},
      {"text cut in the middle", text, Change::shrinks, 300000},
      {"random bytes cut while stored", random, Change::shrinks, 1200000},
      {"text that grows", text, Change::grows, 0},
      {"random bytes that grow", random, Change::grows, 0},
      {"random bytes rewritten under the stored copy", test::noise(100000, 11),
       Change::rewrittenOnRereading, 50},
  };
  const std::vector<uint8_t> before = test::words(20000, 7);
  const std::vector<uint8_t> after = test::words(5000, 8);
  for (const Row& row : rows) {
    for (unsigned threads : {1u, 4u}) {
      SCOPED_TRACE(testing::Message() << row.why << " on " << threads << " threads");
      ChangingFiles files;
      files.files["BEFORE"].bytes = before;
      files.files["CHANGING"].bytes = row.content;
      files.files["AFTER"].bytes = after;
      files.changing = "CHANGING";
      files.change = row.change;
      files.at = row.at;
      test::AddOutcome result = test::addAll(files, {"BEFORE", "CHANGING", "AFTER"}, threads);
      result.archive.push_back(0);  // the end mark
      const auto members = readBack(result.archive);
      if (row.change == Change::grows) {
        EXPECT_EQ(result.added, (std::vector<bool>{true, true, true}));
        EXPECT_EQ(result.errText, "");
        ASSERT_EQ(members.size(), 3u);
        EXPECT_TRUE(members[1].second == row.content);  // nothing of what came later
      } else {
        EXPECT_EQ(result.added, (std::vector<bool>{true, false, true}));
        EXPECT_EQ(result.errText, "Can't read CHANGING: it changed while it was read\n");
        ASSERT_EQ(members.size(), 2u);
        EXPECT_EQ(members[1].first, "AFTER");
        EXPECT_TRUE(members[1].second == after);
      }
      EXPECT_EQ(members[0].first, "BEFORE");
      EXPECT_TRUE(members[0].second == before);
    }
  }
}

}  // namespace
}  // namespace lh
