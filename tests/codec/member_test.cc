/*
 * Builds small archives in memory, runs header reading and writing, extraction and copying over
 * them, and checks the returned status, the console text and the resulting files. Members are
 * typically described as MemberSpec values, laid out by archiveOf(), handed to useArchive() and
 * taken one at a time by extractNext(), which reads a header into the shared context and then
 * extracts what it describes. That order matters: the position one member leaves in the archive is
 * where the next header is read. A second member placed after an unusual one therefore shows that
 * the first was passed over in full.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "codec/archive.h"
#include "codec/encoder.h"
#include "fakes.h"
#include "lh5_writer.h"

namespace lh::test {
namespace {

std::vector<uint8_t> text(std::string_view s) {
  return {s.begin(), s.end()};
}

// The context works on the `files` and `console` declared before it, so a test can set them up
// beforehand and inspect them afterwards. That declaration order must stay, because members are
// constructed in it.
class MemberTest : public testing::Test {
 protected:
  // May be called repeatedly in one test. It replaces the stream and the context's pointer to it,
  // while counters, output directory, console text and files carry over unless the test resets
  // them.
  void useArchive(std::vector<uint8_t> bytes) {
    archive = std::make_unique<MemoryStream>(std::move(bytes));
    context.archive = archive.get();
  }
  // `present` turns false at the end mark, which is a success and not an error.
  Status nextHeader(bool& present) {
    return readHeader(*archive, context.header, context.tally, present);
  }
  // Reads the next header and extracts the member.
  Status extractNext(bool toFile = true) {
    bool present = false;
    LH_TRY(nextHeader(present));
    EXPECT_TRUE(present);
    return extractMember(context, toFile);
  }

  FakeFiles files;
  FakeConsole console;
  ArchiveContext context{files, console};
  std::unique_ptr<MemoryStream> archive;
};

// The size byte is 12 + 25 = 37, and the two lead bytes it doesn't count make 39. Offsets into
// `h.body` are therefore two less than those into the written bytes: the packed size stored at 5
// shows up at 7.
TEST_F(MemberTest, HeaderOfATwelveByteNameTakes39Bytes) {
  MemoryStream out;
  ArchiveHeader& h = context.header;
  h.setName("ABCDEFGH.TXT");
  h.size = 37;
  std::copy_n("-lh5-", 5, h.body.begin());
  h.storeBodyNumber(5, 4, 0x01020304);
  h.storeBodyNumber(9, 4, 0x05060708);
  // Covers body bytes 13 to 18. The last four are where date and time belong, and the checks below
  // find 0x1234 and 0x5678 there, so writeHeader() must take them from the header's own fields
  // over whatever the body held.
  const uint8_t fixed[] = {0, 0, 0, 0, 0x20, 0x01};
  std::copy_n(fixed, 6, h.body.begin() + 13);
  h.body[34] = 0x20;
  h.body[35] = 0;
  h.body[36] = 0;
  h.date = 0x1234;
  h.time = 0x5678;
  h.dataCrc = 0xBEEF;
  ASSERT_TRUE(writeHeader(out, h, context.tally).ok());
  const std::vector<uint8_t>& b = out.bytes();
  ASSERT_EQ(b.size(), 39u);
  EXPECT_EQ(b[0], 37);
  unsigned sum = 0;
  // The sum leaves out the size byte and the checksum byte itself.
  for (size_t i = 2; i < 39; ++i) sum += b[i];
  EXPECT_EQ(b[1], sum & 0xFF);
  EXPECT_EQ(std::string(b.begin() + 2, b.begin() + 7), "-lh5-");
  EXPECT_EQ(b[7], 0x04);
  EXPECT_EQ(b[11], 0x08);
  EXPECT_EQ(b[15], 0);
  EXPECT_EQ(b[16], 0);
  EXPECT_EQ(b[17], 0x34);  // date before time
  EXPECT_EQ(b[18], 0x12);
  EXPECT_EQ(b[19], 0x78);
  EXPECT_EQ(b[20], 0x56);
  EXPECT_EQ(b[21], 12);
  EXPECT_EQ(std::string(b.begin() + 22, b.begin() + 34), "ABCDEFGH.TXT");
  EXPECT_EQ(b[34], 0xEF);
  EXPECT_EQ(b[35], 0xBE);
  EXPECT_EQ(b[36], 0x20);
  EXPECT_EQ(b[37], 0);
  EXPECT_EQ(b[38], 0);

  // And it reads back.
  MemoryStream in(b);
  ArchiveHeader back;
  bool present = false;
  ASSERT_TRUE(readHeader(in, back, context.tally, present).ok());
  EXPECT_TRUE(present);
  EXPECT_EQ(back.name(), "ABCDEFGH.TXT");
  // The sizes come back in the tally, while the CRC and stamp come back in the header.
  EXPECT_EQ(context.tally.packedSize, 0x01020304u);
  EXPECT_EQ(context.tally.unpackedSize, 0x05060708u);
  EXPECT_EQ(back.dataCrc, 0xBEEF);
  EXPECT_EQ(back.date, 0x1234);
  EXPECT_EQ(back.time, 0x5678);
}

TEST_F(MemberTest, DamagedHeadersAreHeaderSumErrors) {
  std::vector<uint8_t> good = memberBytes(storedMember("A.TXT", text("hello")));
  auto tamper = [&](auto change) {
    std::vector<uint8_t> b = good;
    change(b);
    return b;
  };
  // Makes the checksum match again after a field was changed, so that the row fails on the field's
  // own check and not on the sum.
  auto resum = [](std::vector<uint8_t>& b) {
    unsigned sum = 0;
    for (size_t i = 2; i < 2u + b[0]; ++i) sum += b[i];
    b[1] = static_cast<uint8_t>(sum);
  };
  const std::pair<const char*, std::vector<uint8_t>> rows[] = {
      {"checksum off by one", tamper([](auto& b) { ++b[1]; })},
      {"no end mark", {}},
      {"archive ends in the header", tamper([](auto& b) { b.resize(10); })},
      {"archive ends after the size byte", {30}},
      {"S below 25", tamper([&](auto& b) {
         // One below the smallest possible size, that of an empty name.
         b[0] = 24;
         resum(b);
       })},
      {"name longer than S - 25", tamper([&](auto& b) {
         // "A.TXT" makes S 30, which leaves room for a name of 5; this claims 6.
         b[21] = 6;
         resum(b);
       })},
  };
  for (const auto& [what, bytes] : rows) {
    SCOPED_TRACE(what);
    useArchive(bytes);
    bool present = true;
    Status status = nextHeader(present);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "Header sum error");
  }
  // A lone zero is a proper end, unlike the empty archive above. `present` starts out true so that
  // the call has to clear it.
  useArchive({0});
  bool present = true;
  EXPECT_TRUE(nextHeader(present).ok());
  EXPECT_FALSE(present);
}

// Each row is followed by a stored member, which comes out right only if the packed data before it
// was consumed exactly, decoded or not.
TEST_F(MemberTest, ExtractsEachKnownMethodAndReportsOthers) {
  std::mt19937 rng(1);
  Script script = randomScript(rng, 20000, 50);
  std::vector<uint8_t> packed = packScript(rng, script, 3000);
  struct Row {
    const char* method;
    bool packedData;
    std::string err;
  };
  // The number reported is the character code of the method's digit: '6' is 54 and '5' is 53.
  // "-lz5-" shows that the digit alone doesn't select a decoder. An unknown method still creates
  // an empty, stamped file, and its nonzero CRC then fails to match.
  const Row rows[] = {
      {"-lh0-", false, ""},
      {"-lh5-", true, ""},
      {"-lh4-", true, ""},
      {"-lh6-", true, "Unknown method: 54\nCRC error\n"},
      {"-lz5-", true, "Unknown method: 53\nCRC error\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method);
    MemberSpec m;
    m.method = row.method;
    m.data = row.packedData ? packed : script.bytes;
    m.unpackedSize = static_cast<uint32_t>(script.bytes.size());
    m.crc = crcOf(script.bytes);
    MemberSpec next = storedMember("NEXT.TXT", text("after"));
    useArchive(archiveOf({m, next}));
    files.files.clear();
    console.errText.clear();
    context.outputDir = "OUT";
    ASSERT_TRUE(extractNext().ok());
    EXPECT_EQ(console.errText, row.err);
    const FakeFiles::File& file = files.files.at("OUT\\DOC.TXT");
    if (row.err.empty()) {
      EXPECT_TRUE(file.bytes == script.bytes);
    } else {
      EXPECT_TRUE(file.bytes.empty());
    }
    EXPECT_EQ(file.stamp.date, 0x5A21);
    EXPECT_EQ(file.stamp.time, 0x6C40);
    ASSERT_TRUE(extractNext().ok());  // the archive position is right for the next member
    EXPECT_EQ(files.files.at("OUT\\NEXT.TXT").bytes, text("after"));
  }
}

TEST_F(MemberTest, LargeMembersWrittenWhileDecodingEndAsChunkByChunk) {
  // Members of 512 KiB and more are written on a thread of their own while decoding goes
  // on. Their outcome must stay the chunk-by-chunk one: a write that fails before damaged
  // data is the failure reported, damage before a failing write is, and what lands in the
  // file is what the chunks before the failure hold.
  std::mt19937 rng(6);
  // At least 700000 bytes, above the 524288 from which writing moves to its own thread.
  Script script = randomScript(rng, 700000, 60);
  std::vector<uint8_t> whole = packScript(rng, script, 5000);
  // The same bytes, then a block whose code-length count is out of range where the bytes
  // of the symbols up to `cut` end.
  const size_t cutSymbols = script.symbols.size() * 3 / 4;
  BitSink sink;
  // The good blocks have to end exactly at the cut; the last one holds what remains when the cut
  // isn't a multiple of 5000.
  for (size_t i = 0; i < cutSymbols; i += 5000) {
    const auto from = script.symbols.begin() + static_cast<long>(i);
    writeBlock(
        sink,
        planBlock(rng, {from, from + static_cast<long>(std::min<size_t>(5000, cutSymbols - i))}));
  }
  // A symbol count of 100 and then 25 code lengths, where the table has 19 entries.
  sink.put(16, 100);
  sink.put(5, 25);
  std::vector<uint8_t> damaged = sink.finish();
  // Padding keeps the input from ending right behind the bad count, so that the table is the
  // failure met and not a lack of bytes.
  damaged.resize(damaged.size() + 64, 0);
  // A literal yields one byte and a match its length: code 256 stands for 3 bytes, code 509 for
  // 256.
  size_t cutBytes = 0;
  for (size_t i = 0; i < cutSymbols; ++i)
    cutBytes += script.symbols[i].code < 256 ? 1 : script.symbols[i].code - 253;
  // The chunk being filled when the damage is met is not written, so the count is rounded down to
  // whole chunks. With chunks of 8192, 20000 bytes would leave 16384.
  const size_t writtenBeforeDamage = cutBytes / kTransferSize * kTransferSize;

  struct Row {
    const char* what;
    bool damage;
    long failWritesAfter;
    std::string fatal;
    size_t fileBytes;
  };
  // The last two rows differ in which failure comes first in the output. A limit of 200000 is
  // reached well before the cut, while one 100000 bytes beyond the cut is never reached, because
  // the damage ends the writing earlier.
  const Row rows[] = {
      {"whole", false, -1, "", script.bytes.size()},
      {"a failed write", false, 300000, "Unable to write", 300000},
      {"damage", true, -1, "Bad table", writtenBeforeDamage},
      {"a failed write, then damage", true, 200000, "Unable to write", 200000},
      {"damage, then a failing write", true, static_cast<long>(cutBytes + 100000), "Bad table",
       writtenBeforeDamage},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    MemberSpec m;
    m.method = "-lh5-";
    m.data = row.damage ? damaged : whole;
    m.unpackedSize = static_cast<uint32_t>(script.bytes.size());
    m.crc = crcOf(script.bytes);
    useArchive(archiveOf({m, storedMember("NEXT.TXT", text("after"))}));
    files.files.clear();
    // Has to be set before the extraction, since a stream takes its limit when it is opened.
    files.failWritesAfter = row.failWritesAfter;
    console.errText.clear();
    const Status status = extractNext();
    EXPECT_EQ(status.ok() ? "" : status.message(), row.fatal);
    EXPECT_EQ(console.errText, "");
    const std::vector<uint8_t>& file = files.files.at("DOC.TXT").bytes;
    // The size must be settled first: the comparison below runs over the file's length and relies
    // on the script being at least as long.
    ASSERT_EQ(file.size(), row.fileBytes);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), script.bytes.begin()));
    if (status.ok()) {
      files.failWritesAfter = -1;
      ASSERT_TRUE(extractNext().ok());  // the archive position is right for the next member
      EXPECT_EQ(files.files.at("NEXT.TXT").bytes, text("after"));
    }
  }
}

TEST(MemberThreads, ALargeMemberIsWrittenBesideOnlyWhereAllowed) {
  // lhpack x on one thread writes in place; otherwise a large member is written on a thread
  // of its own. The file is the same either way.
  const std::vector<uint8_t> content = text(std::string(900 * 1024, 'x') + "end");
  Lh5Encoder encoder;
  MemoryStream packed;
  MemberTally tally;
  FakeConsole quiet;
  MemoryStream source(content);
  ASSERT_TRUE(encoder.compressMember(source, packed, tally, quiet).ok());
  MemberSpec m;
  m.method = "-lh5-";
  m.data = packed.bytes();
  m.unpackedSize = static_cast<uint32_t>(content.size());
  m.crc = crcOf(content);
  // The baseline is taken after compressing and before extracting, so the difference below is due
  // to the extraction.
  const unsigned before = processThreads();
  ASSERT_GT(before, 0u) << "no /proc/self/task";
  for (bool beside : {false, true}) {
    SCOPED_TRACE(beside);
    // Fresh for each pass, so that the peak of one doesn't carry into the other.
    CountingFiles files;
    FakeConsole console;
    ArchiveContext context(files, console);
    MemoryStream archive(archiveOf({m}));
    context.archive = &archive;
    context.writeBeside = beside;
    ASSERT_TRUE(extractAllMembers(context).ok());
    EXPECT_TRUE(files.files.at("DOC.TXT").bytes == content);
    // If no read or write had been counted, the peak would still be 0 and the unsigned difference
    // would wrap to a huge number, failing the check as well.
    EXPECT_EQ(files.peak.load() - before, beside ? 1u : 0u);
  }
}

// Nothing is decoded, so the computed CRC stays 0 and agrees with the header. The member is still
// counted as unknown.
TEST_F(MemberTest, UnknownMethodWithCrcZeroIsNotACrcError) {
  MemberSpec m = storedMember("X.BIN", text("abc"));
  m.method = "-lh6-";
  m.crc = 0;
  useArchive(archiveOf({m}));
  ASSERT_TRUE(extractNext().ok());
  EXPECT_EQ(console.errText, "Unknown method: 54\n");
  EXPECT_EQ(context.unknownMethods, 1u);
}

// A CRC mismatch is reported and counted but isn't fatal: the status is ok and the bytes stay in
// the file.
TEST_F(MemberTest, DamagedDataIsWrittenOutAndReportedAsCrcError) {
  MemberSpec m = storedMember("DOC.TXT", text("the bytes as stored"));
  m.crc ^= 1;
  useArchive(archiveOf({m}));
  context.outputDir = "OUT";
  ASSERT_TRUE(extractNext().ok());
  EXPECT_EQ(console.errText, "CRC error\n");
  EXPECT_EQ(files.files.at("OUT\\DOC.TXT").bytes, text("the bytes as stored"));
  EXPECT_EQ(context.crcErrors, 1u);
}

TEST_F(MemberTest, ExtendedHeadersArePassedBeforeTheData) {
  // Two extended headers of 5 and 4 bytes, each ending with the size of the next.
  std::vector<uint8_t> content = text("payload");
  MemberSpec m = storedMember("E.TXT", content);
  m.extendedSize = 5;
  // The first header is 'x', 'y', 'z' and the size 4; the second is 'q', 'r' and the size 0, which
  // ends the chain. The packed size in the member header covers chain and content, 9 + 7 = 16, so
  // the reader must take 9 off to find the 7 bytes of data.
  std::vector<uint8_t> chain = {'x', 'y', 'z', 4, 0, 'q', 'r', 0, 0};
  m.data.insert(m.data.begin(), chain.begin(), chain.end());
  useArchive(archiveOf({m, storedMember("F.TXT", text("f"))}));
  ASSERT_TRUE(extractNext().ok());
  EXPECT_EQ(console.errText,
            "There's an extended header of size 5.\nThere's an extended header of size 4.\n");
  EXPECT_EQ(files.files.at("E.TXT").bytes, content);
  ASSERT_TRUE(extractNext().ok());
  EXPECT_EQ(files.files.at("F.TXT").bytes, text("f"));
}

TEST_F(MemberTest, ExtendedHeaderThatCannotFitIsCantRead) {
  // A size of 1 can't hold the two bytes that give the next size, and 200 is more than the 3 bytes
  // of data present.
  for (uint16_t size : {uint16_t{1}, uint16_t{200}}) {
    MemberSpec m = storedMember("E.TXT", text("abc"));
    m.extendedSize = size;
    useArchive(archiveOf({m}));
    console.errText.clear();
    Status status = extractNext();
    EXPECT_EQ(status.message(), "Can't read");
  }
}

TEST_F(MemberTest, StoredMemberCutShortIsCantRead) {
  // The header stays intact and still declares 100 bytes, of which 90 are there.
  std::vector<uint8_t> bytes = memberBytes(storedMember("S.TXT", std::vector<uint8_t>(100, 7)));
  bytes.resize(bytes.size() - 10);
  useArchive(bytes);
  EXPECT_EQ(extractNext().message(), "Can't read");
}

TEST_F(MemberTest, FailedOutputWriteIsUnableToWrite) {
  useArchive(archiveOf({storedMember("S.TXT", std::vector<uint8_t>(20000, 7))}));
  // Falls inside the second chunk, so the first write succeeds and the next comes up short.
  files.failWritesAfter = 9000;
  EXPECT_EQ(extractNext().message(), "Unable to write");
}

TEST_F(MemberTest, UncreatableOutputAsksForANewName) {
  context.outputDir = "OUT";
  files.uncreatable.insert("OUT\\DOC.TXT");
  // The answer is joined to the output directory like a member name, while the message shows the
  // name without it.
  console.input = {"NEW.TXT"};
  useArchive(archiveOf({storedMember("DOC.TXT", text("doc"))}));
  ASSERT_TRUE(extractNext().ok());
  EXPECT_EQ(console.errText, "Can't open DOC.TXT\nNew filename: ");
  EXPECT_EQ(files.files.at("OUT\\NEW.TXT").bytes, text("doc"));
  EXPECT_EQ(files.files.at("OUT\\NEW.TXT").stamp.date, 0x5A21);

  // An empty answer skips the member without a CRC report; the next one still extracts.
  console.errText.clear();
  // An empty line is an answer, unlike an empty queue, for which readLine() returns false.
  console.input = {""};
  useArchive(archiveOf({storedMember("DOC.TXT", text("doc")), storedMember("B", text("b"))}));
  ASSERT_TRUE(extractNext().ok());
  EXPECT_EQ(console.errText, "Can't open DOC.TXT\nNew filename: ");
  ASSERT_TRUE(extractNext().ok());
  EXPECT_EQ(files.files.at("OUT\\B").bytes, text("b"));

  // A longer name typed at the prompt leaves the member's own fields alone.
  console.errText.clear();
  // 34 characters against the 7 of "DOC.TXT". Were the answer put into the header in place, it
  // would run over the CRC behind the name, and a CRC error would follow.
  console.input = {"A-MUCH-LONGER-NAME-THAN-BEFORE.TXT"};
  useArchive(archiveOf({storedMember("DOC.TXT", text("doc"))}));
  ASSERT_TRUE(extractNext().ok());
  EXPECT_EQ(console.errText, "Can't open DOC.TXT\nNew filename: ");
  EXPECT_EQ(files.files.at("OUT\\A-MUCH-LONGER-NAME-THAN-BEFORE.TXT").bytes, text("doc"));
}

TEST_F(MemberTest, UnsafeNamesAreRefusedAndSkipped) {
  // Covers a leading separator of either kind, a drive letter with and without a separator after
  // it, and ".." as a whole path component at the start, in the middle, at the end and alone.
  const char* unsafe[] = {"/etc/passwd", "\\AUTOEXEC.BAT", "C:CONFIG.SYS", "c:\\x",
                          "..\\UP.TXT",  "A/../../UP",     "A\\..",        ".."};
  for (const char* name : unsafe) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(isSafeMemberName(name));
    useArchive(archiveOf({storedMember(name, text("x")), storedMember("OK", text("ok"))}));
    files.files.clear();
    console.errText.clear();
    context.outputDir = "OUT";
    ASSERT_TRUE(extractNext().ok());
    EXPECT_EQ(console.errText,
              std::string("Skipping ") + name + ": the name leads outside the output directory\n");
    ASSERT_TRUE(extractNext().ok());
    EXPECT_EQ(files.files.size(), 1u);
    EXPECT_TRUE(files.files.count("OUT\\OK"));
  }
  // Dots within a longer component are accepted, as are subdirectories, and a digit before a colon
  // isn't a drive.
  for (const char* name : {"A..B", "..X", "DIR\\FILE.TXT", "A/B", "1:X"})
    EXPECT_TRUE(isSafeMemberName(name)) << name;

  // The prompt's answer goes through the same check.
  files.uncreatable.insert("OUT\\DOC.TXT");
  console.errText.clear();
  // A refused answer skips the member; there is no second prompt.
  console.input = {"../ESCAPE.TXT"};
  useArchive(archiveOf({storedMember("DOC.TXT", text("doc"))}));
  ASSERT_TRUE(extractNext().ok());
  EXPECT_EQ(console.errText,
            "Can't open DOC.TXT\nNew filename: Skipping ../ESCAPE.TXT: the name leads outside "
            "the output directory\n");
}

class RecordingObserver : public ExtractObserver {
 public:
  std::vector<std::string> opened;
  std::vector<size_t> chunks;
  // Counted from 1; the default is never reached in practice.
  size_t stopAtChunk = SIZE_MAX;
  void outputOpened(std::string_view archivePath, std::string_view outputPath) override {
    opened.push_back(std::string(archivePath) + " -> " + std::string(outputPath));
  }
  // Returns false for that one chunk and true again afterwards, so the caller has to remember the
  // request itself.
  bool chunkWritten(size_t bytes) override {
    chunks.push_back(bytes);
    return chunks.size() != stopAtChunk;
  }
};

// With an observer set, a file that can't be created is skipped without asking. The stop is
// requested at the first chunk of "BIG", yet that member is completed and the request takes effect
// before "NOT".
TEST_F(MemberTest, ObserverSeesOpensAndChunksAndCanStopAfterAMember) {
  RecordingObserver observer;
  observer.stopAtChunk = 1;
  context.observer = &observer;
  context.archivePath = "D:\\DATA.Z";
  context.outputDir = "C:\\TITLE";
  files.uncreatable.insert("C:\\TITLE\\LOCKED");
  useArchive(archiveOf({storedMember("LOCKED", text("skip me")),
                        storedMember("BIG", std::vector<uint8_t>(20000, 1)),
                        storedMember("NOT", text("not reached"))}));
  ASSERT_TRUE(extractAllMembers(context).ok());
  EXPECT_EQ(console.errText, "Can't open LOCKED\n");  // no prompt
  EXPECT_EQ(observer.opened, std::vector<std::string>{"D:\\DATA.Z -> C:\\TITLE\\BIG"});
  // 8192 + 8192 + 3616 = 20000, the last chunk being the remainder.
  EXPECT_EQ(observer.chunks, (std::vector<size_t>{8192, 8192, 3616}));  // member finished
  EXPECT_TRUE(context.stopRequested);
  EXPECT_EQ(files.files.at("C:\\TITLE\\BIG").bytes.size(), 20000u);
  EXPECT_FALSE(files.files.count("C:\\TITLE\\NOT"));
}

TEST_F(MemberTest, MemberDeclaringMoreThanItsPackedBytesHoldStopsEarly) {
  // 4 GiB - 1 declared over the packed bytes of 20000: the decoding stops where those bytes
  // run out, on the thread-writing path of lhpack x and on the chunk-by-chunk one.
  std::mt19937 rng(8);
  Script script = randomScript(rng, 20000, 50);
  MemberSpec m;
  m.method = "-lh5-";
  m.data = packScript(rng, script, 3000);
  m.unpackedSize = 0xFFFFFFFF;
  m.crc = crcOf(script.bytes);
  // An observer is told of each chunk, which selects the chunk-by-chunk path; without one, the
  // declared size is large enough for the thread.
  for (bool observed : {false, true}) {
    SCOPED_TRACE(observed ? "observed" : "not observed");
    useArchive(archiveOf({m}));
    files.files.clear();
    RecordingObserver observer;
    context.observer = observed ? &observer : nullptr;
    const Status status = extractNext();
    EXPECT_EQ(status.message(), "Packed data ends early");
    const std::vector<uint8_t>& file = files.files.at("DOC.TXT").bytes;
    // The chunks before the one in which the bytes ran out.
    ASSERT_EQ(file.size(), script.bytes.size() / kTransferSize * kTransferSize);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), script.bytes.begin()));
  }
  // The last observer was local to the loop and is gone, so the context must not keep pointing to
  // it.
  context.observer = nullptr;
}

TEST_F(MemberTest, WholeArchiveStopsAtADamagedSecondHeader) {
  std::vector<uint8_t> bytes =
      archiveOf({storedMember("ONE", text("1")), storedMember("TWO", text("2"))});
  // "ONE" takes 2 + 28 + 1 = 31 bytes, so index 31 is the second member's size byte and 32 its
  // checksum, where one bit is flipped. The first member must survive the failure.
  bytes[memberBytes(storedMember("ONE", text("1"))).size() + 1] ^= 0x10;
  useArchive(bytes);
  RecordingObserver observer;
  context.observer = &observer;
  EXPECT_EQ(extractAllMembers(context).message(), "Header sum error");
  EXPECT_EQ(files.files.at("ONE").bytes, text("1"));
}

TEST_F(MemberTest, ExtractionToStandardOutput) {
  MemoryStream out;
  context.standardOutput = &out;
  useArchive(archiveOf({storedMember("P.TXT", text("printed"))}));
  ASSERT_TRUE(extractNext(false).ok());
  EXPECT_EQ(out.bytes(), text("printed"));
  // Printing must not create a file as well.
  EXPECT_TRUE(files.files.empty());
}

// Without such a file the copy is identical byte for byte. With one, the date, the time and
// therefore the checksum change, while the data stays the archive's.
TEST_F(MemberTest, CopyRefreshesTheDateFromASameNamedFile) {
  MemberSpec m = storedMember("KEEP.TXT", text("data"));
  std::vector<uint8_t> original = memberBytes(m);
  for (bool fileThere : {false, true}) {
    SCOPED_TRACE(fileThere);
    files.files.clear();
    // The content differs from the member's on purpose, to show that the stamp alone is used.
    if (fileThere) files.files["KEEP.TXT"] = {text("other"), DosStamp{0x1111, 0x2222}};
    useArchive(original);
    MemoryStream out;
    context.output = &out;
    bool present = false;
    ASSERT_TRUE(nextHeader(present).ok());
    ASSERT_TRUE(copyMember(context).ok());
    if (!fileThere) {
      EXPECT_EQ(out.bytes(), original);
    } else {
      MemberSpec refreshed = m;
      refreshed.date = 0x1111;
      refreshed.time = 0x2222;
      EXPECT_EQ(out.bytes(), memberBytes(refreshed));
    }
  }
}

TEST(PerMille, RoundsAndAvoidsOverflow) {
  struct Row {
    uint32_t a, b;
    uint16_t expected;
  };
  // 2 of 3 is 666.67 and rounds up to 667, while a zero total gives 0 and no division. 429496730
  // is the smallest value whose tenfold no longer fits 32 bits, so scaling it in that width would
  // wrap.
  const Row rows[] = {
      {453, 1000, 453},
      {0, 0, 0},
      {5, 0, 0},
      {1, 3, 333},
      {2, 3, 667},
      {1000, 1000, 1000},
      {UINT32_MAX, UINT32_MAX, 1000},
      {429496730, 429496730, 1000},
      {3000000000u, 4000000000u, 750},
  };
  for (const Row& row : rows)
    EXPECT_EQ(perMille(row.a, row.b), row.expected) << row.a << "/" << row.b;
}

TEST(JoinOutputPath, UsesABackslashOrTheNameAlone) {
  EXPECT_EQ(joinOutputPath("OUT", "DOC.TXT"), "OUT\\DOC.TXT");
  EXPECT_EQ(joinOutputPath("", "DOC.TXT"), "DOC.TXT");
  std::string longDir(300, 'd');
  // 300 characters, the backslash and the name make 302: a long directory isn't cut.
  EXPECT_EQ(joinOutputPath(longDir, "N").size(), 302u);
}

}  // namespace
}  // namespace lh::test
