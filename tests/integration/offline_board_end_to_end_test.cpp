// The real program on a virtual X screen against the reference service: a display that showed its
// board starts again while the service is away and shows the kept board with the offline mark, and
// fetches anew once the service is back; one that was never paired keeps the error screen.
// Screenshots go to build/ui-shots.

#include "display_session.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTest>

#include <gtest/gtest.h>

namespace nestbay::testing {
namespace {

using OfflineBoardEndToEnd = OnScreenTest;

const QColor linkGreen(0x4C, 0xAF, 0x50);
// Below the title bar, the 12 x 4 grid of a 1920 x 1080 screen; each cell's middle, clear of the
// frames.
constexpr int kBoardTop = 120;
QRect cellMiddle(int column, int row) {
  const int rowHeight = (1080 - kBoardTop) / 4;
  return {column * 160 + 30, kBoardTop + row * rowHeight + 30, 100, rowHeight - 60};
}
const QRect kTitleBar(0, 0, 1920, 50);

// The colour most of the area has.
QRgb mainColour(const QImage& shot, const QRect& area) {
  QHash<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      ++counts[shot.pixel(x, y)];
    }
  }
  QRgb best = 0;
  int most = -1;
  for (auto it = counts.begin(); it != counts.end(); ++it) {
    if (it.value() > most) {
      best = it.key();
      most = it.value();
    }
  }
  return best;
}

// Cells of the grid whose main colour is the same in both shots: the tiles' fills and what they
// draw, not the texts that move.
int sameCells(const QImage& a, const QImage& b) {
  int same = 0;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 12; ++column) {
      same += mainColour(a, cellMiddle(column, row)) == mainColour(b, cellMiddle(column, row)) ? 1 : 0;
    }
  }
  return same;
}

bool asked(ReferenceService& service, const char* action, qsizetype from) {
  for (qsizetype i = from; i < service.logLines().size(); ++i) {
    const QString& line = service.logLines()[i];
    if (line.contains(QLatin1String("<- ")) && line.contains(QLatin1String(action))) {
      return true;
    }
  }
  return false;
}

TEST_F(OfflineBoardEndToEnd, ARestartWithoutTheServiceShowsTheKeptBoardMarkedUntilTheServiceIsBack) {
  ReferenceService& first = session().service();
  LineStream& firstLog = session().log();
  ASSERT_TRUE(firstLog.waitFor(QStringLiteral("Main screen: board"), 30s));
  for (const char* action : {"get_bills_for_board", "get_weather_for_location", "get_whiteboard_data_for_board"}) {
    ASSERT_TRUE(first.waitForLogLine(
        [action](const QString& line) { return line.startsWith("<- ") && line.contains(action); }, 30s))
        << action;
  }
  // Every tile faded in and filled.
  QTest::qWait(6000);
  QElapsedTimer shooting;
  shooting.start();
  const QImage live = session().shoot(QStringLiteral("offline-board-live"));
  // What one screenshot takes on this machine now (more when it is busy).
  const qint64 shotCost = shooting.elapsed();
  ASSERT_FALSE(live.isNull());
  ASSERT_GT(countPixels(live, kTitleBar, linkGreen), 20) << "the link dot is green";

  session().stopDisplay();
  session().stopService();
  QElapsedTimer started;
  started.start();
  session().startDisplay();
  LineStream& log = session().log();
  ASSERT_TRUE(log.waitFor(QStringLiteral("No connection at start: showing the kept board"), 5s));
  const QImage kept = session().waitForShot(
      QStringLiteral("offline-board-kept"), [&](const QImage& shot) { return sameCells(live, shot) >= 44; }, 10s);
  ASSERT_FALSE(kept.isNull());
  // Shots are taken one after another: the one that saw the board may have begun a shot late.
  EXPECT_LT(started.elapsed(), 5000 + 2 * shotCost)
      << "shown within 5 s of the start; a shot takes " << shotCost << " ms";
  EXPECT_GE(sameCells(live, kept), 44) << "the six tiles as they were";
  EXPECT_EQ(countPixels(kept, kTitleBar, linkGreen), 0) << "the mark in the dot's place";
  EXPECT_GT(countDifferent(live, kept, kTitleBar), 100) << "\"Offline since HH:MM\" drawn in the bar";
  EXPECT_FALSE(log.waitFor(QStringLiteral("Main screen: error"), 100ms));

  // The service comes back: the next attempt (a minute after the failed start) connects, the mark
  // goes and the tiles ask again.
  ASSERT_TRUE(session().startService());
  ReferenceService& back = session().service();
  ASSERT_TRUE(log.waitFor(QStringLiteral("The service is back: the board fetches anew"), 75s));
  for (const char* action : {"get_bills_for_board", "get_weather_for_location", "get_events_for_board"}) {
    EXPECT_TRUE(back.waitForLogLine(
        [action](const QString& line) { return line.startsWith("<- ") && line.contains(action); }, 15s))
        << action;
  }
  EXPECT_TRUE(asked(back, "getByGuid", 0));
  const QImage online = session().waitForShot(
      QStringLiteral("offline-board-back"),
      [](const QImage& shot) { return countPixels(shot, kTitleBar, linkGreen) > 20; }, 10s);
  EXPECT_GT(countPixels(online, kTitleBar, linkGreen), 20) << "the dot is back";
}

TEST(OfflineBoardEndToEndUnpaired, ADisplayNeverPairedKeepsTheErrorScreen) {
  DisplaySession session({.knownDevice = false});
  ASSERT_TRUE(session.ready()) << session.errorString().toStdString();
  ASSERT_TRUE(session.log().waitFor(QStringLiteral("Main screen: register"), 20s));
  session.stopDisplay();
  session.stopService();
  session.startDisplay();
  EXPECT_TRUE(session.log().waitFor(QStringLiteral("Main screen: error"), 10s));
  EXPECT_FALSE(session.log().waitFor(QStringLiteral("No connection at start: showing the kept board"), 100ms));
}

}  // namespace
}  // namespace nestbay::testing
