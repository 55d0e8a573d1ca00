// The sample title installed in-process through the Qt front-end (or headless, for replays)
// over scratch drives: the same start-up as the tinstall program, with the windows driven by
// a GuiDriver.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "setup/host/drives/dos.h"
#include "tests/qt/gui_driver.h"
#include "tests/support/headless_session.h"

namespace win::qt {
class QtFrontEnd;
}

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
  // The installation directory on C:, relative with "/" ("MERIDIAN", the title's default).
  void SetInstallDir(std::string relative) { installDir_ = std::move(relative); }
  // A file of the installation (relative path with "/", any case); empty when it is missing.
  std::filesystem::path Installed(const std::string& relative) const;
  // Empties drive C: but for the Windows directory, for a second run on a fresh machine.
  void FreshMachine();
  // The installed files, as upper-case relative paths with "/".
  std::vector<std::string> InstalledTree() const;

  // Runs the program with its windows; a person's part is `driver`'s. The exit status as the
  // program gives it: 0 installed, 1 otherwise.
  // `prepare` is called with the front-end before the program starts.
  int RunWindows(GuiDriver& driver, const std::string& recordFile = "",
                 const std::function<void(win::qt::QtFrontEnd&)>& prepare = nullptr);
  // Runs the same installation headless with the answers text.
  int RunHeadless(std::string_view answers);
  const support::HeadlessSession& Session() const { return *session_; }

  std::filesystem::path root_;

 private:
  void ApplyDrives();
  int RunProgram();
  std::string setupDir_;
  std::string installDir_ = "MERIDIAN";
  Media media_ = Media::cdrom;
  std::vector<dos::DriveSpec> drives_;
  std::unique_ptr<support::HeadlessSession> session_;
};

}  // namespace qt_test
