// Pixels: the background's gradient bands, the gauge's colour split at the bar's end, and the
// drawing operations under them.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <set>

#include "setup/app/main_window.h"
#include "setup/config/setup_config.h"
#include "setup/transfer/progress_dialog.h"
#include "setup/windows/qt/paint_context.h"
#include "setup/windows/qt/qt_frontend.h"
#include "tests/qt/gui_driver.h"
#include "tests/support/scratch_drives.h"

namespace qt_test {
namespace {

QRgb Pixel(const QImage& image, int x, int y) {
  return image.pixel(x, y) & 0xFFFFFFu;
}

constexpr QRgb kBlue = 0x0000FF;
constexpr QRgb kWhite = 0xFFFFFF;
constexpr QRgb kBlack = 0x000000;

class Painting : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.AddDrive('C');
    drives_.WriteFile("C:\\SETUP.INI", "[SETUP]\r\nApplication Name=Book\r\n");
    setup::GetSetupStrings().applicationName = "Book";
  }
  void TearDown() override { setup::GetSetupStrings() = {}; }

  support::ScratchDrives drives_;
  QtSession session_;
};

TEST_F(Painting, GradientBandsFillTheClientArea) {
  const struct {
    int height;
    int bandHeight;
    int lastBlue;  // of the bottom row
  } cases[] = {
      {480, 2, 16},   // 480 / 256 + 1 = 2: only the first 240 bands are seen
      {100, 1, 156},  // one-pixel bands from 255 down to 156
      {255, 1, 1},
      {300, 2, 106},
  };
  setup::SetupMainWindow window("C:");
  window.ShowMaximized();
  window.UpdateWindow();
  Settle();  // the window system's maximising first, the sizes below after it
  QWidget* widget = session_.FrontEnd().WidgetOf(window);
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->windowTitle(), QStringLiteral("Book Setup"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    widget->resize(320, c.height);
    Settle();
    ASSERT_EQ(window.GetClientRect().bottom, c.height);
    const QImage image = widget->grab().toImage();
    ASSERT_EQ(image.height(), c.height);
    for (int y = 0; y < c.height; ++y) {
      const QRgb expected = static_cast<QRgb>(255 - y / c.bandHeight);
      // Every pixel of a row has its band's colour, from the left edge to the right one.
      for (int x : {0, 1, 160, 318, 319}) ASSERT_EQ(Pixel(image, x, y), expected) << x << "," << y;
    }
    EXPECT_EQ(Pixel(image, 0, c.height - 1), static_cast<QRgb>(c.lastBlue));
  }
}

// The gauge of a progress window at `percent`, as grabbed from its widget.
QImage GaugeAt(setup::TransferProgressDialog& dialog, int percent) {
  dialog.gauge.SetPercent(percent);
  Settle();
  QWidget* gauge = win::qt::ActiveQt()->WidgetOf(dialog.gauge);
  return gauge->grab().toImage();
}

int BarEnd(int width, int percent) {
  // 1 + (width - 1) * percent / 100, rounded to nearest as the system's multiply-divide does.
  return std::clamp(1 + ((width - 1) * percent * 2 + 100) / 200, 1, width);
}

TEST_F(Painting, GaugeSplitsItsColoursAtTheBarsEnd) {
  setup::SetupMainWindow window("C:");
  window.ShowMaximized();
  setup::TransferProgressDialog dialog(true, &window);
  ASSERT_TRUE(dialog.Create());
  for (int percent : {0, 1, 42, 50, 99, 100}) {
    SCOPED_TRACE(percent);
    const QImage image = GaugeAt(dialog, percent);
    const int width = image.width();
    const int height = image.height();
    const int barEnd = BarEnd(width, percent);
    // The program draws the frame along the top and left edges (its right and bottom lines
    // fall just outside the control); the control's black frame completes it.
    for (int x = 0; x < width; ++x) ASSERT_EQ(Pixel(image, x, 0), kBlack) << x;
    for (int x = 0; x < width; ++x) ASSERT_EQ(Pixel(image, x, height - 1), kBlack) << x;
    for (int y = 0; y < height; ++y) ASSERT_EQ(Pixel(image, 0, y), kBlack) << y;
    for (int y = 0; y < height; ++y) ASSERT_EQ(Pixel(image, width - 1, y), kBlack) << y;
    int barText = 0;
    int emptyText = 0;
    for (int y = 1; y < height - 1; ++y) {
      for (int x = 1; x < width - 1; ++x) {
        const QRgb pixel = Pixel(image, x, y);
        // Blue, white, or the smoothed edge of a letter between them.
        ASSERT_TRUE(qBlue(pixel) == 255 && qRed(pixel) == qGreen(pixel))
            << x << "," << y << " " << std::hex << pixel;
        // Left of the bar's end blue is background and white is text; right of it the other
        // way round.
        const bool whitish = qRed(pixel) > 127;
        if (x < barEnd && whitish) ++barText;
        if (x >= barEnd && !whitish) ++emptyText;
      }
      // Rows above the text show the split alone.
      if (y == 1) {
        for (int x = 1; x < width - 1; ++x)
          ASSERT_EQ(Pixel(image, x, y), x < barEnd ? kBlue : kWhite) << x;
      }
    }
    // "50%" sits in the middle, so at 50 % its left half is white on blue and its right half
    // blue on white; at 0 % all of it is blue on white, at 100 % white on blue.
    EXPECT_EQ(barText > 0, percent >= 50) << barText;
    EXPECT_EQ(emptyText > 0, percent <= 50) << emptyText;
  }
}

TEST(PaintContext, LinesLeaveOutTheirEndPoint) {
  const struct {
    const char* name;
    QPoint from, to;
    std::vector<QPoint> drawn;
  } cases[] = {
      {"rightwards", {1, 1}, {4, 1}, {{1, 1}, {2, 1}, {3, 1}}},
      {"leftwards", {4, 1}, {1, 1}, {{4, 1}, {3, 1}, {2, 1}}},
      {"downwards", {2, 0}, {2, 3}, {{2, 0}, {2, 1}, {2, 2}}},
      {"upwards", {2, 3}, {2, 0}, {{2, 3}, {2, 2}, {2, 1}}},
      {"diagonal", {0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
      {"a point", {2, 2}, {2, 2}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(6, 6, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      win::qt::PainterPaintContext paint(painter, QFont());
      paint.MoveTo(c.from.x(), c.from.y());
      paint.LineTo(c.to.x(), c.to.y(), win::Rgb{0, 0, 0});
    }
    std::set<std::pair<int, int>> drawn;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x)
        if (Pixel(image, x, y) == kBlack) drawn.insert({x, y});
    std::set<std::pair<int, int>> expected;
    for (const QPoint& p : c.drawn) expected.insert({p.x(), p.y()});
    EXPECT_EQ(drawn, expected);
  }
}

TEST(PaintContext, OpaqueTextStaysInsideItsClip) {
  QImage image(60, 20, QImage::Format_RGB32);
  image.fill(Qt::black);
  QFont font = win::qt::QtFrontEnd().DialogFont();
  font.setStyleStrategy(QFont::NoAntialias);
  {
    QPainter painter(&image);
    win::qt::PainterPaintContext paint(painter, font);
    const win::Size extent = paint.GetTextExtent("88%");
    EXPECT_GT(extent.cx, 0);
    EXPECT_EQ(extent.cy, QFontMetrics(font).height());
    // Text running over the clip's right edge is cut there; the clip is filled throughout.
    paint.TextOutOpaqueClipped(5, 2, win::Rect{5, 2, 15, 18}, "88%", win::Rgb{0, 0, 255},
                               win::Rgb{255, 255, 255});
  }
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 60; ++x) {
      const QRgb pixel = Pixel(image, x, y);
      const bool inClip = x >= 5 && x < 15 && y >= 2 && y < 18;
      if (inClip)
        ASSERT_TRUE(pixel == kBlue || pixel == kWhite) << x << "," << y;
      else
        ASSERT_EQ(pixel, kBlack) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace qt_test
