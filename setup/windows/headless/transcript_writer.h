// The transcript's lines (docs/headless.md): what a dialog or message box showed and what it
// was answered. The headless front-end writes them for its runs; the Qt front-end writes the
// same lines for a run in the windows, so that both leave the same record.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/windows/frontend.h"

namespace win::headless {

// The buttons of a message box style, in the order the box shows them.
std::vector<int> MessageBoxButtons(UINT style);

class TranscriptWriter {
 public:
  // Lines go to the platform's transcript unless `sink` is given.
  explicit TranscriptWriter(std::function<void(std::string_view)> sink = nullptr)
      : sink_(std::move(sink)) {}

  void Line(std::string_view line) const;
  // A text as the last field of a line, or, when it has line breaks, as a count and its lines.
  void TextField(std::string head, std::string_view text) const;

  // A dialog as it appears: its caption and every visible control.
  void DialogShown(const WindowPeer& dialog, int serial) const;
  // As it goes: its result (modal) and the values of its edit, list and check boxes.
  void DialogClosed(const WindowPeer& dialog, int serial) const;
  // A text that a shown modeless window changed (its caption or a control's).
  void ModelessText(const WindowPeer& peer, int serial) const;

  void MessageBoxShown(int serial, Window* owner, std::string_view text, std::string_view caption,
                       UINT style) const;
  // `by` says where the answer came from ("by=default", "by=person", ...).
  void MessageBoxAnswered(int serial, int answer, std::string_view by) const;
  void DiskInserted(const DiskRequest& disk, bool inserted) const;
  void Beep(UINT sound) const;

 private:
  std::function<void(std::string_view)> sink_;
};

}  // namespace win::headless
