// CAT files: the byte scramble, the writer, and ReadCategories over the drive layer.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "codec/memory_stream.h"
#include "setup/app/sequence/install_sequence.h"
#include "setup/config/cat_file.h"
#include "tests/support/scratch_drives.h"

namespace {

using setup::CatFile;
using setup::StringList;

// Builds the string one character at a time, so zero bytes stay inside it and values above 127 can
// be written as plain ints.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

std::string Written(const CatFile& file) {
  std::string bytes, error;
  EXPECT_TRUE(setup::WriteCatFile(file, bytes, error)) << error;
  return bytes;
}

TEST(CatFileTest, ScrambleIsABijectionThatLeavesNoPrintableByteAlone) {
  std::set<uint8_t> images;
  for (int b = 0; b < 256; ++b) {
    const auto plain = static_cast<uint8_t>(b);
    const uint8_t stored = setup::ScrambleCatByte(plain);
    images.insert(stored);
    EXPECT_EQ(setup::UnscrambleCatByte(stored), plain);
  }
  // 256 different images of 256 inputs mean that no two bytes share a stored form.
  EXPECT_EQ(images.size(), 256u);
  // The one byte that would be stored as the reader's cut mark is a control character.
  EXPECT_EQ(setup::ScrambleCatByte(0x03), 0);
}

// Distributions already made rely on these bytes: the scramble may never change.
TEST(CatFileTest, WriterLayoutIsFixed) {
  CatFile file;
  file.label = "Bk";
  file.names = {"ART"};
  // Numbers take two bytes, low byte first. After the leading 1 come the label length 2, the two
  // scrambled label bytes, a 0, the name count 1, the name length 3 and the three scrambled name
  // bytes.
  EXPECT_EQ(Written(file), Bytes({0x01, 0x00, 0x02, 0x00, 0x22, 0x43, 0x00, 0x00, 0x01, 0x00, 0x03,
                                  0x00, 0x06, 0x2A, 0xAE}));
}

TEST(CatFileTest, WriterRefusesWhatWouldNotReadBack) {
  // Messages number the names from 1. The limits follow from the two-byte fields: a length goes up
  // to 65535, while the count is read as signed and ends at 32767.
  const struct {
    const char* what;
    CatFile file;
    const char* error;
  } cases[] = {
      {"cut mark", {1, "", 0, {"ART", std::string("A\x03Z")}}, "name 2 holds a control character"},
      {"line feed", {1, "", 0, {"A\nB"}}, "name 1 holds a control character"},
      {"label", {1, "x\ty", 0, {}}, "the label holds a control character"},
      {"too long", {1, "", 0, {std::string(65536, 'A')}}, "name 1 is longer than 65535 bytes"},
      {"too many", {1, "", 0, StringList(32768, "A")}, "more than 32767 names"},
  };
  for (const auto& c : cases) {
    std::string bytes, error;
    EXPECT_FALSE(setup::WriteCatFile(c.file, bytes, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  // Accented letters are names like any other.
  CatFile accented{1, "", 0, {"\xC9T\xC9", std::string(65535, 'B')}};
  std::string bytes, error;
  EXPECT_TRUE(setup::WriteCatFile(accented, bytes, error)) << error;
}

// Damaged files from anywhere: the reader stays inside the bytes it has and gives either
// every declared name or says it could not.
TEST(CatFileTest, ArbitraryBytesReadSafely) {
  std::mt19937 random(1995);
  CatFile sample{1, "label", 0, {"HISTORY", "ART", "LAW"}};
  const std::string good = Written(sample);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = good;
    // Even rounds cut the good file at a random length, the full length included; odd rounds use
    // up to 47 random bytes.
    if (round % 2 == 0) {
      bytes.resize(random() % (good.size() + 1));
    } else {
      bytes.resize(random() % 48);
      for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
    }
    lh::MemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    CatFile file;
    const bool complete = setup::ReadCatFile(stream, file);
    // Random bytes may happen to form a complete file, so only the cut copies can be compared with
    // the sample.
    if (complete && round % 2 == 0) {
      EXPECT_EQ(bytes, good) << "only the whole file reads complete";
      EXPECT_EQ(file.names, sample.names);
    }
    EXPECT_LE(stream.tell(), static_cast<int64_t>(bytes.size()));
  }
}

class ReadCategoriesTest : public ::testing::Test {
 protected:
  void SetUp() override { drives_.AddDrive('C'); }

  // Passes the list in and out through the config, so that a caller sees what the read did to the
  // categories it started with.
  int Read(const std::string& bytes, StringList& categories) {
    drives_.WriteFile("C:\\DIST\\BOOK.CAT", bytes);
    config_.categories = categories;
    const int result = setup::ReadCategories(nullptr, config_, "C:\\DIST\\BOOK.CAT");
    categories = config_.categories;
    return result;
  }

  support::ScratchDrives drives_;
  setup::SetupConfig config_;
};

TEST_F(ReadCategoriesTest, FilesAndWhatTheyGive) {
  CatFile three{7, "The Book", 9, {"HISTORY", "art", "\xC9T\xC9"}};
  const std::string whole = Written(three);
  CatFile five = three;
  five.names.insert(five.names.end(), {"MUSIC", "LAW"});
  const std::string fiveBytes = Written(five);
  // The two files differ only in the name count and the two names added at the end. Cutting the
  // longer one to the length of the shorter therefore stops exactly after the third name, with a
  // count of five still in the header.
  const std::string fiveCutAfterThree = fiveBytes.substr(0, whole.size());
  // A stored zero ends a name; the bytes after it are read and dropped.
  const std::string zeroInName = Bytes({1, 0, 0, 0, 0, 0, 1, 0, 4, 0, 0x06, 0x2A, 0x00, 0xAE});
  // The count 0xFFFF is -1 as a signed number. It is taken as no names, and the read succeeds even
  // though more bytes follow.
  const std::string negativeCount = Bytes({1, 0, 0, 0, 0, 0, 0xFF, 0xFF, 1, 0, 0x06});

  // The result is 1 when all declared names were read and 0 otherwise. A file that ends too early
  // gives an empty list, not the names read up to that point.
  const struct {
    const char* what;
    std::string bytes;
    int result;
    StringList categories;
  } cases[] = {
      {"three names", whole, 1, {"HISTORY", "art", "\xC9T\xC9"}},
      {"declares five, holds three", fiveCutAfterThree, 0, {}},
      {"ends inside a name", fiveBytes.substr(0, fiveBytes.size() - 1), 0, {}},
      {"ends inside the header", whole.substr(0, 5), 0, {}},
      {"empty file", "", 0, {}},
      {"no names", Written(CatFile{}), 1, {}},
      {"zero in a name", zeroInName, 1, {"AR"}},
      {"negative count", negativeCount, 1, {}},
  };
  for (const auto& c : cases) {
    StringList categories;
    EXPECT_EQ(Read(c.bytes, categories), c.result) << c.what;
    EXPECT_EQ(categories, c.categories) << c.what;
  }
}

TEST_F(ReadCategoriesTest, MissingFileLeavesCategoriesAlone) {
  // The rows above start with an empty list, so this is where a list filled beforehand is shown to
  // survive a file that cannot be opened.
  config_.categories = {"KEPT"};
  EXPECT_EQ(setup::ReadCategories(nullptr, config_, "C:\\DIST\\NONE.CAT"), 0);
  EXPECT_EQ(config_.categories, StringList{"KEPT"});
}

}  // namespace
