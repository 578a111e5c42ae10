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

// The virtual clock's day is Tuesday 15 December 2026, 09:00. %1 is the ordinary event's title.
const char* kDays = R"({"events":[
  {"id":1,"title":"%1","start":"2026-12-15 09:00:00","stop":"2026-12-15 10:30:00","location":"Harbour Clinic","description":"Check-up","list_id":4,"user_id":7},
  {"id":2,"title":"Alexandra","start":"2026-12-15 00:00:00","stop":"2026-12-15 23:59:59","is_birthday":1,"year":1990,"birthday":"1990-12-15","list_id":5,"user_id":8},
  {"id":3,"title":"Harbour Day","start":"2026-12-16 00:00:00","stop":"2026-12-16 23:59:59","is_holiday":1,"list_id":4,"user_id":7},
  {"id":4,"title":"Ski weekend","start":"2026-12-14 18:00:00","stop":"2026-12-16 10:00:00","is_multi_day":1,"list_id":4,"user_id":7},
  {"id":5,"title":"Piano lesson","start":"2026-12-17 16:00:00","stop":"2026-12-17 17:00:00","location":"Music school","list_id":5,"user_id":8}],
 "lists":[
  {"list":{"id":4,"user_id":7},"user":{"id":7,"name":"%2","profile_image":"morgan.webp"}},
  {"list":{"id":5,"user_id":8},"user":{"id":8,"name":"Alex","profile_image":"alex.png"}}]})";

const QString kCake = QStringLiteral("\ue7e9");

class CalendarView : public ViewTest {
 protected:
  CalendarView() {
    window->resize(1920, 1080);
    advanceAndRender(milliseconds(1050));
  }
  ~CalendarView() override { BoardMetrics::instance().reset(); }

  // Answers every open request for `object` with this "data".
  void answerAll(const char* object, const QString& data) {
    const auto& sent = service.requests();
    int answered = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      if (sent[i].object == QLatin1String(object) && !sent[i].answered) {
        service.answer(i, json::parse(data));
        ++answered;
      }
    }
    EXPECT_GT(answered, 0) << "no request for " << object;
  }

  // The board with one calendar tile, its answer not yet given.
  void showCalendarTile(int left, int top, int width, int height) {
    answerAll("display", QStringLiteral("{\"user_id\":7,\"background_color\":\"4280361249\"}"));
    DataWidget tile;
    tile.id = 11;
    tile.type = QStringLiteral("calendar");
    tile.posLeft = left;
    tile.posTop = top;
    tile.width = width;
    tile.height = height;
    tile.color = QStringLiteral("Blue");
    tile.data = QStringLiteral("{\"lists\":[4,5]}");
    Json command = Json::object();
    command["type"] = "command";
    command["action"] = "save_widgets";
    command["widgets"] = json::dump(Json::array({tile.getMap()})).toStdString();
    channel().push(json::dump(command));
    advanceAndRender(milliseconds(3000));
  }

  void answerEvents(const QString& title = QStringLiteral("Dentist"), const QString& owner = QStringLiteral("Morgan")) {
    answerAll("calendar", QString::fromUtf8(kDays).arg(title, owner));
    // Fade-in, the lists' first load, the items opening, their texts fading in.
    advanceAndRender(milliseconds(750 + 760 + 1000 + 500));
  }

  QList<QQuickItem*> texts(const QString& text) const {
    QList<QQuickItem*> found;
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
      if (item->inherits("QQuickText") && item->property("text").toString() == text) {
        found << item;
      }
      for (QQuickItem* child : item->childItems()) {
        visit(child);
      }
    };
    visit(window->contentItem());
    return found;
  }

  static int countPixels(const QImage& image, QColor color, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y) {
      for (int x = area.left(); x <= area.right() && x < image.width(); ++x) {
        n += image.pixelColor(x, y) == color ? 1 : 0;
      }
    }
    return n;
  }
};

TEST_F(CalendarView, TheFourFormsOnTheTileWithABrownHolidayAndTwoCakes) {
  showCalendarTile(0, 0, 5, 4);
  answerEvents();
  const QImage image = grab();
  save(image, QStringLiteral("calendar-tile"));
  for (const char* shown : {"Tuesday, Dec 15, 2026", "Alexandra's Birthday", "[36 year(s) old]", "Dentist", "Harbour Clinic",
                            "9:00 AM-10:30 AM", "Check-up", "Ski weeken...", "12/14 6:00 PM-12/16 10:00 AM", "Harbour Day",
                            "Morgan", "Alex", "Piano lesson"}) {
    QQuickItem* text = findText(QString::fromLatin1(shown));
    ASSERT_NE(text, nullptr) << shown;
    EXPECT_TRUE(isShown(text)) << shown;
  }
  // Birthday first in today's list: its texts sit above the dentist's.
  EXPECT_LT(findText(QStringLiteral("Alexandra's Birthday"))->mapToScene({0, 0}).y(),
            findText(QStringLiteral("Dentist"))->mapToScene({0, 0}).y());
  // The holiday's box is brown; its title white.
  const QRect tile(0, 0, 5 * BoardMetrics::instance().columnWidth(), 1080);
  EXPECT_GT(countPixels(image, QColor(0x79, 0x55, 0x48), tile), 2000);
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
  Json days = json::parse(QString::fromUtf8(kDays).arg(QStringLiteral("Dentist"), QStringLiteral("Morgan")));
  days["events"].erase(1);
  answerAll("calendar", json::dump(days));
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
  save(grab(), QStringLiteral("calendar-1024x600-long-titles"));
  QQuickItem* title = findText(QStringLiteral("Annual general meeting of the harbour rowing club and supper"));
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(isShown(title));
  // The long title is scaled down into its line, never past the tile's right edge.
  const int tileRight = 6 * BoardMetrics::instance().columnWidth();
  const QRectF drawn = title->mapRectToScene(title->boundingRect());
  EXPECT_LE(drawn.right(), tileRight + 1);
  EXPECT_GT(drawn.width(), 20);
  EXPECT_NE(findText(QStringLiteral("Maximil")), nullptr) << "the owner's name cut to 7";

  Json settings = Json::object();
  settings["type"] = "command";
  settings["action"] = "updateDisplaySettings";
  settings["data"] = Json{{"night_mode_enabled", 1}, {"night_mode_start", "00:00:00"}, {"night_mode_stop", "23:59:59"}};
  channel().push(json::dump(settings));
  advanceAndRender(milliseconds(3000));
  save(grab(), QStringLiteral("calendar-night"));
}

}  // namespace
}  // namespace nestbay
