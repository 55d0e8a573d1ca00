// Window frames where no window manager draws them. With one, dialogs and message boxes ask it
// for a dialog frame (caption, border, no minimise or maximise button). Without one (a bare X
// server, the offscreen platform) each of them gets a frame of the old desktop drawn by the
// front-end: a window of its own just under the dialog, a border and a caption bar with the
// dialog's title, active in dark blue, by which the dialog can be dragged.
#pragma once

#include <QObject>
#include <QWidget>

namespace win::qt {

// True when a window manager decorates the windows (asked once, of the X server).
bool WindowManagerDecorates();

// What a dialog asks of a window manager: a dialog frame with a caption and, when it has a
// system menu, a close box; never a minimise or maximise button. The hints are spelled out, so
// that Qt adds none of its defaults. (A message box gets Qt's dialog hints, the same less the
// spelling out.)
inline Qt::WindowFlags DialogFrameFlags(bool closeBox) {
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (closeBox) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  return flags;
}

inline constexpr int kDecorationBorder = 4;
inline constexpr int kDecorationCaption = 18;

// Frames `window` (a top-level dialog or message box) for as long as it lives, when no window
// manager does. The frame follows the window's showing, moves and title.
void Decorate(QWidget* window);
// The frame of `window`; nullptr when it has none.
QWidget* DecorationOf(const QWidget* window);

}  // namespace win::qt
