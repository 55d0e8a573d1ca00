/*
 * Exercises the stream and naming services that the archiver uses for real files. The first test
 * drives one stream through writes, seeks and reads, so that any buffering must keep a single
 * logical position. The later ones check that a folder does not open as a file, that a DOS stamp
 * set on a file reads back equal, and that temporary names stay within a length limit.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "archiver/host.h"
#include "e2e_support.h"

namespace lh::archiver {
namespace {

TEST(HostFilesStream, MixedReadsWritesAndSeeksKeepOnePosition) {
  test::ScratchDir dir;
  HostFiles files;
  std::string data(200000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  {
    auto out = files.open((dir / "F").string(), FileServices::Mode::writeTruncate);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->write(data.data(), 10), 10u);
    EXPECT_EQ(out->tell(), 10);
    EXPECT_EQ(out->write(data.data() + 10, data.size() - 10), data.size() - 10);
    // Position 3 was written long before, so this seek has to settle the pending output first, and
    // the seek to the end must then still land on 200000.
    ASSERT_TRUE(out->seek(3, Stream::Origin::begin));  // rewrite a header in place
    EXPECT_EQ(out->write("XYZ", 3), 3u);
    ASSERT_TRUE(out->seek(0, Stream::Origin::end));
    EXPECT_EQ(out->tell(), static_cast<int64_t>(data.size()));
    EXPECT_TRUE(out->close());
  }
  data.replace(3, 3, "XYZ");
  EXPECT_EQ(dir.read("F"), data);

  auto in = files.open((dir / "F").string(), FileServices::Mode::read);
  ASSERT_TRUE(in);
  char buffer[100];
  ASSERT_EQ(in->read(buffer, 100), 100u);
  EXPECT_EQ(std::string(buffer, 100), data.substr(0, 100));
  ASSERT_TRUE(in->seek(-50, Stream::Origin::current));  // back inside the read-ahead
  EXPECT_EQ(in->tell(), 50);
  ASSERT_EQ(in->read(buffer, 10), 10u);
  EXPECT_EQ(std::string(buffer, 10), data.substr(50, 10));
  // The position was 60 after the last read, so this goes to 150060.
  ASSERT_TRUE(in->seek(150000, Stream::Origin::current));  // beyond it
  ASSERT_EQ(in->read(buffer, 10), 10u);
  EXPECT_EQ(std::string(buffer, 10), data.substr(150060, 10));
  std::string rest(100000, '\0');
  // 49930 bytes remain and 100000 are asked for: a short count marks the end and is no failure.
  EXPECT_EQ(in->read(rest.data(), rest.size()), data.size() - 150070);
  EXPECT_EQ(in->read(buffer, 1), 0u);
  EXPECT_FALSE(in->failed());
}

TEST(HostFiles, DirectoriesAreNotFilesAndStampsRoundTrip) {
  test::ScratchDir dir;
  HostFiles files;
  EXPECT_FALSE(files.open(dir.path().string(), FileServices::Mode::read));
  dir.write("S", "s");
  // Packed DOS fields: year 1980 + 45, month 6, day 17, then 13:24 and 29 two-second units, which
  // is 58 seconds.
  DosStamp stamp{static_cast<uint16_t>((45 << 9) | (6 << 5) | 17),
                 static_cast<uint16_t>((13 << 11) | (24 << 5) | 29)};
  ASSERT_TRUE(files.setStamp((dir / "S").string(), stamp));
  DosStamp back;
  ASSERT_TRUE(files.getStamp((dir / "S").string(), back));
  EXPECT_EQ(back.date, stamp.date);
  EXPECT_EQ(back.time, stamp.time);
  // Backslashes separate directories too.
  std::filesystem::create_directory(dir / "SUB");
  dir.write("SUB/T", "t");
  EXPECT_TRUE(files.open((dir.path() / "SUB").string() + "\\T", FileServices::Mode::read));
}

TEST(HostFiles, TemporaryNamesShowTheirArchiveAndFitTheFileSystem) {
  EXPECT_EQ(temporaryPattern("ARC.LZH"), ".ARC.LZH.lhpack-XXXXXX");
  EXPECT_EQ(temporaryPattern("DISKS\\DISK1.Z"), "DISKS/.DISK1.Z.lhpack-XXXXXX");
  // A dot, 255 letters and the 14-byte ending would make 270 bytes, so the name is cut and the
  // ending kept.
  const std::string longest = temporaryPattern("/tmp/" + std::string(255, 'n'));
  EXPECT_EQ(longest.size() - 5, 255u);
  EXPECT_TRUE(longest.ends_with(".lhpack-XXXXXX"));
}

}  // namespace
}  // namespace lh::archiver
