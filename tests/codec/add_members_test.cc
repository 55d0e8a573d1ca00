// Adding many files on several threads against one: the same archive bytes, the same console
// texts in the same order and the same outcome per name, over a mix of members that take
// every path (compressed, stored as incompressible, empty, refused, missing, large enough
// for chunks of its own).
#include <gtest/gtest.h>

#include <functional>

#include "tests/codec/add_fixture.h"

namespace lh {
namespace {

using test::addAll;
using test::noise;
using test::words;
using Outcome = test::AddOutcome;

TEST(AddMembers, SeveralThreadsGiveTheArchiveOfOne) {
  test::FakeFiles files;
  std::vector<std::string> names;
  for (unsigned i = 0; i < 40; ++i) {
    const std::string name = "F" + std::to_string(i) + ".TXT";
    files.files[name].bytes = i % 7 == 3 ? noise(3000 + i * 10, i) : words(1000 + i * 997, i);
    files.files[name].stamp = DosStamp{static_cast<uint16_t>(0x5A00 + i), 0x6C40};
    names.push_back(name);
  }
  files.files["EMPTY"].bytes = {};
  files.files["LARGE.DAT"].bytes = words(700 * 1024, 99);
  files.directories.insert("FOLDER");
  names.insert(names.begin() + 5, "EMPTY");
  names.insert(names.begin() + 9, "MISSING");
  names.insert(names.begin() + 12, "FOLDER");
  names.insert(names.begin() + 20, "LARGE.DAT");
  names.insert(names.begin() + 25, std::string(231, 'n'));

  const Outcome single = addAll(files, names, 1);
  for (unsigned threads : {2u, 5u}) {
    SCOPED_TRACE(threads);
    const Outcome parallel = addAll(files, names, threads);
    EXPECT_TRUE(parallel.archive == single.archive);
    EXPECT_EQ(parallel.outText, single.outText);
    EXPECT_EQ(parallel.errText, single.errText);
    EXPECT_EQ(parallel.added, single.added);
  }
  // The refusals are there, each at its place.
  EXPECT_FALSE(single.added[9]);
  EXPECT_FALSE(single.added[12]);
  EXPECT_FALSE(single.added[25]);
  EXPECT_NE(single.errText.find("Can't open MISSING\nCan't add FOLDER: it is a directory\n"),
            std::string::npos);
}

TEST(AddMembers, LargeAndSmallMembersShareTheThreads) {
  // Every read and write counts the process's threads: at no point does the run hold more
  // than it was given, whether the chunks of a large member are wanted while small ones are
  // still being compressed ahead (small members on either side of two large ones) or the
  // small ones are queued behind a large one that comes first (one large file, then many of
  // 400 KB, as `a a.lzh BIG.TXT S*.TXT` gives them).
  struct Mix {
    const char* name;
    std::function<void(const std::function<void(std::string, std::vector<uint8_t>)>&)> fill;
  };
  const Mix mixes[] = {
      {"large ones among small ones",
       [](const auto& add) {
         for (unsigned i = 0; i < 24; ++i)
           add("A" + std::to_string(i), words(40 * 1024 + i * 3001, i));
         add("BIG1", words(3 * 1024 * 1024, 7));
         for (unsigned i = 0; i < 24; ++i)
           add("B" + std::to_string(i), words(60 * 1024 + i * 1999, i + 50));
         add("BIG2", words(2 * 1024 * 1024, 8));
         add("C", words(100 * 1024, 9));
       }},
      {"a large one, then many of 400 KB",
       [](const auto& add) {
         add("BIG.TXT", words(2 * 1024 * 1024, 10));
         for (unsigned i = 0; i < 16; ++i)
           add("S" + std::to_string(i) + ".TXT", words(400 * 1000, i + 100));
       }},
  };
  for (const Mix& mix : mixes) {
    SCOPED_TRACE(mix.name);
    test::CountingFiles files;
    std::vector<std::string> names;
    mix.fill([&](std::string name, std::vector<uint8_t> bytes) {
      files.files[name].bytes = std::move(bytes);
      names.push_back(std::move(name));
    });
    const unsigned before = test::processThreads();
    ASSERT_GT(before, 0u) << "no /proc/self/task";
    const Outcome single = addAll(files, names, 1);
    for (unsigned threads : {1u, 2u, 4u}) {
      SCOPED_TRACE(threads);
      files.peak = 0;
      const Outcome outcome = addAll(files, names, threads);
      EXPECT_EQ(files.peak.load() - before, threads - 1);
      EXPECT_TRUE(outcome.archive == single.archive);
      EXPECT_EQ(test::processThreads(), before);
    }
  }
}

}  // namespace
}  // namespace lh
