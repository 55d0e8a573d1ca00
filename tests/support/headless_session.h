// A headless run inside a test: installs the headless front-end with the answers given as
// text, sends the transcript to a scratch file (so the lines that other parts of the platform
// write, such as recorded program starts, are there too), and lets the test look at what was
// shown. The destructor removes the front-end and closes the transcript.
//
//   support::HeadlessSession session("[MessageBox]\ndoes not exist=Yes\n");
//   ... run the code under test ...
//   EXPECT_TRUE(session.Contains("Do you want Setup to create it?"));
//   EXPECT_EQ(session.MessageBoxes().at(0).answer, win::IDYES);
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "setup/windows/headless/headless_frontend.h"

namespace support {

class HeadlessSession {
 public:
  // A parse error in `answers` fails the test.
  explicit HeadlessSession(std::string_view answers = {});
  ~HeadlessSession();
  HeadlessSession(const HeadlessSession&) = delete;
  HeadlessSession& operator=(const HeadlessSession&) = delete;

  // The transcript so far, one entry per line.
  std::vector<std::string> Lines() const;
  // The transcript so far, lines joined by "\n".
  std::string Transcript() const;
  // A piece of the transcript, verbatim; "\n" matches a line break.
  bool Contains(std::string_view piece) const;

  win::headless::HeadlessFrontEnd& FrontEnd() const { return *frontEnd_; }
  const std::vector<win::headless::MessageBoxRecord>& MessageBoxes() const {
    return frontEnd_->MessageBoxes();
  }
  const std::vector<win::headless::DialogRecord>& Dialogs() const { return frontEnd_->Dialogs(); }
  // The last showing of dialog `templateId`, nullptr when it was not shown.
  const win::headless::DialogRecord* LastDialog(int templateId) const;
  bool Aborted() const { return frontEnd_->Aborted(); }
  const std::string& AbortReason() const { return frontEnd_->AbortReason(); }

 private:
  std::filesystem::path transcript_;
  win::headless::HeadlessFrontEnd* frontEnd_ = nullptr;
};

}  // namespace support
