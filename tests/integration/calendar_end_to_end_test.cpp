// The real program on a virtual X screen against the reference service: the calendar tile with its
// holiday and birthday, and pushed event commands (a series change fetches once, any other three
// times). Screenshots go to build/ui-shots.

#include "display_session.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace nestbay::testing {
namespace {

using CalendarEndToEnd = OnScreenTest;

TEST_F(CalendarEndToEnd, TheCalendarTileShowsAHolidayAndABirthdayAndRefetchesOnEventCommands) {
  ReferenceService& service = session().service();
  LineStream& log = session().log();

  auto isFetch = [](const QString& line) { return line.startsWith("<- ") && line.contains("get_events_for_board"); };
  // The sample calendar widget (column 0, row 0, 5 x 2, lists 4 and 15) asks for its days.
  ASSERT_TRUE(service.waitForLogLine(isFetch, 30s));
  ASSERT_TRUE(log.waitFor(QStringLiteral("\"events\":["), 10s));
  const QRect tile(0, 0, 5 * 160, 1080 / 2 + 60);
  const QColor brown(0x79, 0x55, 0x48);
  // The owners' picture from the service's picture host: Morgan's blue disc (webp).
  const QColor morgan(0x3F, 0x7F, 0xBF);
  // Fade-in, first load, items opening: until the holiday's brown box is open (about 760 x 40)
  // and the owners' pictures are in.
  const QImage shot = session().waitForShot(
      QStringLiteral("calendar-end-to-end"),
      [&](const QImage& image) { return countPixels(image, tile, brown) > 20000 && countPixelsNear(image, tile, morgan) > 3 * 300; },
      30s);
  ASSERT_FALSE(shot.isNull());
  EXPECT_GT(countPixels(shot, tile, brown), 20000) << "tomorrow's holiday";
  EXPECT_GT(countPixelsNear(shot, tile, morgan), 3 * 300) << "the owner's picture on the birthday and the events";
  EXPECT_TRUE(log.indexOf([](const QString& line) { return line.contains("\"title\":\"Alexandra\"") && line.contains("\"is_birthday\":1"); }) >= 0)
      << "the birthday came with the answer";

  auto fetchesSince = [&](qsizetype mark) {
    int n = 0;
    for (qsizetype i = mark; i < service.logLines().size(); ++i) {
      n += isFetch(service.logLines()[i]) ? 1 : 0;
    }
    return n;
  };
  auto settle = [] { QTest::qWait(3000); };
  // The board drops the unshared list 15 from the widget after its first load, which fetches once
  // more: wait until the display has been quiet for a while.
  for (int seen = -1; seen != fetchesSince(0);) {
    seen = fetchesSince(0);
    settle();
  }

  // A change to one event: each day list fetches.
  qsizetype mark = service.logLines().size();
  ASSERT_TRUE(service.sendOrder(QStringLiteral(R"x(event-update {"id":301,"title":"Dentist (moved)","start":"+0 11:00","stop":"+0 12:00"})x")));
  ASSERT_TRUE(service.waitForLogLine(isFetch, 10s, mark));
  settle();
  EXPECT_EQ(fetchesSince(mark), 3);

  // A change to a series: the content fades and fetches once.
  mark = service.logLines().size();
  ASSERT_TRUE(service.sendOrder(QStringLiteral(R"(event-update {"id":302,"is_recur":1})")));
  ASSERT_TRUE(service.waitForLogLine(isFetch, 10s, mark));
  settle();
  EXPECT_EQ(fetchesSince(mark), 1);

  const QImage moved = session().waitForShot(
      QStringLiteral("calendar-end-to-end-moved"), [&](const QImage& image) { return countPixels(image, tile, brown) > 20000; },
      20s);
  EXPECT_GT(countPixels(moved, tile, brown), 20000);
}

}  // namespace
}  // namespace nestbay::testing
