// The other kinds of disk image people keep, each installed by the built tinstall as the
// folders it was made of: the same files with the same stamps, the same transcript, and a
// clean --check. A damaged variant of each reader ends with its own line naming the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "host_files.h"
#include "transcript.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDist = E2E_DIST;

using e2e::ReadFile;
using e2e::WriteFile;

// Every file under `base` with its bytes and the stamp it was given from the media (the files
// written by the run itself are stamped now), but the installation's own record, which names
// the medium it came from.
std::map<std::string, std::string> Snapshot(const fs::path& base) {
  const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(base)) {
    const std::string name = fs::relative(entry.path(), base).generic_string();
    if (!entry.is_regular_file() || name.starts_with("WINDOWS/TINSTALL/")) continue;
    const auto stamp = entry.last_write_time();
    files[name] = ReadFile(entry.path()) + "@" +
                  (stamp > hourAgo ? "now" : std::to_string(stamp.time_since_epoch().count()));
  }
  return files;
}

// A change to a zip: the size that a member states, in its local and its central header.
std::function<void(std::string&)> StateSize(const std::string& member, uint32_t size) {
  return [member, size](std::string& b) {
    const auto put = [&](size_t at) {
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(size >> (8 * i) & 0xFF);
    };
    const auto word = [&](size_t at, int bytes) {
      uint32_t value = 0;
      for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(b[at + i]);
      return value;
    };
    for (size_t at = b.find("PK\x01\x02"); at != std::string::npos;
         at = b.find("PK\x01\x02", at + 4)) {
      if (b.compare(at + 46, word(at + 28, 2), member) != 0) continue;
      put(at + 24);
      put(word(at + 42, 4) + 22);
    }
  };
}

class ImageKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kDist / "kinds")) << "run e2e.make_image_kinds first";
    root_ = fs::temp_directory_path() /
            ("tinstall-kinds-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    WriteFile(root_ / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(root_);
  }

  // tinstall with `extra` drives on `what`; the exit status, its transcript and its errors.
  int Run(const std::string& what, const std::string& drives = "",
          const std::string& options = "--unattended") {
    const int status = std::system(Command(what, drives, options).c_str());
    transcript_ = ReadFile(root_ / "t.txt");
    err_ = ReadFile(root_ / "err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The shell command of such a run, on an empty drive C:.
  std::string Command(const std::string& what, const std::string& drives = "",
                      const std::string& options = "--unattended") {
    fs::remove_all(root_ / "c");
    fs::create_directories(root_ / "c");
    WriteFile(root_ / "tinstall.ini", "[Drive C]\nPath=" + (root_ / "c").string() + "\n" + drives +
                                          "[Shell]\nLauncher=\nHelpViewer=\nProgramManager="
                                          "builtin\nMenu=none\n");
    fs::remove(root_ / "t.txt");
    const std::string command =
        "cd '" + root_.string() +
        "' && env -u WINEPREFIX -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
        "FONTCONFIG_FILE='" +
        (root_ / "fonts.conf").string() + "' XDG_STATE_HOME='" + (root_ / "state").string() +
        "' XDG_CONFIG_HOME='" + (root_ / "config").string() + "' XDG_DATA_HOME='" +
        (root_ / "data").string() + "' TMPDIR='" + root_.string() + "'" + path_ +
        " '" TINSTALL_PATH "' --config '" + (root_ / "tinstall.ini").string() + "' " + options +
        " --transcript '" + (root_ / "t.txt").string() + "' '" + what + "' >'" +
        (root_ / "out").string() + "' 2>'" + (root_ / "err").string() + "'";
    return command;
  }

  // The installation from the folders an image was made of.
  void InstallFromFolders(bool floppy) {
    if (floppy) {
      const fs::path disks = kDist / "floppy";
      ASSERT_EQ(Run("A:", "[Drive A]\nKind=removable\nPath=" + (disks / "DISK1").string() +
                              "\nDisks=" + (disks / "DISK1").string() + ";" +
                              (disks / "DISK2").string() + ";" + (disks / "DISK3").string() + "\n"),
                0)
          << err_;
    } else {
      ASSERT_EQ(Run("D:", "[Drive D]\nKind=cdrom\nPath=" + (kDist / "cdrom").string() + "\n"), 0)
          << err_;
    }
    folderTranscript_ = transcript_;
    folderFiles_ = Snapshot(root_ / "c");
  }

  // The temporary folders of runs in the run's $TMPDIR.
  std::set<std::string> Temporaries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_))
      if (entry.path().filename().string().starts_with("tinstall-"))
        names.insert(entry.path().filename().string());
    return names;
  }
  // Nothing copied out of an image or unpacked is left behind.
  void ExpectNoTemporaries() { EXPECT_EQ(Temporaries(), std::set<std::string>{}); }

  fs::path root_;
  std::string path_;  // " PATH='...'" for a run without the usual programs
  std::string transcript_, err_, folderTranscript_;
  std::map<std::string, std::string> folderFiles_;
};

struct Kind {
  const char* name;
  const char* image;  // under DIST/kinds
  bool floppy;
};

const Kind kKinds[] = {
    {"cue sheet, one MODE1/2048 track", "cd2048/TITLE.CUE", false},
    {"cue sheet, MODE1/2352 data and two audio tracks in one file", "mixed/TITLE.CUE", false},
    {"cue sheet, MODE2/2352 data after audio, a WAVE track", "late/TITLE.CUE", false},
    {"whole MODE1/2352 sectors without a cue sheet", "raw/TITLE.BIN", false},
    {"cdrdao table of contents of the mixed-mode BIN", "toc/TITLE.TOC", false},
    {"CloneCD control file, image and subchannels", "clonecd/TITLE.CCD", false},
    {"CHD of the data-after-audio CD", "chd/TITLE.CHD", false},
    {"ImageDisk floppy set", "imd/DISK1.IMD", true},
    {"TeleDisk floppy set", "td0/DISK1.TD0", true},
    {"CopyQM floppy set", "cqm/DISK1.CQM", true},
    {"floppy set of three kinds", "mixed-set/DISK1.IMD", true},
    {"zipped CD-ROM folder", "zip/CDROM.ZIP", false},
    {"zipped floppy folders", "zip/FLOPPY.ZIP", true},
    {"zipped cue sheet and BIN", "zip/CUE.ZIP", false},
    {"zipped floppy images of three kinds", "zip/DISKS.ZIP", true},
};

// Each kind, named on the command line and as the image of a drive, installs as its folders.
TEST_F(ImageKinds, InstallAsTheirFolders) {
  for (bool floppy : {false, true}) {
    bool any = false;
    for (const Kind& kind : kKinds) any = any || kind.floppy == floppy;
    if (!any) continue;
    InstallFromFolders(floppy);
    for (const Kind& kind : kKinds) {
      if (kind.floppy != floppy) continue;
      SCOPED_TRACE(kind.name);
      const std::string image = (kDist / "kinds" / kind.image).string();
      if (!fs::exists(image)) {
        std::cout << "not made here (its tool is not installed): " << kind.name << "\n";
        continue;
      }
      ASSERT_EQ(Run(image), 0) << err_ << transcript_;
      EXPECT_EQ(e2e::WithoutHeader(transcript_), e2e::WithoutHeader(folderTranscript_));
      EXPECT_EQ(Snapshot(root_ / "c"), folderFiles_);
      EXPECT_EQ(err_, "");
      ExpectNoTemporaries();

      // A floppy set as the drive's Images, the disks of its folder in the order of their names.
      std::string drive =
          std::string("[Drive ") + (floppy ? "A" : "D") + "]\nImage=" + image + "\n";
      if (floppy && !image.ends_with(".ZIP")) {
        std::set<std::string> disks;
        for (const auto& entry : fs::directory_iterator(fs::path(image).parent_path()))
          disks.insert(entry.path().string());
        drive = "[Drive A]\nImages=";
        for (const std::string& disk : disks) drive += disk + ";";
        drive += "\n";
      }
      ASSERT_EQ(Run(floppy ? "A:" : "D:", drive), 0) << err_ << transcript_;
      EXPECT_EQ(Snapshot(root_ / "c"), folderFiles_);

      EXPECT_EQ(Run(image, "", "--check"), 0) << ReadFile(root_ / "out") << err_;
      EXPECT_EQ(ReadFile(root_ / "out"), image + ": no problems found\n");
      ExpectNoTemporaries();
    }
  }
}

// Damaged images: one line naming the file and the fault, an installation terminated (1), and
// nothing left of the image's own.
TEST_F(ImageKinds, DamagedImagesNameTheirFault) {
  struct Case {
    const char* what;
    const char* source;  // the folder under DIST/kinds copied
    const char* image;   // the file named, in the copy
    std::function<void(const fs::path&)> damage;
    const char* fault;
    int status = 1;              // 1: terminated; 2: refused before anything starts
    const char* path = nullptr;  // PATH of the run, where not the test's
  };
  const auto edit = [](const char* file, std::function<void(std::string&)> change) {
    return [file, change](const fs::path& dir) {
      std::string bytes = ReadFile(dir / file);
      change(bytes);
      WriteFile(dir / file, bytes);
    };
  };
  const Case cases[] = {
      {"data track cut short", "late", "TITLE.CUE",
       edit("TRACK02.BIN", [](std::string& b) { b.resize(b.size() - 1000); }),
       "track 2 (TRACK02.BIN) is not whole 2352-byte sectors"},
      {"volume larger than its track", "mixed", "TITLE.CUE",
       edit("TITLE.CUE",
            [](std::string& b) {
              const size_t at = b.find("INDEX 01", b.find("TRACK 02"));
              b.replace(at + 9, 8, "00:10:00");
            }),
       "the CD-ROM image is truncated"},
      {"cue naming a missing file", "late", "TITLE.CUE",
       [](const fs::path& dir) { fs::remove(dir / "TRACK03.WAV"); },
       "the cue sheet names TRACK03.WAV, which is not there"},
      {"cue naming itself", "cd2048", "TITLE.CUE",
       edit("TITLE.CUE", [](std::string& b) { b.replace(b.find("TITLE.ISO"), 9, "title.cue"); }),
       "the cue sheet names a cue sheet (title.cue) as a track file"},
      {"cue of binary garbage", "cd2048", "TITLE.CUE",
       edit("TITLE.CUE", [](std::string& b) { b = std::string("FILE \x01\x02\xFF", 8) + b; }),
       "line 1 of the cue sheet: not text"},
      {"sector size that does not fit", "cd2048", "TITLE.CUE",
       edit("TITLE.CUE", [](std::string& b) { b.replace(b.find("MODE1/2048"), 10, "MODE1/2352"); }),
       "track 1 (TITLE.ISO) is not whole 2352-byte sectors"},
      {"table of contents naming more than its file holds", "toc", "TITLE.TOC",
       edit("TITLE.TOC",
            [](std::string& b) {
              const size_t at = b.find("#0 ") + 3;
              b.replace(at, 8, "70:00:00");
            }),
       "track 1 (TITLE.BIN) is truncated (its file holds only part of it)"},
      {"CloneCD control file without its image", "clonecd", "TITLE.CCD",
       [](const fs::path& dir) { fs::remove(dir / "TITLE.IMG"); },
       "the CloneCD control file names TITLE.img, which is not there"},
      {"CHD cut short", "chd", "TITLE.CHD",
       edit("TITLE.CHD", [](std::string& b) { b.resize(b.size() / 2); }),
       "the CHD image is damaged or holds no CD (chdman extractcd failed)"},
      {"CHD without chdman", "chd", "TITLE.CHD", [](const fs::path&) {},
       "reading a CHD image needs chdman (Debian package mame-tools)", 1, "/nonexistent"},
      {"ImageDisk file cut short", "imd", "DISK1.IMD",
       edit("DISK1.IMD", [](std::string& b) { b.resize(30000); }),
       "the ImageDisk floppy image cannot be read (damaged or truncated)"},
      // Bytes on which the library's TeleDisk driver overruns its buffers.
      {"TeleDisk file its reader fails on", "td0", "DISK1.TD0",
       edit("DISK1.TD0", [](std::string& b) { b.replace(200, 200, std::string(200, '\xFF')); }),
       "the TeleDisk floppy image is damaged (reading it fails)"},
      // In the local and the central header alike, which the name is not checked against.
      {"zip whose names leave it", "zip", "CDROM.ZIP",
       edit("CDROM.ZIP",
            [](std::string& b) {
              for (size_t at; (at = b.find("cdrom/SETUP.INI")) != std::string::npos;)
                b.replace(at, 15, "../../SETUP.INI");
            }),
       "the zip holds a name that leaves it (../../SETUP.INI)", 2},
      {"zip bomb", "zip", "CDROM.ZIP", edit("CDROM.ZIP", StateSize("cdrom/INDEX.Z", 3u << 30)),
       "member cdrom/INDEX.Z of the zip expands past a sane size (a zip bomb)", 2},
      {"zip member larger than it says", "zip", "CDROM.ZIP",
       edit("CDROM.ZIP", StateSize("cdrom/INDEX.Z", 1000)),
       "member cdrom/INDEX.Z of the zip expands past its stated size", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!fs::exists(kDist / "kinds" / c.source)) continue;
    const fs::path bad = root_ / "bad";
    fs::remove_all(bad);
    fs::copy(kDist / "kinds" / c.source, bad, fs::copy_options::recursive);
    c.damage(bad);
    const std::string image = (bad / c.image).string();
    path_ = c.path != nullptr ? std::string(" PATH='") + c.path + "'" : "";
    EXPECT_EQ(Run(image), c.status) << err_ << transcript_;
    path_.clear();
    EXPECT_NE(err_.find("tinstall: " + image + ": " + c.fault), std::string::npos) << err_;
    if (c.status == 1) {
      EXPECT_NE(transcript_.find("Setup has been terminated."), std::string::npos) << transcript_;
    }
    ExpectNoTemporaries();
  }
}

// A run killed while it installs from a zip: SIGTERM takes what it unpacked and copied out
// with it; after SIGKILL the next start removes it, but not the folder of a run that lives.
TEST_F(ImageKinds, WhatAKilledRunUnpackedGoesAtTheNextStart) {
  const std::string zip = (kDist / "kinds" / "zip" / "CUE.ZIP").string();
  const fs::path live = root_ / "tinstall-run-1-alive";
  fs::create_directories(live);
  const int lock = ::open((live / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  // A dead run's folder of before it took its lock: its pid (past any pid_max) is gone.
  fs::create_directories(root_ / "tinstall-run-999999999-early");
  for (int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
    // The shell becomes tinstall, so that the wait is for tinstall's end.
    std::string command = Command(zip);
    command.replace(command.find(" && env "), 8, " && exec env ");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setpgid(0, 0);
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Killed while it unpacks: once its folder is there.
    const auto started = [&] {
      for (const std::string& name : Temporaries())
        if (name != live.filename() && !name.ends_with("-early") &&
            fs::exists(root_ / name / ".lock"))
          return true;
      return false;
    };
    int status = 0;
    bool exited = false;
    for (int i = 0; i < 200000 && !exited && !started(); ++i) {
      exited = ::waitpid(child, &status, WNOHANG) == child;
      ::usleep(100);
    }
    ASSERT_FALSE(exited) << "the run ended before it was killed: " << ReadFile(root_ / "err");
    ::kill(-child, signal);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) > 128));
    std::set<std::string> left = Temporaries();
    left.erase(live.filename().string());
    left.erase("tinstall-run-999999999-early");
    EXPECT_EQ(left.size(), signal == SIGKILL ? 1u : 0u);

    ASSERT_EQ(Run(zip), 0) << err_;
    EXPECT_EQ(Temporaries(), std::set<std::string>{live.filename().string()});
  }
  ::close(lock);
}

}  // namespace
