// The raster painting of the headless front-end, dialog units, and what a window shows.
#include <gtest/gtest.h>

#include "setup/windows/frontend.h"
#include "setup/windows/headless/headless_frontend.h"
#include "tests/support/headless_session.h"
#include "tests/windows/test_windows.h"

namespace {

using win::Rgb;
using win::headless::RasterPaintContext;

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kWhite{255, 255, 255};
// No test paints with this colour, so a pixel that still has it was not touched.
constexpr Rgb kNone{1, 2, 3};

win::Raster Blank(int width, int height) {
  // The width is widened before the multiplication, so the product is worked out as size_t and not
  // as int.
  return win::Raster{width, height, std::vector<Rgb>(static_cast<size_t>(width) * height, kNone)};
}

// Right and bottom edges are not part of a rectangle. The red one, from -3 to 2, covers columns 0
// and 1 only, so (2, 1) stays unpainted. The blue one is cut at the raster's edge and covers
// columns 8 and 9 of rows 3 and 4.
TEST(Raster, FillsAreClippedToTheRaster) {
  win::Raster raster = Blank(10, 5);
  RasterPaintContext paint(raster);
  paint.FillRect({-3, -3, 2, 2}, kRed);
  paint.FillRect({8, 3, 20, 20}, kBlue);
  paint.FillRect({5, 5, 4, 4}, kWhite);  // empty
  EXPECT_EQ(raster.At(0, 0), kRed);
  EXPECT_EQ(raster.At(1, 1), kRed);
  EXPECT_EQ(raster.At(2, 1), kNone);
  EXPECT_EQ(raster.At(9, 4), kBlue);
  EXPECT_EQ(raster.At(7, 4), kNone);
}

// A line stops one pixel short of its end but moves the position there, so joined lines paint each
// corner once. The blue line covers rows 0 to 2 of column 4, and the white one starts at (4, 3)
// and stops at column 2.
TEST(Raster, LinesLeaveOutTheirEndPoint) {
  win::Raster raster = Blank(6, 6);
  RasterPaintContext paint(raster);
  paint.MoveTo(0, 0);
  paint.LineTo(4, 0, kRed);
  paint.LineTo(4, 3, kBlue);
  paint.LineTo(1, 3, kWhite);  // backwards
  EXPECT_EQ(raster.At(0, 0), kRed);
  EXPECT_EQ(raster.At(3, 0), kRed);
  EXPECT_EQ(raster.At(4, 0), kBlue);  // the corner belongs to the next line
  EXPECT_EQ(raster.At(4, 2), kBlue);
  EXPECT_EQ(raster.At(4, 3), kWhite);
  EXPECT_EQ(raster.At(2, 3), kWhite);
  EXPECT_EQ(raster.At(1, 3), kNone);
  paint.MoveTo(5, 4);
  paint.LineTo(5, 9, kRed);  // off the raster: clipped
  EXPECT_EQ(raster.At(5, 5), kRed);
}

// Three characters make 18 pixels, so each takes 6. With the text starting at x = 2, the second
// character spans 8 to 13 and is cut by the split at 10. Both calls use the same start and differ
// only in clip and colours, background first, so the halves join without a shift.
TEST(Raster, OpaqueTextFillsItsClipAndDrawsGlyphBoxesInside) {
  win::Raster raster = Blank(40, 13);
  RasterPaintContext paint(raster);
  EXPECT_EQ(paint.GetTextExtent("42%").cx, 18);
  EXPECT_EQ(paint.GetTextExtent("42%").cy, 13);
  // The split of a gauge: white text over blue up to x = 10, blue over white after it.
  paint.TextOutOpaqueClipped(2, 0, {0, 0, 10, 13}, "42%", kBlue, kWhite);
  paint.TextOutOpaqueClipped(2, 0, {10, 0, 40, 13}, "42%", kWhite, kBlue);
  EXPECT_EQ(raster.At(0, 0), kBlue);   // background of the bar part
  EXPECT_EQ(raster.At(4, 5), kWhite);  // first glyph, over the bar
  EXPECT_EQ(raster.At(9, 5), kWhite);  // second glyph, cut at the clip
  EXPECT_EQ(raster.At(10, 5), kBlue);  // second glyph, past the split
  EXPECT_EQ(raster.At(11, 5), kBlue);
  EXPECT_EQ(raster.At(12, 5), kBlue);
  EXPECT_EQ(raster.At(13, 5), kWhite);  // between glyphs
  EXPECT_EQ(raster.At(30, 5), kWhite);  // right of the text
  EXPECT_EQ(raster.At(4, 1), kBlue);    // above the glyph box
}

// Horizontal units are worth 1.5 pixels and vertical ones 13/8, with halves rounded up. Position
// and size are rounded separately: 7 gives 10.5, so 11, and 203 gives 304.5, so 305, and the right
// edge is 316. Scaling the sum of 210 would give 315.
TEST(Geometry, DialogUnitsScaleByTheAverageCharacter) {
  support::HeadlessSession session;
  struct Row {
    int x, y, cx, cy;
    win::Rect expected;
  };
  for (const Row& row :
       {Row{0, 0, 277, 107, {0, 0, 416, 174}}, Row{7, 88, 203, 12, {11, 143, 316, 163}},
        Row{21, 60, 235, 13, {32, 98, 385, 119}}, Row{270, 100, 6, 6, {405, 163, 414, 173}}}) {
    const win::Rect r = win::DialogUnitsToPixels(row.x, row.y, row.cx, row.cy);
    EXPECT_EQ(
        (std::array{r.left, r.top, r.right, r.bottom}),
        (std::array{row.expected.left, row.expected.top, row.expected.right, row.expected.bottom}))
        << row.x << "," << row.y;
  }
}

class RedGauge : public win::Window {
 public:
  void OnPaint(win::PaintContext& paint) override { paint.FillRect(GetClientRect(), kRed); }
};

// The two halves meet at bottom / 2, which is row 240 of the 480, so the corner pixels show
// whether the whole area was painted.
class StripedFrame : public framework_test::RecordingFrame {
 public:
  void OnPaint(win::PaintContext& paint) override {
    const win::Rect r = GetClientRect();
    paint.FillRect({r.left, r.top, r.right, r.bottom / 2}, kBlue);
    paint.FillRect({r.left, r.bottom / 2, r.right, r.bottom}, kRed);
  }
};

// The first UpdateWindow paints and leaves the window valid, so the second writes nothing.
// Invalidate makes it due again, and pumping the messages paints it, which gives two lines for
// four calls.
TEST(Painting, AFrameRepaintIsOneLine) {
  support::HeadlessSession session;
  StripedFrame frame;
  frame.Create("Book Setup");
  frame.ShowMaximized();
  frame.UpdateWindow();
  frame.UpdateWindow();  // valid now: nothing to do
  frame.Invalidate();
  framework_test::Pump();
  EXPECT_EQ(session.Lines(), (std::vector<std::string>{"paint frame 640x480: Book Setup",
                                                       "paint frame 640x480: Book Setup"}));
  // The transcript has been compared already, so the grab cannot change the lines counted above.
  const win::Raster pixels = win::GrabWindow(frame);
  ASSERT_EQ(pixels.width, 640);
  ASSERT_EQ(pixels.height, 480);
  EXPECT_EQ(pixels.At(0, 0), kBlue);
  EXPECT_EQ(pixels.At(639, 479), kRed);
  frame.DestroyWindow();
}

TEST(Painting, ADialogShowsItsControlsAtTheirPlaces) {
  support::HeadlessSession session;
  framework_test::ScriptedDialog dialog(110, nullptr);
  RedGauge gauge;
  dialog.onInit = [&](framework_test::ScriptedDialog& d) {
    // The gauge takes the place of control 1009 and is sized to it, as the width check at the end
    // shows. It is attached during init, when the dialog's controls exist.
    d.AttachItem(1009, gauge);
    return true;
  };
  ASSERT_TRUE(dialog.Create());
  framework_test::Pump();
  const win::Raster pixels = win::GrabWindow(dialog);
  ASSERT_EQ(pixels.width, 416);
  // The control lies at 32, 68 to 385, 89 in pixels. The edges are exclusive, so the last red
  // pixel is (384, 88), and (385, 89) already shows the dialog's grey.
  const win::Rect place = win::DialogUnitsToPixels(21, 42, 235, 13);
  EXPECT_EQ(pixels.At(place.left, place.top), kRed);
  EXPECT_EQ(pixels.At(place.right - 1, place.bottom - 1), kRed);
  EXPECT_EQ(pixels.At(place.right, place.bottom), (Rgb{192, 192, 192}));
  EXPECT_EQ(gauge.GetClientRect().right, place.right - place.left);
}

}  // namespace
