// Adding many files on several threads against one: the same archive bytes, the same console
// texts in the same order and the same outcome per name, over a mix of members that take
// every path (compressed, stored as incompressible, empty, refused, missing, large enough
// for chunks of its own).
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace lh
