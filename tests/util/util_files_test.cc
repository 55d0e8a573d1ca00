// Existence tests, directory chains, copies and deletes on a scratch drive of the real drive
// layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "setup/host/drives/dos.h"
#include "setup/util/util.h"
#include "setup/windows/framework.h"

namespace fs = std::filesystem;

namespace {

// Answers WM_TRANSFER_PROGRESS from a script and records every chunk size.
// Records each chunk a copy reports and gives the scripted answers (then "go on").
class ProgressRecorder {
 public:
  explicit ProgressRecorder(std::vector<bool> answers = {}) : answers_(answers) {}
  util::CopyProgress Callback() {
    return [this](uint32_t bytes) {
      chunks.push_back(bytes);
      const size_t n = chunks.size() - 1;
      return n < answers_.size() ? answers_[n] : true;
    };
  }
  std::vector<uint32_t> chunks;

 private:
  std::vector<bool> answers_;
};

class ScratchDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("util_files_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "c");
    fs::create_directories(root_ / "a");
    dos::SetDriveMap({{'A', (root_ / "a").string(), dos::DriveKind::removable, {}, {}},
                      {'C', (root_ / "c").string(), dos::DriveKind::fixed, {}, {}}});
  }
  void TearDown() override {
    dos::SetDriveMap({});
    fs::remove_all(root_);
  }

  fs::path Host(const std::string& relative) const { return root_ / "c" / relative; }
  void Write(const std::string& relative, size_t size) const {
    fs::create_directories(Host(relative).parent_path());
    std::ofstream out(Host(relative), std::ios::binary);
    for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7 + i / 251));
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path root_;
};

TEST_F(ScratchDrive, ExistenceTests) {
  Write("TITLES/BOOK.EXE", 10);
  fs::create_directories(Host("TITLES/DATA"));
  Write("PLAIN", 1);
  const struct {
    const char* path;
    int file, dir;
  } cases[] = {
      {"C:\\TITLES\\BOOK.EXE", 1, 0},  // a directory path has no dots
      {"c:\\titles\\book.exe", 1, 0},
      {"C:\\TITLES\\B*.EXE", 1, 0},  // the search takes wildcards
      {"C:\\TITLES\\DATA", 0, 1},
      {"C:\\TITLES\\DATA\\", 0, 1},
      {"C:\\TITLES", 0, 1},
      {"C:\\TITLES\\", 0, 1},
      {"C:\\PLAIN", 1, 1},  // a plain file also counts as a directory entry
      {"C:\\TITLES\\NONE.EXE", 0, 0},
      {"C:\\NONE", 0, 0},
      {"C:\\", 0, 1},
      {"C:", 0, 1},
      {"A:", 0, 1},  // the drive exists, whatever is in it
      {"B:", 0, 0},
      {"B:\\X", 0, 0},
      {"C:\\TITLES\\\\DATA", 0, 0},  // malformed paths are never looked up
  };
  for (const auto& c : cases) {
    EXPECT_EQ(util::FileExists(c.path), c.file) << c.path;
    EXPECT_EQ(util::DirExists(c.path), c.dir) << c.path;
  }
}

TEST_F(ScratchDrive, MakeDirPathCreatesEachLevel) {
  EXPECT_EQ(util::MakeDirPath("C:\\A\\B\\C"), 1);
  EXPECT_TRUE(fs::is_directory(Host("A/B/C")));
  EXPECT_EQ(util::MakeDirPath("C:\\A\\B\\C\\"), 1);  // already there
  EXPECT_EQ(util::MakeDirPath("C:\\A\\D\\"), 1);
  EXPECT_TRUE(fs::is_directory(Host("A/D")));
  EXPECT_EQ(util::MakeDirPath("C:\\"), 1);

  // A plain file in the way passes the existence test but nothing can be made below it.
  Write("FILE", 1);
  EXPECT_EQ(util::MakeDirPath("C:\\FILE\\SUB"), 0);
  EXPECT_EQ(util::MakeDirPath("B:\\SUB"), 0);  // no drive B:
}

TEST_F(ScratchDrive, FileCopyReportsEveryChunk) {
  const struct {
    size_t size;
    std::vector<uint32_t> chunks;
  } cases[] = {
      {25000, {10240, 10240, 4520}},
      {20480, {10240, 10240, 0}},  // the read that finds the end is reported too
      {10239, {10239}},
      {0, {0}},
  };
  for (const auto& c : cases) {
    Write("SRC/IN.DAT", c.size);
    ProgressRecorder progress;
    EXPECT_EQ(util::FileCopy("C:\\SRC\\IN.DAT", "C:\\DST\\SUB\\OUT.DAT", progress.Callback()),
              c.size);
    EXPECT_EQ(progress.chunks, c.chunks) << c.size;
    EXPECT_EQ(Read("DST/SUB/OUT.DAT"), Read("SRC/IN.DAT")) << c.size;
  }
  // Without a progress window the copy is the same.
  Write("SRC/IN.DAT", 30000);
  EXPECT_EQ(util::FileCopy("C:\\SRC\\IN.DAT", "C:\\DST\\OUT2.DAT", nullptr), 30000u);
  EXPECT_EQ(Read("DST/OUT2.DAT"), Read("SRC/IN.DAT"));
}

TEST_F(ScratchDrive, FileCopyCarriesTheStamp) {
  Write("IN.DAT", 100);
  // 1994-03-15 10:20:30
  const uint16_t date = ((1994 - 1980) << 9) | (3 << 5) | 15;
  const uint16_t time = (10 << 11) | (20 << 5) | (30 / 2);
  ASSERT_TRUE(dos::SetFileStamp("C:\\IN.DAT", date, time));
  ASSERT_EQ(util::FileCopy("C:\\IN.DAT", "C:\\OUT.DAT", nullptr), 100u);
  uint16_t copiedDate = 0, copiedTime = 0;
  ASSERT_TRUE(dos::GetFileStamp("C:\\OUT.DAT", copiedDate, copiedTime));
  EXPECT_EQ(copiedDate, date);
  EXPECT_EQ(copiedTime, time);
}

TEST_F(ScratchDrive, FileCopyCancel) {
  Write("IN.DAT", 25000);
  {
    ProgressRecorder progress({false});
    EXPECT_EQ(util::FileCopy("C:\\IN.DAT", "C:\\OUT.DAT", progress.Callback()), 0u);
    EXPECT_EQ(progress.chunks.size(), 1u);
    EXPECT_FALSE(fs::exists(Host("OUT.DAT")));
  }
  {
    // A cancel answered to the last chunk comes too late to stop that file.
    ProgressRecorder progress({true, true, false});
    EXPECT_EQ(util::FileCopy("C:\\IN.DAT", "C:\\OUT.DAT", progress.Callback()), 25000u);
    EXPECT_EQ(Read("OUT.DAT"), Read("IN.DAT"));
  }
}

TEST_F(ScratchDrive, FileCopyRefusals) {
  Write("IN.DAT", 10);
  fs::create_directories(Host("DIR"));
  const struct {
    const char* source;
    const char* destination;
  } cases[] = {
      {"C:\\NONE.DAT", "C:\\OUT.DAT"},        // no source
      {"C:\\DIR", "C:\\OUT.DAT"},             // a directory is no file
      {"C:\\IN.DAT", "C:\\TOOLONGNAME.DAT"},  // destination not an 8.3 path
      {"C:\\IN.DAT", "OUT.DAT"},
      {"C:\\IN.DAT", "B:\\OUT.DAT"},  // no drive to write on
  };
  for (const auto& c : cases)
    EXPECT_EQ(util::FileCopy(c.source, c.destination, nullptr), 0u) << c.source << c.destination;
  EXPECT_FALSE(fs::exists(Host("OUT.DAT")));
  EXPECT_FALSE(fs::exists(Host("TOOLONGNAME.DAT")));
}

TEST_F(ScratchDrive, FileCopyOntoAFullDiskLeavesNothing) {
  // D: takes 5,000 bytes. Whether the write fails on a middle chunk or only when the last
  // buffered bytes reach the disk at close, the copy fails and leaves no partial file.
  const fs::path d = root_ / "d";
  fs::create_directories(d);
  for (size_t size : {size_t{6000}, size_t{25000}}) {
    dos::SetDriveMap({{'C', (root_ / "c").string(), dos::DriveKind::fixed, {}, {}},
                      {'D', d.string(), dos::DriveKind::fixed, 5000, {}}});
    Write("IN.DAT", size);
    EXPECT_EQ(util::FileCopy("C:\\IN.DAT", "D:\\OUT.DAT", nullptr), 0u) << size;
    EXPECT_TRUE(fs::is_empty(d)) << size;  // neither the copy nor its work file
  }
  dos::SetDriveMap({{'C', (root_ / "c").string(), dos::DriveKind::fixed, {}, {}},
                    {'D', d.string(), dos::DriveKind::fixed, 5000, {}}});
  Write("IN.DAT", 4000);
  EXPECT_EQ(util::FileCopy("C:\\IN.DAT", "D:\\OUT.DAT", nullptr), 4000u);
}

TEST_F(ScratchDrive, CopyMatchingFilesSumsPlainFiles) {
  Write("SRC/ONE.TXT", 1000);
  Write("SRC/TWO.TXT", 20000);
  Write("SRC/THREE.DAT", 5);
  Write("SRC/.HIDDEN.TXT", 7);
  fs::create_directories(Host("SRC/SUB.TXT"));
  ProgressRecorder progress;
  EXPECT_EQ(util::CopyMatchingFiles("C:\\SRC", "C:\\NEW\\DST", "*.TXT", progress.Callback()),
            21000u);
  EXPECT_EQ(Read("NEW/DST/ONE.TXT"), Read("SRC/ONE.TXT"));
  EXPECT_EQ(Read("NEW/DST/TWO.TXT"), Read("SRC/TWO.TXT"));
  EXPECT_FALSE(fs::exists(Host("NEW/DST/THREE.DAT")));
  EXPECT_FALSE(fs::exists(Host("NEW/DST/.HIDDEN.TXT")));
  EXPECT_FALSE(fs::exists(Host("NEW/DST/SUB.TXT")));
  EXPECT_EQ(progress.chunks.size(), 1u + 2u);

  // A file that cannot be copied adds nothing and the walk goes on: 1,000 bytes fit on D:,
  // 20,000 do not.
  const fs::path d = root_ / "d";
  fs::create_directories(d);
  dos::SetDriveMap({{'C', (root_ / "c").string(), dos::DriveKind::fixed, {}, {}},
                    {'D', d.string(), dos::DriveKind::fixed, 15000, {}}});
  EXPECT_EQ(util::CopyMatchingFiles("C:\\SRC", "D:\\", "*.TXT", nullptr), 1000u);
  EXPECT_TRUE(fs::exists(d / "ONE.TXT"));
  EXPECT_FALSE(fs::exists(d / "TWO.TXT"));

  EXPECT_EQ(util::CopyMatchingFiles("C:\\NONE", "C:\\DST", "*.*", nullptr), 0u);
  EXPECT_EQ(util::CopyMatchingFiles("C:\\SRC", "C:\\BAD.DIR", "*.*", nullptr), 0u);
  EXPECT_EQ(util::CopyMatchingFiles("C:\\SRC", "B:\\DST", "*.*", nullptr), 0u);
}

TEST_F(ScratchDrive, RemoveFile) {
  Write("DIR/KEEP.DAT", 1);
  EXPECT_EQ(util::RemoveFile("C:\\DIR\\KEEP.DAT"), 1);
  EXPECT_EQ(util::RemoveFile("C:\\DIR\\KEEP.DAT"), 0);
}

}  // namespace
