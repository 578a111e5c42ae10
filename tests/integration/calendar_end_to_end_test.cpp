// The real program on a virtual X screen against the reference service: the calendar tile with its
// holiday and birthday, and pushed event commands (a series change fetches once, any other three
// times). Screenshots go to build/ui-shots.

#include "display_session.h"

#include <QImage>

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
  // and the owners' pictures are in. The birthday's cakes keep pulsing, so the tile's pixels never
  // settle: what the test looks for must hold instead.
  const QImage shot = session().waitForSteadyShot(
      QStringLiteral("calendar-end-to-end"), QRect(),
      [&](const QImage& image) {
        return countPixels(image, tile, brown) > 20000 && countPixelsNear(image, tile, morgan) > 3 * 300;
      },
      30s);
  ASSERT_FALSE(shot.isNull());
  EXPECT_GT(countPixels(shot, tile, brown), 20000) << "tomorrow's holiday";
  EXPECT_GT(countPixelsNear(shot, tile, morgan), 3 * 300) << "the owner's picture on the birthday and the events";
  EXPECT_TRUE(log.indexOf([](const QString& line) {
    return line.contains("\"title\":\"Alexandra\"") && line.contains("\"is_birthday\":1");
  }) >= 0)
      << "the birthday came with the answer";

  auto fetchesSince = [&](qsizetype mark) {
    int n = 0;
    for (qsizetype i = mark; i < service.logLines().size(); ++i) {
      n += isFetch(service.logLines()[i]) ? 1 : 0;
    }
    return n;
  };
  const auto isAnswer = [](const QString& line) { return line.contains(QStringLiteral("\"events\":[")); };
  // The board drops the unshared list 15 from the widget after its first load, which fetches once
  // more: until that fetch is answered and the display has sent whatever came of it.
  ASSERT_TRUE(service.log().waitForCount(isFetch, 2, 20s));
  ASSERT_TRUE(log.waitForCount(isAnswer, 2, 20s));
  ASSERT_TRUE(session().caughtUp(10s));

  // A change to one event: each day list fetches, at once.
  qsizetype mark = service.logLines().size();
  ASSERT_TRUE(service.sendOrder(
      QStringLiteral(R"x(event-update {"id":301,"title":"Dentist (moved)","start":"+0 11:00","stop":"+0 12:00"})x")));
  ASSERT_TRUE(service.log().waitForCount(isFetch, 3, 10s, mark));
  ASSERT_TRUE(session().caughtUp(10s));
  EXPECT_EQ(fetchesSince(mark), 3);

  // A change to a series: the content fades and fetches once, after its fade.
  mark = service.logLines().size();
  const qsizetype displayMark = log.mark();
  ASSERT_TRUE(service.sendOrder(QStringLiteral(R"(event-update {"id":302,"is_recur":1})")));
  ASSERT_TRUE(service.waitForLogLine(isFetch, 10s, mark));
  ASSERT_TRUE(log.waitFor(isAnswer, 10s, displayMark));
  ASSERT_TRUE(session().caughtUp(10s));
  EXPECT_EQ(fetchesSince(mark), 1);

  const QImage moved = session().waitForSteadyShot(
      QStringLiteral("calendar-end-to-end-moved"), QRect(),
      [&](const QImage& image) { return countPixels(image, tile, brown) > 20000; }, 20s);
  EXPECT_GT(countPixels(moved, tile, brown), 20000);
}

// White text in `area`, its letters' cores.
int countLight(const QImage& shot, const QRect& area) {
  return countWhere(shot, area, [](QRgb c) { return qRed(c) > 220 && qGreen(c) > 220 && qBlue(c) > 220; });
}

// What the event boxes wholly in the tile lack: each draws its owner's name under the picture and
// its texts beside it ("" when none lacks anything). Headers share the fill but are one line tall.
QString eventsLackingTexts(const QImage& shot, const QRect& tile, int* items) {
  const QColor fill(0x2A, 0x70, 0xE5);
  QStringList missing;
  *items = 0;
  for (const Patch& patch : findPatches(shot, tile, fill)) {
    if (patch.box.height() < 40 || patch.box.width() < 300 || patch.box.bottom() >= tile.bottom() - 2) {
      continue;
    }
    ++*items;
    const QRect box = patch.box.adjusted(3, 3, -3, -3);
    const QRect owner(QPoint(box.left(), box.top() + 32), QPoint(box.left() + 60, box.bottom()));
    const QRect texts(QPoint(box.left() + 75, box.top()), box.bottomRight());
    if (countLight(shot, owner) < 15) {
      missing << QStringLiteral("owner at y %1").arg(box.top());
    }
    if (countLight(shot, texts) < 15) {
      missing << QStringLiteral("texts at y %1").arg(box.top());
    }
  }
  return missing.join(QStringLiteral(", "));
}

TEST_F(CalendarEndToEnd, EventCommandsLeaveEveryItemWithItsTexts) {
  ReferenceService& service = session().service();
  LineStream& log = session().log();
  ASSERT_TRUE(log.waitFor(QStringLiteral("\"events\":["), 30s));
  const QRect tile(0, 0, 5 * 160, 1080 / 2 + 60);
  auto showsAll = [&](const QString& name) {
    int items = 0;
    // The cakes keep pulsing: every item must keep its texts over the quiet time instead.
    const QImage shot = session().waitForSteadyShot(
        name, QRect(),
        [&](const QImage& image) { return eventsLackingTexts(image, tile, &items).isEmpty() && items >= 3; }, 20s);
    EXPECT_EQ(eventsLackingTexts(shot, tile, &items), QString()) << name.toStdString();
    EXPECT_GE(items, 3) << name.toStdString();
  };
  showsAll(QStringLiteral("calendar-live-loaded"));

  const char* orders[][2] = {
      {R"x(event-add {"id":390,"title":"Haircut","start":"+0 14:00","stop":"+0 15:00","location":"Salon"})x",
       "\"title\":\"Haircut\""},
      {R"x(event-update {"id":390,"title":"Barber"})x", "\"title\":\"Barber\""},
      {R"x(event-update {"id":301,"location":"Harbour Clinic, room 2"})x", "room 2"},
      {"event-delete 390", "\"action\":\"delete\""},
  };
  int step = 0;
  for (const auto& [order, seen] : orders) {
    SCOPED_TRACE(order);
    const qsizetype mark = log.mark();
    ASSERT_TRUE(service.sendOrder(QString::fromUtf8(order)));
    ASSERT_TRUE(log.waitFor(QString::fromUtf8(seen), 10s, mark));
    // Three fetches answered; then the items open and their texts fade in.
    ASSERT_TRUE(log.waitForCount([](const QString& line) { return line.contains(QStringLiteral("\"events\":[")); }, 3,
                                 10s, mark));
    showsAll(QStringLiteral("calendar-live-%1").arg(++step));
  }
}

}  // namespace
}  // namespace nestbay::testing
