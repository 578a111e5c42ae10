// The weather tile: the place from its settings, the request and its five-minute refresh, the
// answer's reading rules and what the lines say, record updates, and its end with the tile.

#include "app_test.h"
#include "common/main_widget/board_widget/widget_container.h"
#include "common/server/web_socket.h"
#include "packages/weather/content_weather.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace nestbay {
namespace {

using testing::AppTest;

// Of these fields only office, x and y travel with the request; the address stays on the display.
const QString kPlace = QStringLiteral(
    R"({"address":"12 Harbour Lane","city":"Harbourtown","displayName":"Harbourtown","latitude":45.52,"longitude":-122.68,"office":"HBR","x":42,"y":17})");
// The sun times carry no zone, so they are shown as written: 07:41:00 gives "7:41 AM" wherever the
// test runs.
const QString kAnswer = QStringLiteral(
    R"({"icon":"https://pictures.test/sun.png","maxTemp":75,"minTemp":48,"currentTemp":61,"shortDesc":"Sunny","longDesc":"Clear all day","sunrise":"2026-12-17 07:41:00","sunset":"2026-12-17 16:29:00"})");

// Fixture that puts the clock at a fixed instant, connects, and lets each test build its tile and
// answer the tile's requests by hand. Time moves only when a test advances it, so refreshes and
// fades can be checked to the millisecond.
class WeatherTest : public AppTest {
 protected:
  WeatherTest() {
    // The instant is fixed in UTC and only expressed in local time, so the "current" field of a
    // request reads the same in whatever zone the test runs.
    time.setNow(QDateTime(QDate(2026, 12, 17), QTime(14, 5, 9), Qt::UTC).toLocalTime());
    ws().connect().detach();
    // Gives the connection time to come up. The clock then stands at 14:05:09.5, which a request
    // still writes as 14:05:09.
    time.advance(milliseconds(500));
    channel().sent.clear();
  }

  // Builds the tile through its container, so the record's type chooses the content. The returned
  // reference belongs to `tile` and dies when `tile` is reset or replaced.
  ContentWeather& makeTile(const QString& data = kPlace) {
    DataWidget record;
    record.id = 12;
    record.type = QStringLiteral("weather");
    record.color = QStringLiteral("Yellow");
    record.width = 3;
    record.height = 2;
    record.data = data;
    tile = std::make_unique<WidgetContainer>(record);
    tile->setUpView();
    auto* content = qobject_cast<ContentWeather*>(tile->content()->view());
    EXPECT_NE(content, nullptr) << "a weather tile gets the weather content";
    content->setAttached(true);  // as its view does when it shows it
    return *content;
  }

  // Answered requests stay in this list, so its size counts the requests made since the test
  // began.
  std::vector<testing::FakeService::Request> weatherRequests() const {
    return service.requests("weather", "get_weather_for_location");
  }
  // Answers the latest weather request with a "data" value given as JSON text.
  void answerLatest(const QString& data) {
    service.answerLatest(QStringLiteral("weather"), QStringLiteral("get_weather_for_location"), json::parse(data));
  }

  // Owns the container and, through it, the content; resetting it ends both.
  std::unique_ptr<WidgetContainer> tile;
};

TEST_F(WeatherTest, AsksForThePlaceAtOnceAndEveryFiveMinutes) {
  const ContentWeather& content = makeTile();
  ASSERT_EQ(weatherRequests().size(), 1u);
  // Comparing the dumped text fixes the order of the keys too, and shows that address, city and
  // coordinates are not sent.
  EXPECT_EQ(
      json::dump(weatherRequests()[0].inner),
      R"({"action":"get_weather_for_location","returnObject":"displayWS","object":"weather","current":"2026-12-17 14:05:09Z","office":"HBR","x":42,"y":17})");
  EXPECT_TRUE(content.hasCity());
  EXPECT_EQ(content.address(), "12 Harbour Lane");

  // One millisecond short of five minutes nothing new may go out; the next one brings the second
  // request, stamped 300 s after the first.
  time.advance(milliseconds(299999));
  EXPECT_EQ(weatherRequests().size(), 1u);
  time.advance(milliseconds(1));
  ASSERT_EQ(weatherRequests().size(), 2u);
  EXPECT_EQ(weatherRequests()[1].inner["current"], "2026-12-17 14:10:09Z");
  time.advance(milliseconds(300000));
  EXPECT_EQ(weatherRequests().size(), 3u);
}

// A missing city does not stop the refresh: requests go out at 0, 300000 and 600000 ms, three in
// all, with an empty office and zeros for the grid position.
TEST_F(WeatherTest, WithoutACityItAsksAnywayForAnEmptyPlace) {
  const ContentWeather& content = makeTile(QStringLiteral("{}"));
  EXPECT_FALSE(content.hasCity());
  time.advance(milliseconds(600000));
  ASSERT_EQ(weatherRequests().size(), 3u);
  for (const auto& request : weatherRequests()) {
    const Json& inner = request.inner;
    EXPECT_EQ(inner["office"], "");
    EXPECT_EQ(inner["x"], 0);
    EXPECT_EQ(inner["y"], 0);
  }
}

TEST_F(WeatherTest, ThePlaceIsReadUntilTheFirstWrongValue) {
  struct Case {
    const char* data;
    bool ok;
    DataLocation expected;
  };
  // Values read before the wrong one stay, later ones keep their defaults. In the second row x is
  // the text "42", so address, city and office are kept, while y remains 0 although 2 was given.
  // In the third the text latitude stops the reading before the office. Null counts as absent, so
  // the fourth row still succeeds.
  const Case cases[] = {
      {R"({"address":"A","city":"C","office":"O","x":1,"y":2})", true, {"A", "C", "O", 1, 2}},
      {R"({"address":"A","city":"C","office":"O","x":"42","y":2})", false, {"A", "C", "O", 0, 0}},
      {R"({"city":"C","latitude":"45.5","office":"O"})", false, {"", "C", "", 0, 0}},
      {R"({"address":null,"city":"C","type":null,"x":3})", true, {"", "C", "", 3, 0}},
      {R"({"x":4.5})", false, {}},
      {R"({"displayName":7,"city":"C"})", false, {"", "C", "", 0, 0}},  // keys in their fixed order
      {"[1]", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    // The old tile goes first. Without this, makeTile would build the new one while the old one
    // was still alive and refreshing.
    tile.reset();
    // Starts from an empty place, so what is found afterwards can only come from the text under
    // test.
    ContentWeather& content = makeTile(QStringLiteral("{}"));
    EXPECT_EQ(content.loadLocationFromJSON(QString::fromUtf8(c.data)), c.ok);
    EXPECT_EQ(content.location().address, c.expected.address);
    EXPECT_EQ(content.location().city, c.expected.city);
    EXPECT_EQ(content.location().office, c.expected.office);
    EXPECT_EQ(content.location().x, c.expected.x);
    EXPECT_EQ(content.location().y, c.expected.y);
  }
}

TEST_F(WeatherTest, AnswersAndTheLinesTheyGive) {
  struct Case {
    const char* answer;
    const char* low;
    const char* high;
    const char* temperature;
    const char* icon;
    const char* picture;  // the address the picture is loaded from: HTTPS only
  };
  // A low or high has three outcomes: -1000 gives the bare label "Low:", an absent or boolean
  // value gives "Low: " with its space, and others are shown. The mark is compared as a number, so
  // " -1000.00 " matches, but -999.5 and "-10000" do not. It has no meaning for the current
  // temperature, which shows -1000℉. The icon text is kept as sent, while the picture's address
  // also needs a host: "https:a.png" has none and gives an empty one.
  const Case cases[] = {
      {R"({"minTemp":-1000,"maxTemp":75,"currentTemp":61})", "Low:", "High: 75", "61℉", "", ""},
      // -1000 is the missing mark in every form the number takes.
      {R"({"minTemp":"-1000","maxTemp":"-1000","currentTemp":"58"})", "Low:", "High:", "58℉", "", ""},
      {R"({"minTemp":-1000.0,"maxTemp":" -1000.00 ","currentTemp":0})", "Low:", "High:", "0℉", "", ""},
      {R"({"minTemp":-999.5,"maxTemp":"-10000","currentTemp":-1000})", "Low: -999.5", "High: -10000", "-1000℉", "", ""},
      {R"({"maxTemp":false,"minTemp":true,"currentTemp":true})", "Low: ", "High: ", "true℉", "", ""},
      // A current temperature that is null, empty or absent shows as "--".
      {R"({"minTemp":12.5,"maxTemp":"80","currentTemp":null})", "Low: 12.5", "High: 80", "--℉", "", ""},
      {R"({"currentTemp":""})", "Low: ", "High: ", "--℉", "", ""},
      {R"({"icon":"https://pictures.test/a.png","unknown":[1]})", "Low: ", "High: ", "--℉",
       "https://pictures.test/a.png", "https://pictures.test/a.png"},
      {R"({"icon":"http://pictures.test/a.png"})", "Low: ", "High: ", "--℉", "http://pictures.test/a.png", ""},
      {R"({"icon":"file:///etc/passwd"})", "Low: ", "High: ", "--℉", "file:///etc/passwd", ""},
      {R"({"icon":"https:a.png"})", "Low: ", "High: ", "--℉", "https:a.png", ""},
      {"null", "Low: ", "High: ", "--℉", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    tile.reset();
    ContentWeather& content = makeTile();
    answerLatest(QString::fromUtf8(c.answer));
    EXPECT_EQ(content.lowLine(), QString::fromUtf8(c.low));
    EXPECT_EQ(content.highLine(), QString::fromUtf8(c.high));
    EXPECT_EQ(content.temperature(), QString::fromUtf8(c.temperature));
    EXPECT_EQ(content.icon(), QString::fromUtf8(c.icon));
    EXPECT_EQ(content.iconUrl(), QUrl(QString::fromUtf8(c.picture)));
  }
}

TEST_F(WeatherTest, SunTimesAreShownAsWrittenOrInTheDisplaysOwnTimeWhenZonedAndHiddenWhenMissing) {
  // A zone far from UTC, so a conversion to local time shows.
  const QByteArray oldTz = qgetenv("TZ");
  qputenv("TZ", "America/Los_Angeles");
  // The C library keeps the zone it has read; tzset makes it take up the new TZ, here and again
  // after the restore.
  tzset();
  struct Case {
    const char* text;
    const char* shown;
  };
  // 02:30 on 2026-03-08 falls in the hour Pacific clocks skip, so it comes out as 2:30 AM only if
  // a text without a zone is never converted. With a zone, 07:41+01:00 is 06:41 UTC, which is
  // 10:41 PM of the day before in Pacific time.
  for (const Case& c : {Case{"2026-12-17 05:07:00", "5:07 AM"}, Case{"2026-12-17T17:45:30", "5:45 PM"},
                        Case{"2026-03-08 02:30:00", "2:30 AM"},
                        // Zoned: in the display's own time (Pacific, UTC-8 in December, UTC-7 in July).
                        Case{"2026-12-17T15:07:00Z", "7:07 AM"}, Case{"2026-12-17T07:41:00+01:00", "10:41 PM"},
                        Case{"2026-12-17 10:07:00-05:00", "7:07 AM"}, Case{"2026-07-01T12:00:00Z", "5:00 AM"},
                        // The record's default stands for a missing time; unreadable texts show nothing either.
                        Case{"1970-01-01 00:00:00", ""}, Case{"sunrise", ""}, Case{"", ""}}) {
    EXPECT_EQ(ContentWeather::timeOfDay(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
  }
  // A null array means TZ was not set, while an empty one means it was set to nothing. Only the
  // first is undone by unsetting it.
  if (oldTz.isNull()) {
    qunsetenv("TZ");
  } else {
    qputenv("TZ", oldTz);
  }
  tzset();
}

TEST_F(WeatherTest, ABadAnswerLogsTwoLinesAndKeepsTheWeather) {
  ContentWeather& content = makeTile();
  answerLatest(kAnswer);
  ASSERT_EQ(content.highLine(), "High: 75");
  // Either the whole answer is no object or one field has the wrong type, null included. An answer
  // is taken whole or not at all, so the 75 from before must survive each of them.
  for (const char* bad : {"[1]", "5", R"("text")", R"({"shortDesc":3})", R"({"sunrise":null})", R"({"icon":false})"}) {
    SCOPED_TRACE(bad);
    // The earlier request is already answered, so each bad answer needs a new one. The log is
    // cleared after asking, which leaves only the lines the answer causes.
    content.getWeatherForLocation();
    logs.clear();
    answerLatest(QString::fromUtf8(bad));
    EXPECT_EQ(logs.contentLines().size(), 2) << "the error's text and where it was raised";
    EXPECT_EQ(content.highLine(), "High: 75");
    EXPECT_EQ(content.sunriseTime(), "7:41 AM");
  }
  content.getWeatherForLocation();
  logs.clear();
  // A request without an answer reaches the reader as two unreadable texts, and each logs its two
  // lines: 2 × 2 = 4.
  time.advance(seconds(ContentWeather::kTimeoutSeconds));
  EXPECT_EQ(logs.contentLines().size(), 4) << "\"TIMEOUT\" and then the empty text";
  EXPECT_EQ(content.shortDesc(), "Sunny");
}

TEST_F(WeatherTest, AnUpdateAlwaysFadesEmptiesAndAsksAgainWithoutMovingTheRefresh) {
  ContentWeather& content = makeTile();
  answerLatest(kAnswer);
  // Puts the update 100 s into the five-minute period, so that a restarted refresh would show up
  // as a late third request.
  time.advance(milliseconds(100000));
  ASSERT_EQ(weatherRequests().size(), 1u);

  // The same settings in a new record, as a pushed update brings them.
  content.updateData(content.holder()->record()->clone());
  EXPECT_FALSE(content.isVisible());
  // What was on screen stays while it fades out: no "Please Enter A City" in between.
  int placeChanges = 0;  // notifications that found no city
  QObject::connect(&content, &ContentWeather::locationChanged, [&] { placeChanges += content.hasCity() ? 0 : 1; });
  // Steps of 50 ms up to 700, then one of 49, make 749 ms in all: the last moment at which the old
  // weather must still be there.
  for (int step = 0; step < 749; step += 50) {
    EXPECT_TRUE(content.hasCity());
    EXPECT_EQ(content.address(), "12 Harbour Lane");
    EXPECT_EQ(content.highLine(), "High: 75");
    time.advance(milliseconds(std::min(50, 749 - step)));
  }
  EXPECT_EQ(weatherRequests().size(), 1u);
  // At 750 ms the fade out is over. In this one millisecond the weather is emptied, the request
  // goes out and the tile shows again.
  time.advance(milliseconds(1));
  EXPECT_TRUE(content.isVisible()) << "without waiting for the answer";
  EXPECT_TRUE(content.hasCity());
  EXPECT_EQ(placeChanges, 0) << "the view was never told of a tile without a city";
  ASSERT_EQ(weatherRequests().size(), 2u);
  EXPECT_EQ(content.highLine(), "High: ") << "the empty weather until the answer";
  answerLatest(kAnswer);
  EXPECT_EQ(content.highLine(), "High: 75");

  // 100000 ms before the update and 750 ms of fading have passed, so 199249 more end one
  // millisecond before the five-minute mark.
  time.advance(milliseconds(300000 - 100750 - 1));
  EXPECT_EQ(weatherRequests().size(), 2u);
  time.advance(milliseconds(1));
  EXPECT_EQ(weatherRequests().size(), 3u) << "the refresh keeps its rhythm from the start";
}

TEST_F(WeatherTest, ChangedSettingsThroughTheTileAskForTheNewPlace) {
  ContentWeather& content = makeTile();
  DataWidget changed = content.holder()->record()->clone();
  // Has no address, so the old "12 Harbour Lane" must be gone once the new place is read, rather
  // than be kept beneath it.
  changed.data = QStringLiteral(R"({"city":"Lakeside","office":"LKS","x":3,"y":9})");
  tile->updateWidgetData(changed);
  // The new place is asked for when the fade out ends, not when the record arrives.
  time.advance(milliseconds(750));
  EXPECT_EQ(weatherRequests().back().inner["office"], "LKS");
  EXPECT_EQ(content.address(), "");
}

TEST_F(WeatherTest, PushedCommandsAreIgnoredAndNothingRunsAfterTheTileGoes) {
  makeTile();
  logs.clear();
  // The weather content acts on no pushed command, and it does not log one either.
  tile->commandReceived(json::parseObject(R"({"type":"command","data":{"object":"weather","action":"update"}})"));
  EXPECT_TRUE(logs.contentLines().isEmpty());

  tile.reset();
  answerLatest(kAnswer);  // finds nobody
  // Three refresh periods. A timer that outlived the tile would raise the count above the one
  // request made at the start.
  time.advance(milliseconds(900000));
  EXPECT_EQ(weatherRequests().size(), 1u);
}

}  // namespace
}  // namespace nestbay
