// The modeless window that shows how far the transfer has come and takes the user's Cancel.
//
// It is driven entirely by the transfer steps: after every chunk they send it
// WM_TRANSFER_PROGRESS, and only then does it let the program's waiting messages run (a click
// on Cancel, a repaint of the background). There is no timer and no second thread.
#pragma once

#include <cstdint>
#include <string>

#include "setup/windows/framework.h"

namespace setup {

// Paints the gauge control: a blue bar on white with the centred percentage, white over the
// bar and blue over the rest, split exactly at the bar's end.
class ProgressGauge : public win::Window {
 public:
  ProgressGauge();

  // Clamps p to 0..100; repaints at once, but only when the value changes.
  void SetPercent(int p);
  int Percent() const { return percent; }

  void OnPaint(win::PaintContext& paint) override;

  int16_t percent = 0;
  const win::Rgb barBackground;
  const win::Rgb emptyBackground;
  const win::Rgb barText;
  const win::Rgb emptyText;
  const win::Rgb frame;
};

// A push button that, once pressed, stays drawn pushed: its redrawing is switched off.
class LatchingButton : public win::Window {
 public:
  win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
  // Pushes the button as a click would, unless it is already pushed.
  void Press();

  int16_t toggles = 1;
  int16_t pressed = 0;
};

// The hidden, focusable button that turns Esc and Alt+C into the Cancel command.
class CancelKeyButton : public win::Window {
 public:
  explicit CancelKeyButton(win::Window* ownerDialog) : owner(ownerDialog) {}
  win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

  win::Window* owner;
};

class TransferProgressDialog : public win::Dialog {
 public:
  static constexpr int kTemplateWithNames = 107;
  static constexpr int kTemplatePlain = 110;
  static constexpr int kSourceNameId = 1007;
  static constexpr int kTargetNameId = 1008;
  static constexpr int kGaugeId = 1009;
  static constexpr int kKeyCatcherId = 1010;

  // showNames selects the template with the "Transferring from:" and "to:" lines.
  TransferProgressDialog(bool showNames, win::Window* owner);
  ~TransferProgressDialog() override;

  // Creates the window modeless and attaches the Cancel button and the key catcher.
  bool Create();

  bool OnInitDialog() override;
  void OnCancel() override;
  win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

  // Shows the two paths upper-cased (a to z only) and repaints at once.
  void ShowTransferNames(std::string fromPath, std::string toPath);
  // Runs the waiting messages, counts the bytes and advances the gauge; 0 once cancelled.
  win::LRESULT OnTransferProgress(win::WPARAM wParam, win::LPARAM lParam);
  // Sends this window WM_TRANSFER_PROGRESS for a chunk of `bytes`; false asks the sender to
  // stop.
  bool ReportChunk(uint32_t bytes);

  LatchingButton cancelButton;
  CancelKeyButton keyButton;
  ProgressGauge gauge;
  uint32_t transferTotalCopy = 0;  // the byte count that means 100 %
  uint32_t bytesDone = 0;
  int32_t shownPercent = 0;
  int16_t cancelRequested = 0;
  int16_t repaintPending = 1;

 private:
  int ComputePercent() const;
};

}  // namespace setup
