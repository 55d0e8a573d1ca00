// The sample title installed in-process through the Qt front-end (or headless, for replays)
// over scratch drives: the same start-up as the tinstall program, with the windows driven by
// a GuiDriver.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "setup/platform/dos.h"
#include "tests/qt/gui_driver.h"
#include "tests/support/headless_session.h"

namespace qt_test {

enum class Media { floppy, cdrom, download };
const char* MediaName(Media media);

// The distributions of the sample title (sample/make-distribution.sh).
std::filesystem::path Distributions();

class GuiInstall : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Maps drive C: and the drive of `media`; the setup directory is then SetupDir().
  void Prepare(Media media);
  const std::string& SetupDir() const { return setupDir_; }
  std::filesystem::path C() const { return root_ / "c"; }
  // A file of the installation (relative path with "/", any case); empty when it is missing.
  std::filesystem::path Installed(const std::string& relative) const;
  // The installed files, as upper-case relative paths with "/".
  std::vector<std::string> InstalledTree() const;

  // Runs the program with its windows; a person's part is `driver`'s. The exit status as the
  // program gives it: 0 installed, 1 otherwise.
  int RunWindows(GuiDriver& driver, const std::string& recordFile = "");
  // Runs the same installation headless with the answers text.
  int RunHeadless(std::string_view answers);
  const support::HeadlessSession& Session() const { return *session_; }

  std::filesystem::path root_;

 private:
  void ApplyDrives();
  int RunProgram();
  std::string setupDir_;
  std::vector<dos::DriveSpec> drives_;
  std::unique_ptr<support::HeadlessSession> session_;
};

}  // namespace qt_test
