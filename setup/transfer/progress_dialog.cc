#include "setup/transfer/progress_dialog.h"
#include "setup/host/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "setup/config/setup_config.h"
#include "setup/host/session/terminal.h"
#include "setup/resources/resources.h"
#include "setup/util/util.h"

namespace setup {
namespace {

constexpr win::UINT kVirtualKeyC = 0x43;  // the mnemonic of "&Cancel", with Alt

// The platform's multiply-divide: a * b / c in 64 bits, rounded half away from zero.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t product = int64_t{a} * b;
  const int64_t half = std::abs(int64_t{c}) / 2;
  const bool negative = (product < 0) != (c < 0);
  const int64_t magnitude = (std::abs(product) + half) / std::abs(int64_t{c});
  return static_cast<int>(negative ? -magnitude : magnitude);
}

}  // namespace

ProgressGauge::ProgressGauge()
    : barBackground{0, 0, 255},
      emptyBackground{255, 255, 255},
      barText{255, 255, 255},
      emptyText{0, 0, 255},
      frame{0, 0, 0} {}

void ProgressGauge::SetPercent(int p) {
  p = std::clamp(p, 0, 100);
  if (p == percent) return;
  percent = static_cast<int16_t>(p);
  Invalidate(true);
  UpdateWindow();
}

void ProgressGauge::OnPaint(win::PaintContext& paint) {
  win::Rect r = GetClientRect();
  // The frame runs along the client rectangle's exclusive edges, as LineTo draws it.
  paint.MoveTo(r.left, r.top);
  paint.LineTo(r.right, r.top, frame);
  paint.LineTo(r.right, r.bottom, frame);
  paint.LineTo(r.left, r.bottom, frame);
  paint.LineTo(r.left, r.top, frame);

  r.left = 1;
  r.top = 1;
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  const int barEnd = std::clamp(1 + MulDiv(width, percent, 100), r.left, std::max(r.left, r.right));

  char text[8];
  std::snprintf(text, sizeof text, "%d%%", static_cast<int>(percent));
  const win::Size extent = paint.GetTextExtent(text);
  const int x = (width - extent.cx) / 2;
  const int y = (height - extent.cy) / 2;

  paint.TextOutOpaqueClipped(x, y, win::Rect{r.left, r.top, barEnd, r.bottom}, text, barBackground,
                             barText);
  paint.TextOutOpaqueClipped(x, y, win::Rect{barEnd, r.top, r.right, r.bottom}, text,
                             emptyBackground, emptyText);
}

win::LRESULT LatchingButton::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  if (message != win::WM_LBUTTONDOWN) return Window::WindowProc(message, wParam, lParam);
  const win::LRESULT result = DefWindowProc(message, wParam, lParam);
  pressed = toggles ? static_cast<int16_t>(!pressed) : int16_t{1};
  // With redrawing off the button keeps the pushed look it has now.
  DefWindowProc(win::WM_SETREDRAW, pressed ? 0 : 1, 0);
  Invalidate(false);
  return result;
}

void LatchingButton::Press() {
  if (!pressed) win::SendMessage(this, win::WM_LBUTTONDOWN, 0, 0);
}

win::LRESULT CancelKeyButton::WindowProc(win::UINT message, win::WPARAM wParam,
                                         win::LPARAM lParam) {
  if (message != win::WM_KEYDOWN && message != win::WM_SYSKEYDOWN)
    return Window::WindowProc(message, wParam, lParam);
  const win::LRESULT result = DefWindowProc(message, wParam, lParam);
  const win::WPARAM wanted = message == win::WM_KEYDOWN ? win::VK_ESCAPE : kVirtualKeyC;
  if (wParam == wanted && owner) win::SendMessage(owner, win::WM_COMMAND, win::IDCANCEL, 0);
  return result;
}

TransferProgressDialog::TransferProgressDialog(bool showNames, win::Window* owner)
    : win::Dialog(showNames ? kTemplateWithNames : kTemplatePlain, owner), keyButton(this) {}

TransferProgressDialog::~TransferProgressDialog() {
  if (IsWindow()) DestroyWindow();
}

bool TransferProgressDialog::Create() {
  if (!win::Dialog::Create()) return false;
  AttachItem(win::IDCANCEL, cancelButton);
  cancelButton.toggles = 0;
  AttachItem(kKeyCatcherId, keyButton);
  return true;
}

bool TransferProgressDialog::OnInitDialog() {
  char caption[300];
  std::snprintf(caption, sizeof caption, res::LoadString(1).c_str(),
                GetSetupStrings().applicationName.c_str());
  SetWindowText(caption);
  if (Parent()) CenterOver(*Parent());
  AttachItem(kGaugeId, gauge);
  return win::Dialog::OnInitDialog();
}

void TransferProgressDialog::OnCancel() {
  // The window stays: the step that sent the current progress message sees the 0 and stops.
  cancelRequested = 1;
  cancelButton.Press();
}

win::LRESULT TransferProgressDialog::WindowProc(win::UINT message, win::WPARAM wParam,
                                                win::LPARAM lParam) {
  if (message == util::WM_TRANSFER_PROGRESS) return OnTransferProgress(wParam, lParam);
  return win::Dialog::WindowProc(message, wParam, lParam);
}

void TransferProgressDialog::ShowTransferNames(std::string fromPath, std::string toPath) {
  SetItemText(kSourceNameId, text::UpperAscii(std::move(fromPath)));
  toPath = text::UpperAscii(std::move(toPath));
  session::ProgressFile(toPath);  // the terminal's progress line, in a headless run
  SetItemText(kTargetNameId, toPath);
  Invalidate(true);
  UpdateWindow();
}

int TransferProgressDialog::ComputePercent() const {
  // A total of 0 has no true percentage; any byte moved is then past it, so the bar is full,
  // as it is for every count beyond a nonzero total.
  if (transferTotalCopy == 0) return bytesDone > 0 ? 100 : 0;
  const uint64_t percent = uint64_t{bytesDone} * 100 / transferTotalCopy;
  return percent >= 100 ? 100 : static_cast<int>(percent);
}

bool TransferProgressDialog::ReportChunk(uint32_t bytes) {
  return win::SendMessage(this, util::WM_TRANSFER_PROGRESS, 0, static_cast<win::LPARAM>(bytes)) !=
         0;
}

win::LRESULT TransferProgressDialog::OnTransferProgress(win::WPARAM, win::LPARAM lParam) {
  // Only the plain pump: the dialog's keyboard navigation is not applied here, so Esc reaches
  // the focused key catcher as a key message.
  win::Msg msg;
  while (win::PeekMessage(msg)) {
    win::TranslateMessage(msg);
    win::DispatchMessage(msg);
  }
  bytesDone += static_cast<uint32_t>(lParam);
  const int percent = ComputePercent();
  if ((percent != shownPercent || repaintPending) && !cancelRequested) {
    shownPercent = percent;
    gauge.SetPercent(percent);
    session::ProgressPercent(percent);
    repaintPending = 0;
  }
  return cancelRequested ? 0 : 1;
}

}  // namespace setup
