// The real program on a virtual X screen against the reference service: the sample whiteboard
// with its owner and strokes in two pens, and a stroke the service pushes appearing on it.
// Screenshots go to build/ui-shots.

#include "display_session.h"

#include <QImage>

#include <gtest/gtest.h>

namespace nestbay::testing {
namespace {

using WhiteboardEndToEnd = OnScreenTest;

TEST_F(WhiteboardEndToEnd, TheSampleWhiteboardShowsItsStrokesAndAPushedStrokeAppears) {
  ReferenceService& service = session().service();
  LineStream& log = session().log();

  // The sample whiteboard (column 4, row 2, 5 x 2) asks for lists 9 and 17 and shows them in turn.
  ASSERT_TRUE(service.waitForLogLine(
      [](const QString& line) { return line.startsWith("<- ") && line.contains("get_whiteboard_data_for_board"); },
      30s));
  const QRect tile(4 * 160, 1080 / 2, 5 * 160, 1080 / 2);
  const QColor red(0xE5, 0x39, 0x35), blue(0x1E, 0x88, 0xE5), green(0x43, 0xA0, 0x47);
  const QImage before = session().waitForSteadyShot(
      QStringLiteral("whiteboard-end-to-end"), tile,
      [&](const QImage& shot) { return countPixels(shot, tile, red) > 300 && countPixels(shot, tile, blue) > 100; },
      40s);
  ASSERT_FALSE(before.isNull());
  EXPECT_GT(countPixels(before, tile, red), 300) << "Morgan's house";
  EXPECT_GT(countPixels(before, tile, blue), 100) << "Alex's sun";
  EXPECT_EQ(countPixels(before, tile, green), 0);

  const qsizetype mark = log.mark();
  ASSERT_TRUE(service.sendOrder(QStringLiteral("whiteboard-add 9")));
  ASSERT_TRUE(log.waitFor(QStringLiteral("\"action\":\"add\""), 10s, mark));
  // At once while list 9 is on screen, else on its next turn.
  const QImage after = session().waitForSteadyShot(
      QStringLiteral("whiteboard-end-to-end-added"), tile,
      [&](const QImage& shot) { return countPixels(shot, tile, green) > 300 && countPixels(shot, tile, red) > 300; },
      40s);
  EXPECT_GT(countPixels(after, tile, green), 300) << "the pushed zigzag";
  EXPECT_GT(countPixels(after, tile, red), 300) << "drawn over the house, which stays";
}

}  // namespace
}  // namespace nestbay::testing
