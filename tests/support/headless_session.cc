/*
 * Installs a headless front-end and a transcript file for the lifetime of one object and reads the
 * transcript back from disk for queries. The destructor removes the front-end before it closes and
 * deletes the file. Lines and Contains go through Transcript, so a call sees the file as it stands
 * at that moment. Both are set through global functions, so two sessions must not overlap.
 */
#include "tests/support/headless_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "setup/host/log.h"

namespace support {

HeadlessSession::HeadlessSession(std::string_view answers) {
  static int counter = 0;
  transcript_ =
      std::filesystem::temp_directory_path() /
      ("headless-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".transcript");
  if (!platform::OpenTranscript(transcript_.string()))
    ADD_FAILURE() << "cannot write " << transcript_;
  win::headless::Answers parsed;
  std::string error;
  if (!parsed.Parse(answers, error)) ADD_FAILURE() << "answers: " << error;
  auto frontEnd = std::make_unique<win::headless::HeadlessFrontEnd>(std::move(parsed));
  // The pointer is taken before ownership moves away; it is valid until the destructor installs
  // nullptr.
  frontEnd_ = frontEnd.get();
  win::SetFrontEnd(std::move(frontEnd));
}

HeadlessSession::~HeadlessSession() {
  win::SetFrontEnd(nullptr);
  platform::OpenTranscript("");
  std::error_code ignored;
  std::filesystem::remove(transcript_, ignored);
}

std::string HeadlessSession::Transcript() const {
  std::ifstream in(transcript_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string out = text.str();
  // Drops one final line break, so "a\nb\n" gives Lines two entries, not three.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::vector<std::string> HeadlessSession::Lines() const {
  std::vector<std::string> lines;
  const std::string text = Transcript();
  if (text.empty()) return lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

bool HeadlessSession::Contains(std::string_view piece) const {
  return Transcript().find(piece) != std::string::npos;
}

const win::headless::DialogRecord* HeadlessSession::LastDialog(int templateId) const {
  const auto& dialogs = frontEnd_->Dialogs();
  for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
    if (it->templateId == templateId) return &*it;
  return nullptr;
}

}  // namespace support
