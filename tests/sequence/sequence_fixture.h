// What the install sequence tests share: SETUP.INI texts built key by key, a title's
// distribution written onto scratch drives, and whole runs of the program's application
// object with the install sequence under headless answers.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "setup/config/setup_config.h"
#include "tests/support/headless_session.h"
#include "tests/support/scratch_drives.h"

namespace sequence_test {

// A SETUP.INI text, section by section, keys in the order first set; lines end in CR LF.
class SetupIni {
 public:
  SetupIni& Set(const std::string& section, const std::string& key, const std::string& value);
  SetupIni& Remove(const std::string& section, const std::string& key);
  std::string Text() const;

 private:
  using Keys = std::vector<std::pair<std::string, std::string>>;
  std::vector<std::pair<std::string, Keys>> sections_;
};

// The title "Book": BOOK.EXE to $EXE$, BOOK.DBF to $DATABASE$ (directory DB), default
// directory BOOK, a database description, 1000 bytes required, all [TEXT] paragraphs.
SetupIni BookIni(const std::string& media);

// Release stamps of the distribution's markers, and a later one for installed files.
constexpr support::Stamp kReleaseStamp{0x5A21, 0x6000};  // 2025-01-01
constexpr support::Stamp kLaterStamp{0x5C21, 0x6000};    // 2026-01-01

// Each test gets its own drives (C: fixed, the Windows directory on it), all five required
// faces in the font catalogue, a fresh Program Manager and empty SetupStrings.
class SequenceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Empties every drive folder and leaves only drive C: mapped, for the next row of a table.
  void FreshDrives();
  // The font catalogue with all five required faces, or with none.
  static void SetFacesPresent(bool present);

  // SETUP.INI, BOOK.EXE, BOOK.DBF and the markers exe.dat and title.dat in `setupDir`.
  void WriteDistribution(const std::string& setupDir, const SetupIni& ini);

  // Runs the program whose file is `programFile`, with `commandLine` after its name, under
  // `answers`. The result is RunApplication's.
  int Run(std::string_view answers, const std::string& programFile,
          const std::string& commandLine = "");

  support::HeadlessSession& Session() const { return *session_; }
  std::vector<std::string> MessageTexts() const;
  // The serial-ordered texts of the message boxes whose text contains `piece`.
  size_t CountMessages(std::string_view piece) const;
  bool Completed() const;
  bool Terminated() const;
  // Commands the built-in Program Manager received.
  std::vector<std::string> ProgmanCommands() const;

  support::ScratchDrives drives_;

 private:
  std::unique_ptr<support::HeadlessSession> session_;
  setup::SetupStrings savedStrings_;
};

}  // namespace sequence_test
