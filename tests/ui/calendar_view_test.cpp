// The calendar tile as a person sees it: the four forms of an event, the birthday's pulsing cakes
// (only while a birthday is shown), and the unhappy states (night dimming, a small screen, long
// titles).

#include "common/beat.h"
#include "common/board.h"
#include "common/server/web_socket.h"
#include "view_harness.h"

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::ViewTest;

// tests/fixtures/calendar/four-forms.json, around the virtual clock's day, Tuesday 15 December
// 2026, 09:00: an ordinary event today (the dentist, Morgan's), Alexandra's birthday today (Alex's),
// the Harbour Day holiday tomorrow, a multi-day ski weekend, and a piano lesson the day after.
Json fourForms(const QString& title = QStringLiteral("Dentist"), const QString& owner = QStringLiteral("Morgan")) {
  Json days = testing::fixture(QStringLiteral("calendar/four-forms.json"));
  days["events"][0]["title"] = title.toStdString();
  days["lists"][0]["user"]["name"] = owner.toStdString();
  return days;
}

const QString kCake = QStringLiteral("\ue7e9");

class CalendarView : public ViewTest {
 protected:
  CalendarView() {
    window->resize(1920, 1080);
    advanceAndRender(milliseconds(1050));
  }
  ~CalendarView() override { BoardMetrics::instance().reset(); }

  // Answers every open fetch with this "data".
  void answerFetches(const Json& data) {
    EXPECT_GT(service.release(QStringLiteral("calendar"), QStringLiteral("get_events_for_board"), data), 0)
        << "no fetch";
  }

  // The board with one calendar tile, its answer not yet given.
  void showCalendarTile(int left, int top, int width, int height) {
    EXPECT_GT(service.release(QStringLiteral("display"), QStringLiteral("getByGuid"),
                              Json{{"user_id", 7}, {"background_color", "4280361249"}}),
              0);
    showBoard({{.id = 11,
                .type = QStringLiteral("calendar"),
                .left = left,
                .top = top,
                .width = width,
                .height = height,
                .color = QStringLiteral("Blue"),
                .data = QStringLiteral("{\"lists\":[4,5]}")}});
    advanceAndRender(milliseconds(3000 - 50));
  }

  void answerEvents(const QString& title = QStringLiteral("Dentist"), const QString& owner = QStringLiteral("Morgan")) {
    answerFetches(fourForms(title, owner));
    // Fade-in, the lists' first load, the items opening, their texts fading in.
    advanceAndRender(milliseconds(750 + 760 + 1000 + 500));
  }

  QList<QQuickItem*> texts(const QString& text) const {
    return findItems([&text](const QQuickItem* item) {
      return item->inherits("QQuickText") && item->property("text").toString() == text;
    });
  }
};

TEST_F(CalendarView, TheFourFormsOnTheTileWithABrownHolidayAndTwoCakes) {
  showCalendarTile(0, 0, 5, 4);
  answerEvents();
  const QImage image = grab();
  save(image, QStringLiteral("calendar-tile"));
  for (const char* shown : {"Tuesday, Dec 15, 2026", "Alexandra's Birthday", "[36 year(s) old]", "Dentist",
                            "Harbour Clinic", "9:00 AM-10:30 AM", "Check-up", "Ski weeken...",
                            "12/14 6:00 PM-12/16 10:00 AM", "Harbour Day", "Morgan", "Alex", "Piano lesson"}) {
    QQuickItem* text = findText(QString::fromLatin1(shown));
    ASSERT_NE(text, nullptr) << shown;
    EXPECT_TRUE(isShown(text)) << shown;
  }
  // Birthday first in today's list: its texts sit above the dentist's.
  EXPECT_LT(findText(QStringLiteral("Alexandra's Birthday"))->mapToScene({0, 0}).y(),
            findText(QStringLiteral("Dentist"))->mapToScene({0, 0}).y());
  // The holiday's box is brown; its title white.
  const QRect tile(0, 0, 5 * BoardMetrics::instance().columnWidth(), 1080);
  EXPECT_GT(testing::countPixels(image, tile, QColor(0x79, 0x55, 0x48)), 2000);
  QQuickItem* holiday = findText(QStringLiteral("Harbour Day"));
  EXPECT_EQ(holiday->property("color").value<QColor>(), QColor(Qt::white));
  EXPECT_EQ(texts(kCake).size(), 2);
}

TEST_F(CalendarView, TheCakesPulseOnlyWhileABirthdayIsOnScreen) {
  showCalendarTile(0, 0, 5, 4);
  answerEvents();
  QList<QQuickItem*> cakes = texts(kCake);
  ASSERT_EQ(cakes.size(), 2);
  qreal lowest = 1, highest = 0;
  for (int i = 0; i < 12; ++i) {
    advanceAndRender(milliseconds(250));
    for (QQuickItem* cake : cakes) {
      lowest = std::min(lowest, cake->opacity());
      highest = std::max(highest, cake->opacity());
    }
  }
  EXPECT_LT(lowest, 0.2) << "fades out";
  EXPECT_GT(highest, 0.8) << "and in again";
  EXPECT_EQ(cakes[0]->opacity(), cakes[1]->opacity()) << "both in step";

  // The birthday is deleted: three fetches, answered without it. No cake is left, none follows
  // the beat, and the beat, with nothing else to move, keeps no timer.
  EXPECT_EQ(Beat::followers(), 2) << "both cakes on one beat";
  const int timersWithCakes = time.pendingTimers();
  Json message = Json::object();
  message["type"] = "command";
  message["action"] = "event";
  message["data"] = Json{{"id", 2}, {"is_birthday", 1}, {"object", "event"}, {"action", "delete_birthday"}};
  channel().push(json::dump(message));
  advanceAndRender(milliseconds(10));
  Json days = fourForms();
  days["events"].erase(1);
  answerFetches(days);
  advanceAndRender(milliseconds(750 + 760 + 1000 + 500));
  EXPECT_TRUE(texts(kCake).isEmpty());
  EXPECT_EQ(findText(QStringLiteral("Alexandra's Birthday")), nullptr);
  EXPECT_EQ(Beat::followers(), 0);
  EXPECT_EQ(time.pendingTimers(), timersWithCakes - 1);
  save(grab(), QStringLiteral("calendar-tile-no-birthday"));
}

TEST_F(CalendarView, NightDimmedSmallScreenAndLongTitles) {
  window->resize(1024, 600);
  advanceAndRender(milliseconds(100));
  showCalendarTile(0, 0, 6, 4);
  answerEvents(QStringLiteral("Annual general meeting of the harbour rowing club and supper"),
               QStringLiteral("Maximilian Alexander-Worthington"));
  const QImage day = grab();
  save(day, QStringLiteral("calendar-1024x600-long-titles"));
  QQuickItem* title = findText(QStringLiteral("Annual general meeting of the harbour rowing club and supper"));
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(isShown(title));
  // The long title is scaled down into its line, never past the tile's right edge.
  const int tileRight = 6 * BoardMetrics::instance().columnWidth();
  const QRectF drawn = title->mapRectToScene(title->boundingRect());
  EXPECT_LE(drawn.right(), tileRight + 1);
  EXPECT_GT(drawn.width(), 20);
  EXPECT_NE(findText(QStringLiteral("Maximil")), nullptr) << "the owner's name cut to 7";

  pushNightAllDay();
  advanceAndRender(milliseconds(3000));
  const QImage night = grab();
  save(night, QStringLiteral("calendar-night"));
  expectBoardDimmed(day, night);
}

}  // namespace
}  // namespace nestbay
