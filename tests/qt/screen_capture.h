// The screen as a person sees it, for screenshots: the offscreen platform draws no window
// decorations, so each window gets a caption bar and border in the style of the old desktop
// around the pixels its widget renders.
#pragma once

#include <QImage>
#include <QWidget>

namespace qt_test {

// Height of a drawn caption bar, and of the border around a dialog.
inline constexpr int kCaptionHeight = 20;
inline constexpr int kBorder = 4;

// The whole screen, `screen` pixels large, with the background window's caption above its
// client area: the frame, then every visible dialog and message box in the order they came
// up, the last one active.
QImage CaptureScreen(QSize screen, bool backgroundOnly = false);
// One window with its caption and border.
QImage CaptureWindow(QWidget* window, bool active);

}  // namespace qt_test
