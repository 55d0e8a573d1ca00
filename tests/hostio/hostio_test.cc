/*
 * Checks the host file and time helpers against the real system. The file tests each work in a
 * temporary folder of their own and read the result back by other means, so what a stream or
 * function reports is compared with what is on disk. Written files are read only after the stream
 * is closed, since bytes may be buffered until then. The time tests depend on the process-wide TZ
 * variable, which their fixture sets and puts back.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "hostio/fd_stream.h"
#include "hostio/host_paths.h"
#include "hostio/local_time.h"

namespace hostio {
namespace {

namespace fs = std::filesystem;

class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "hostio-XXXXXX").string();
    // mkdtemp fills in the name inside pattern and returns a pointer into it, so it must be copied
    // before pattern goes.
    path_ = ::mkdtemp(pattern.data());
  }
  ~Scratch() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::string read(const std::string& name) const {
    std::ifstream in(*this / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string path_;
};

// A stream whose disk holds `room` more bytes.
class Budgeted final : public FdStream {
 public:
  Budgeted(int fd, size_t room) : FdStream(fd, true, 0), room_(room) {}

 private:
  // Gives what is left and no more: with 7 bytes of room a request for 100000 gets 7, and later
  // ones get 0.
  size_t grant(size_t n) override {
    const size_t granted = std::min(n, room_);
    room_ -= granted;
    return granted;
  }
  size_t room_;
};

TEST(FdStream, BudgetShortensTheWriteThatOverrunsItAndMarksTheStream) {
  Scratch dir;
  const std::string big(100000, 'b');
  for (const size_t room : {size_t{10}, size_t{70000}}) {
    SCOPED_TRACE(room);
    Budgeted out(::open((dir / "F").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), room);
    EXPECT_EQ(out.write("abc", 3), 3u);
    EXPECT_FALSE(out.failed());
    // After the first 3 bytes, a room of 10 takes 7 more and a room of 70000 takes 69997.
    EXPECT_EQ(out.write(big.data(), big.size()), room - 3);
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(out.write("x", 1), 0u);  // nothing more once failed
    EXPECT_FALSE(out.close());
    EXPECT_EQ(dir.read("F"), "abc" + big.substr(0, room - 3));
  }
}

TEST(FdStream, AppendingStandsAtTheGivenEndAndSyncAndCloseWritesTheRest) {
  Scratch dir;
  { std::ofstream(dir / "F") << "12345"; }
  // A descriptor just opened with O_APPEND stands at offset 0 until it writes, so the stream is
  // told the end, 5.
  FdStream out(::open((dir / "F").c_str(), O_WRONLY | O_APPEND), true, 5);
  EXPECT_EQ(out.tell(), 5);
  EXPECT_EQ(out.write("678", 3), 3u);
  EXPECT_EQ(out.tell(), 8);
  EXPECT_TRUE(out.syncAndClose(true));
  EXPECT_EQ(dir.read("F"), "12345678");
}

TEST(FdStream, TruncateDropsTheTailAfterBufferedWrites) {
  Scratch dir;
  FdStream out(::open((dir / "F").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644), true);
  EXPECT_EQ(out.write("header+member", 13), 13u);
  // The 13 bytes may still be in the buffer; truncate has to reckon with them, or close would
  // write the tail back.
  ASSERT_TRUE(out.truncate(6));
  ASSERT_TRUE(out.seek(0, lh::Stream::Origin::end));
  EXPECT_EQ(out.tell(), 6);
  EXPECT_TRUE(out.close());
  EXPECT_EQ(dir.read("F"), "header");
}

TEST(MakeFolders, MakesWhatIsMissingAndRefusesAFileInTheWay) {
  Scratch dir;
  { std::ofstream(dir / "file") << "x"; }
  ::mkdir((dir / "there").c_str(), 0777);
  const struct {
    const char* what;
    std::string path;
    bool made;
  } cases[] = {
      {"nothing to make", "", true},
      {"already there", dir / "there", true},
      {"three levels", dir / "a/b/c", true},
      {"a trailing slash", dir / "d/e/", true},
      {"a file in its place", dir / "file", false},
      {"a file on the way", dir / "file/f", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(makeFolders(c.path), c.made);
    if (c.made && !c.path.empty()) {
      EXPECT_TRUE(fs::is_directory(c.path));
    }
  }
}

TEST(MakeFolders, GivesEachNewFolderTheMode) {
  Scratch dir;
  // Under a mask of 077 a folder made with 0777 would also read 0700, so the mask is cleared. It
  // is put back before the first assertion that can leave the test.
  const mode_t mask = ::umask(0);
  const bool made = makeFolders(dir / "p/q", 0700);
  ::umask(mask);
  ASSERT_TRUE(made);
  for (const char* folder : {"p", "p/q"}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / folder).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
}

TEST(RealPath, ResolvesLinksAndDotsAndIsEmptyForWhatIsNotThere) {
  Scratch dir;
  ::mkdir((dir / "real").c_str(), 0777);
  ::symlink((dir / "real").c_str(), (dir / "link").c_str());
  // The temporary folder may itself lie behind a link, so the expected path is resolved too.
  const std::string real = realPath(dir / "real");
  ASSERT_FALSE(real.empty());
  EXPECT_EQ(realPath(dir / "link/../link/."), real);
  EXPECT_EQ(realPath(dir / "missing"), "");
}

class LocalTime : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zone = std::getenv("TZ");
    saved_ = zone != nullptr ? zone : "";
    // Tells an unset TZ from an empty one, which saved_ alone cannot.
    hadZone_ = zone != nullptr;
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
  void TearDown() override {
    if (hadZone_)
      ::setenv("TZ", saved_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::string saved_;
  bool hadZone_ = false;
};

TEST_F(LocalTime, StampsClampToWhatTheWordsHoldAndComeBackWhole) {
  // The date word packs years since 1980, month and day; the time word packs hours, minutes and
  // seconds halved, so 30 is stored as 15. 4356000000 does not fit 32 bits: cut to them it would
  // be 61032704, a day in 1971, and clamp to the wrong end.
  const struct {
    const char* what;
    int64_t seconds;
    uint16_t date, time;
  } cases[] = {
      // 1994-07-15 13:45:30
      {"a day in range", 774279930, (14 << 9) | (7 << 5) | 15, (13 << 11) | (45 << 5) | 15},
      {"before 1980", 0, (1 << 5) | 1, 0},
      {"after 2107", 4356000000, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const lh::DosStamp stamp = dosStampOf(c.seconds);
    EXPECT_EQ(stamp.date, c.date);
    EXPECT_EQ(stamp.time, c.time);
  }
  EXPECT_EQ(unixSecondsOf(dosStampOf(774279930)), 774279930);
  EXPECT_EQ(unixSecondsOf(dosStampOf(774279931)), 774279930);  // two-second steps
}

}  // namespace
}  // namespace hostio
