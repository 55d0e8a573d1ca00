/*
 * Feeds byte counts to the transfer progress window as messages and checks the answer, the stored
 * percentage and the gauge against each other. Scripted headless sessions inject a Cancel click, a
 * focus change or a key at a given pump, so a test can look at the window right after the event.
 * The gauge is also read back pixel by pixel, since a correct number says nothing about where the
 * bar ends. Sessions are declared before the dialogs that use them, so the dialogs are destroyed
 * first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/config/setup_config.h"
#include "setup/transfer/progress_dialog.h"
#include "setup/util/util.h"
#include "setup/windows/frontend.h"
#include "tests/support/headless_session.h"

namespace {

using setup::TransferProgressDialog;

constexpr win::Rgb kBlue{0, 0, 255};
constexpr win::Rgb kWhite{255, 255, 255};
constexpr win::Rgb kBlack{0, 0, 0};

// The byte count travels in the LPARAM. The answer comes back to the copying code: 1 means go on,
// 0 means a cancel has been requested.
win::LRESULT Report(TransferProgressDialog& dialog, uint32_t bytes) {
  return win::SendMessage(&dialog, util::WM_TRANSFER_PROGRESS, 0, static_cast<win::LPARAM>(bytes));
}

struct PercentCase {
  const char* name;
  uint32_t total;
  std::vector<uint32_t> reports;
  // Must be as long as reports, because the loop indexes both with the same i.
  std::vector<int> shown;  // after each report
};

// Reports add up, and the percentage is the sum times 100 divided by the total, cut at 100. With a
// total of 3, two reports of 1 give 200 / 3 = 66. 45000000 * 100 is 4500000000, more than the
// 4294967295 a 32-bit unsigned value can hold.
TEST(ProgressDialog, PercentOfTheTotal) {
  const PercentCase cases[] = {
      {"first 10240 of a million is 1%", 1000000, {10240}, {1}},
      {"the whole total is 100% and stays there", 1000000, {500000, 500000, 10240}, {50, 100, 100}},
      {"more than the total keeps 100%", 1000, {600, 600, 600}, {60, 100, 100}},
      {"45M of 50M is 90% (the product needs 64 bits)", 50000000, {45000000}, {90}},
      {"rounds down", 3, {1, 1}, {33, 66}},
      {"a total of 0 shows 0% until bytes move, then 100%", 0, {0, 1, 5000}, {0, 100, 100}},
  };
  for (const PercentCase& c : cases) {
    SCOPED_TRACE(c.name);
    support::HeadlessSession session;
    TransferProgressDialog dialog(false, nullptr);
    ASSERT_TRUE(dialog.Create());
    dialog.transferTotalCopy = c.total;
    for (size_t i = 0; i < c.reports.size(); ++i) {
      EXPECT_EQ(Report(dialog, c.reports[i]), 1);
      EXPECT_EQ(dialog.shownPercent, c.shown[i]) << "after report " << i;
      EXPECT_EQ(dialog.gauge.Percent(), c.shown[i]);
    }
  }
}

TEST(ProgressDialog, CaptionNamesAndTemplates) {
  // The strings are shared by the whole process, so the name is cleared again at the end. The
  // ampersand has to reach the caption as it is, neither dropped nor doubled.
  setup::GetSetupStrings().applicationName = "Law & Order";
  support::HeadlessSession session;
  {
    TransferProgressDialog dialog(true, nullptr);
    ASSERT_TRUE(dialog.Create());
    EXPECT_NE(session.LastDialog(TransferProgressDialog::kTemplateWithNames), nullptr);
    EXPECT_EQ(dialog.GetWindowText(), "Law & Order Setup");
    // The paths go in as lower case and are expected in capitals: 1007 shows the source and 1008
    // the destination.
    dialog.ShowTransferNames("d:\\setup\\book.exe", "c:\\Book\\book.exe");
    EXPECT_EQ(dialog.GetItemText(1007, 300), "D:\\SETUP\\BOOK.EXE");
    EXPECT_EQ(dialog.GetItemText(1008, 300), "C:\\BOOK\\BOOK.EXE");
  }
  TransferProgressDialog plain(false, nullptr);
  ASSERT_TRUE(plain.Create());
  const auto* shown = session.LastDialog(TransferProgressDialog::kTemplatePlain);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->ShownControl(1007), nullptr);
  EXPECT_EQ(shown->ShownControl(1008), nullptr);
  setup::GetSetupStrings().applicationName.clear();
}

TEST(ProgressDialog, CancelClickFreezesTheBarAndLatchesTheButton) {
  // Dialog 110 is the template without file names, which the constructor's false selects; 107 is
  // the one with names. A script section for the wrong number would not reach this window.
  support::HeadlessSession session("[Dialog 110]\nCancelAfter=2\n");
  TransferProgressDialog dialog(false, nullptr);
  ASSERT_TRUE(dialog.Create());
  dialog.transferTotalCopy = 100;
  EXPECT_EQ(Report(dialog, 10), 1);
  EXPECT_EQ(dialog.shownPercent, 10);
  // The click is dispatched inside the second report, which answers 0.
  EXPECT_EQ(Report(dialog, 10), 0);
  EXPECT_EQ(Report(dialog, 50), 0);
  // The display stays at 10 while the byte count goes on: 10 + 10 + 50 = 70. Reports after a
  // cancel are therefore still counted, but no longer shown.
  EXPECT_EQ(dialog.shownPercent, 10);
  EXPECT_EQ(dialog.gauge.Percent(), 10);
  EXPECT_EQ(dialog.bytesDone, 70u);
  EXPECT_EQ(dialog.cancelRequested, 1);
  // A cancel sets a flag and leaves the window open, so further reports still find a receiver.
  // Closing it is left to the code that runs the transfer.
  EXPECT_TRUE(dialog.IsWindow());
  EXPECT_EQ(dialog.cancelButton.pressed, 1);
  ASSERT_NE(dialog.cancelButton.Peer(), nullptr);
  EXPECT_TRUE(dialog.cancelButton.Peer()->shownPushed);
  EXPECT_FALSE(dialog.cancelButton.Peer()->redraw);
  EXPECT_TRUE(session.Contains("event 1 pump=2 click 2"));
}

// The key arrives inside the first report, so a key that cancels turns that very answer into 0.
// Moving the focus to control 2 first takes the key catcher out of play, and the same Esc then has
// no effect.
TEST(ProgressDialog, KeysReachTheHiddenButtonOnlyWithTheFocus) {
  struct KeyCase {
    const char* name;
    const char* events;
    bool cancels;
  };
  const KeyCase cases[] = {
      {"Esc on the key catcher", "KeyAfter=1,Esc\n", true},
      {"Alt+C on the key catcher", "KeyAfter=1,Alt+C\n", true},
      {"C without Alt", "KeyAfter=1,C\n", false},
      {"Esc with the focus on Cancel", "FocusAfter=1,2\nKeyAfter=1,Esc\n", false},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    support::HeadlessSession session(std::string("[Dialog 107]\n") + c.events);
    TransferProgressDialog dialog(true, nullptr);
    ASSERT_TRUE(dialog.Create());
    dialog.transferTotalCopy = 1000;
    EXPECT_EQ(Report(dialog, 1) == 0, c.cancels);
    EXPECT_EQ(dialog.cancelRequested == 1, c.cancels);
    EXPECT_EQ(dialog.cancelButton.pressed == 1, c.cancels);
    if (c.cancels) {
      EXPECT_TRUE(dialog.cancelButton.Peer()->shownPushed);
    }
    // Esc ends an ordinary dialog; here the window has to survive in all four cases, cancelled or
    // not.
    EXPECT_TRUE(dialog.IsWindow());
  }
}

// The gauge's own pixels after SetPercent.
win::Raster PaintGauge(TransferProgressDialog& dialog, int percent) {
  // The gauge is set directly, so the dialog's byte count and total play no part in the picture.
  dialog.gauge.SetPercent(percent);
  return win::GrabWindow(dialog.gauge);
}

TEST(ProgressGauge, PaintsTheFrameAndSplitsTheColoursAtTheBarsEnd) {
  support::HeadlessSession session;
  TransferProgressDialog dialog(false, nullptr);
  ASSERT_TRUE(dialog.Create());
  const win::Rect client = dialog.gauge.GetClientRect();
  // Column 0 belongs to the frame line, which leaves one column less than the client width for the
  // bar.
  const int width = client.right - 1;
  ASSERT_GT(width, 100);

  struct GaugeCase {
    int percent;
    bool textOverBar, textOverEmpty;  // "NN%" sits in the middle
  };
  // At 50% the bar ends inside the centred text, at 42% it stops short of the text, and at 100% no
  // empty part is left for text to stand on.
  for (const GaugeCase& c :
       {GaugeCase{50, true, true}, GaugeCase{42, false, true}, GaugeCase{100, true, false}}) {
    const int percent = c.percent;
    SCOPED_TRACE(percent);
    const win::Raster r = PaintGauge(dialog, percent);
    ASSERT_EQ(r.width, client.right);
    ASSERT_EQ(r.height, client.bottom);
    // The frame line runs along the top and the left (the other two edges lie outside).
    for (int x = 0; x < r.width; ++x) EXPECT_EQ(r.At(x, 0), kBlack) << x;
    for (int y = 0; y < r.height; ++y) EXPECT_EQ(r.At(0, y), kBlack) << y;

    // Adding 50 before the division rounds to the nearest column. With a width of 200, 42% gives
    // (8400 + 50) / 100 = 84 and an end of 85, so columns 1 to 84 are blue.
    const int barEnd = std::min(1 + (width * percent + 50) / 100, r.width);
    // Row 1 lies above the digits, so it shows the two backgrounds with no text in the way.
    for (int x = 1; x < r.width; ++x) EXPECT_EQ(r.At(x, 1), x < barEnd ? kBlue : kWhite) << x;
    // Every pixel of a column is either the part's background or the other part's colour
    // (its text); the text's colour flips exactly where the bar ends.
    bool textOverBar = false, textOverEmpty = false;
    for (int y = 1; y < r.height; ++y) {
      for (int x = 1; x < r.width; ++x) {
        const win::Rgb p = r.At(x, y);
        if (x < barEnd) {
          ASSERT_TRUE(p == kBlue || p == kWhite) << x << "," << y;
          textOverBar |= p == kWhite;
        } else {
          ASSERT_TRUE(p == kWhite || p == kBlue) << x << "," << y;
          textOverEmpty |= p == kBlue;
        }
      }
    }
    EXPECT_EQ(textOverBar, c.textOverBar);
    EXPECT_EQ(textOverEmpty, c.textOverEmpty);
    if (percent == 50) {
      // "50%" is centred, so the split runs through its glyphs: some row has white text left
      // of the bar's end and blue text right of it.
      bool split = false;
      for (int y = 1; y < r.height; ++y) {
        bool whiteLeft = false, blueRight = false;
        for (int x = 1; x < r.width; ++x) {
          if (x < barEnd && r.At(x, y) == kWhite) whiteLeft = true;
          if (x >= barEnd && r.At(x, y) == kBlue) blueRight = true;
        }
        split |= whiteLeft && blueRight;
      }
      EXPECT_TRUE(split);
    }
  }

  // 0% draws no bar at all: the whole inside is white with blue text.
  const win::Raster empty = PaintGauge(dialog, 0);
  for (int y = 1; y < empty.height; ++y)
    for (int x = 1; x < empty.width; ++x) EXPECT_NE(empty.At(x, y), kBlack);
  // The formula above gives 1 + (0 + 50) / 100 = 1 for 0%, so the first inside column already
  // belongs to the empty part.
  EXPECT_EQ(empty.At(1, 1), kWhite);
}

}  // namespace
