// The jokes and weather tiles as a person sees them, drawn offscreen on virtual time.

#include "common/beat.h"
#include "common/board.h"
#include "common/glide.h"
#include "common/server/web_socket.h"
#include "view_harness.h"

#include "update_host.h"

#include <QBuffer>

#include <cmath>
#include <functional>
#include <tuple>

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::ViewTest;

const char* kPlace = R"({"address":"12 Harbour Lane","city":"Harbourtown","office":"HBR","x":42,"y":17})";
const char* kLongDesc =
    "Partly sunny, with a high near 75. West wind 5 to 10 mph, gusting to 20 in the afternoon. Clear overnight.";

class ContentsView : public ViewTest {
 protected:
  ContentsView() : ViewTest([](Settings& s) { s.caFile = testing::testCaFile(); }) {
    window->resize(1920, 1080);
    advanceAndRender(milliseconds(1050));
    answerLatest(QStringLiteral("display"), QStringLiteral("getByGuid"),
                 QStringLiteral("{\"user_id\":3,\"background_color\":\"4280361249\"}"));
    advanceAndRender(milliseconds(100));
  }
  ~ContentsView() override { BoardMetrics::instance().reset(); }

  static testing::Tile tile(int id, const char* type, int left, int top, int width, const char* color,
                            const QString& data) {
    return {.id = id,
            .type = QString::fromLatin1(type),
            .left = left,
            .top = top,
            .width = width,
            .height = 2,
            .color = QString::fromLatin1(color),
            .data = data};
  }

  // Items of the scene by object name, in drawing-tree order.
  QList<QQuickItem*> allNamed(const char* name) const {
    return findItems([name](const QQuickItem* item) { return item->objectName() == QLatin1String(name); });
  }

  // A small PNG on an HTTPS host for the weather picture.
  QString iconUrl() {
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(QColor(255, 140, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "PNG");
    iconHost.serve(QStringLiteral("/icons/sun.png"), png);
    return iconHost.url(QStringLiteral("/icons/sun.png"));
  }

  QString weatherAnswer(const QString& icon, const char* longDesc) {
    Json w = Json::object();
    w["icon"] = icon.toStdString();
    w["maxTemp"] = 75;
    w["minTemp"] = -1000;
    w["currentTemp"] = 61;
    w["shortDesc"] = "Partly Sunny";
    w["longDesc"] = longDesc;
    w["sunrise"] = "2026-12-17 07:41:00";
    w["sunset"] = "2026-12-17 16:29:00";
    return json::dump(w);
  }

  // A two-part joke on a tile beside a scrolling weather line, as on the sample board.
  void showTwoPartJokeBesideTheWeatherLine() {
    showBoard({tile(16, "jokes", 0, 0, 4, "Blue", QStringLiteral("{}")),
               tile(12, "weather", 4, 0, 2, "Yellow", QString::fromLatin1(kPlace))});
    answerLatest(QStringLiteral("weather"), QStringLiteral("get_weather_for_location"),
                 weatherAnswer(QString(), kLongDesc));
    answerLatest(
        QStringLiteral("joke"), QStringLiteral("get10"),
        QStringLiteral(R"([{"category":"Pun","type":"twopart","setup":"Set-up line","delivery":"Punch line"}])"));
  }

  testing::UpdateHost iconHost;
};

TEST_F(ContentsView, AJokeMidLoopAndTheWeatherWithItsPicture) {
  showBoard({tile(16, "jokes", 0, 0, 4, "Purple", QStringLiteral(R"({"nsfw":true,"explicit":true,"racist":"true"})")),
             tile(12, "weather", 4, 0, 4, "Yellow", QString::fromLatin1(kPlace))});
  answerLatest(
      QStringLiteral("joke"), QStringLiteral("get10"),
      QStringLiteral(
          R"([{"category":"Programming","type":"twopart","setup":"Why did the developer go broke?","delivery":"Because he used up all his cache."}])"));
  answerLatest(QStringLiteral("weather"), QStringLiteral("get_weather_for_location"),
               weatherAnswer(iconUrl(), kLongDesc));
  // The joke is taken at 2 s; its punch line is in from 11.75 s.
  advanceAndRender(milliseconds(13000));
  ASSERT_TRUE(waitForLoopback([this] {
    QQuickItem* picture = named("weatherPicture");
    return picture != nullptr && picture->property("loaded").toBool();
  }));

  const QImage image = grab();
  save(image, QStringLiteral("jokes-weather-board"));
  for (const char* text : {"Cat: Programming", "Why did the developer go broke?", "Because he used up all his cache.",
                           "(2)", "12 Harbour Lane", "61℉", "Partly Sunny", "7:41 AM", "4:29 PM", "Low:", "High: 75"}) {
    QQuickItem* item = findText(QString::fromUtf8(text));
    ASSERT_NE(item, nullptr) << text;
    EXPECT_TRUE(isShown(item)) << text;
  }
  QQuickItem* line = findText(QStringLiteral("Next Joke In 6 second(s)."));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(isShown(line));

  // With room enough, sunrise and sunset share one line, the sunset at its right end.
  EXPECT_EQ(sceneRect(named("sunrise")).center().y(), sceneRect(named("sunset")).center().y());

  QQuickItem* picture = named("weatherPicture");
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->isVisible());
  EXPECT_TRUE(picture->property("loaded").toBool());
  // The picture is cut to a circle: its middle is the icon's colour, its corner the tile's.
  const QPointF middle = picture->mapToScene(QPointF(picture->width() / 2, picture->height() / 2));
  const QPointF corner = picture->mapToScene(QPointF(1, 1));
  EXPECT_EQ(image.pixelColor(middle.toPoint()), QColor(255, 140, 0));
  EXPECT_NE(image.pixelColor(corner.toPoint()), QColor(255, 140, 0));

  // The punch line sits in a box with a 1-pixel border in the text colour.
  QQuickItem* box = named("deliveryBox");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->property("radius").toReal(), 20);
  EXPECT_DOUBLE_EQ(box->opacity(), 1.0);
}

// When a value starts to move away from 0 and when it arrives at `full`, sampled every 50 ms
// from now for `span` (both relative to now; -1 when it did not happen).
struct Ramp {
  qint64 starts = -1;
  qint64 arrives = -1;
};

TEST_F(ContentsView, TheSetUpUnfoldsAndThePunchLineFadesIn) {
  showTwoPartJokeBesideTheWeatherLine();
  QQuickItem* setup = named("setup");
  QQuickItem* box = named("deliveryBox");
  ASSERT_NE(setup, nullptr);
  ASSERT_NE(box, nullptr);
  QQuickItem* setupLabel = named("setupLabel");
  ASSERT_NE(setupLabel, nullptr);

  auto ramp = [this](const std::function<qreal()>& value, qreal full, qint64 span) {
    Ramp r;
    for (qint64 t = 0; t <= span; t += 50) {
      const qreal v = value();
      if (r.starts < 0 && v > 0) {
        r.starts = t;
      }
      if (r.arrives < 0 && v >= full) {
        r.arrives = t;
      }
      advanceAndRender(milliseconds(50));
    }
    return r;
  };
  // The joke is taken 2 s after the tile starts and its set-up unfolds over 1 s from 3 s.
  advanceAndRender(milliseconds(2500));
  const Ramp unfold = ramp([&] { return setup->height(); }, setupLabel->implicitHeight(), 2000);
  EXPECT_GE(unfold.starts, 450);
  EXPECT_LE(unfold.starts, 600);
  // Over 1 s in the whole beats that fit: from the first step to the last is a beat less, give or
  // take a sample.
  const qint64 steps = (GlideCourse::beatsFor(milliseconds(1000)) - 1) * Beat::kInterval.count();
  EXPECT_GE(unfold.arrives - unfold.starts, steps - 50) << "unfolding over 1 s";
  EXPECT_LE(unfold.arrives - unfold.starts, steps + 50);

  // Its punch line fades in over 1 s from 11.75 s.
  advanceAndRender(milliseconds(11250 - 4550));
  EXPECT_EQ(box->opacity(), 0);
  const Ramp fade = ramp([&] { return box->opacity(); }, 1.0, 2000);
  EXPECT_GE(fade.starts, 450);
  EXPECT_LE(fade.starts, 600);
  EXPECT_GE(fade.arrives - fade.starts, steps - 50) << "fading in over 1 s";
  EXPECT_LE(fade.arrives - fade.starts, steps + 50);
  save(grab(), QStringLiteral("jokes-punch-line"));
}

// Every frame of the software renderer walks the whole scene: what moves on the jokes tile moves
// in the instants the weather line steps, so that beside it the loop costs no frame of its own.
TEST_F(ContentsView, TheJokeMovesOnlyWhenTheWeatherLineStepsAndMovesNothingElse) {
  showTwoPartJokeBesideTheWeatherLine();
  QQuickItem* strip = named("marqueeStrip");
  QQuickItem* setup = named("setup");
  QQuickItem* box = named("deliveryBox");
  QQuickItem* countDown = named("countDownLine");
  ASSERT_TRUE(strip && setup && box && countDown);
  auto jokeState = [&] {
    return std::tuple(setup->height(), box->opacity(), countDown->opacity(), countDown->property("text").toString());
  };

  // From before the set-up unfolds (3 s) until the punch line is in (12.75 s), in steps of 10 ms.
  advanceAndRender(milliseconds(2500));
  int jokeMoves = 0, alone = 0, boxMoves = 0;
  auto joke = jokeState();
  qreal x = strip->x();
  const qreal boxY = box->y();
  EXPECT_GT(boxY, 0) << "the punch line's box has its place below the set-up before it shows";
  for (int t = 0; t < 10500; t += 10) {
    advanceAndRender(milliseconds(10));
    boxMoves += box->y() != boxY ? 1 : 0;
    const bool lineMoved = strip->x() != x;
    if (jokeState() != joke) {
      ++jokeMoves;
      alone += lineMoved ? 0 : 1;
    }
    joke = jokeState();
    x = strip->x();
  }
  EXPECT_EQ(alone, 0) << "instants the joke moved and the line did not";
  // The set-up unfolds inside the room it keeps: the tile is not laid out anew at every step.
  EXPECT_EQ(boxMoves, 0);
  // Unfolding, two fades of the count-down line in and one out, the punch line, each over about
  // a second in a step a beat rather than a step for every frame, and the count-down's ticks.
  EXPECT_GE(jokeMoves, 40);
  EXPECT_LE(jokeMoves, 120);
  EXPECT_EQ(setup->height(), named("setupLabel")->implicitHeight());
  EXPECT_EQ(box->opacity(), 1);
}

TEST_F(ContentsView, FilterSymbolFilledWithACountOrOutlinedWithout) {
  struct Case {
    const char* data;
    bool filled;
    const char* count;
  };
  for (const Case& c : {Case{"{}", false, nullptr}, Case{R"({"nsfw":true,"explicit":true})", true, "(2)"},
                        Case{R"({"nsfw":"true"})", false, nullptr}}) {
    SCOPED_TRACE(c.data);
    showBoard({tile(16, "jokes", 0, 0, 3, "Purple", QString::fromLatin1(c.data))});
    advanceAndRender(milliseconds(2000));
    QQuickItem* symbol = named("filterSymbol");
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->property("filled").toBool(), c.filled);
    QQuickItem* count = named("filterCount");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->isVisible(), c.count != nullptr);
    if (c.count != nullptr) {
      EXPECT_EQ(count->property("text").toString(), QString::fromLatin1(c.count));
    }
    save(grab(), QStringLiteral("jokes-filters-%1").arg(c.filled ? "on" : "off"));
  }
}

TEST_F(ContentsView, WeatherWithoutCityOrPictureAndItsScrollingLine) {
  showBoard({tile(12, "weather", 0, 0, 3, "Yellow", QStringLiteral("{}")),
             tile(13, "weather", 3, 0, 3, "Green", QString::fromLatin1(kPlace))});
  answerLatest(QStringLiteral("weather"), QStringLiteral("get_weather_for_location"),
               weatherAnswer(QString(), kLongDesc));
  advanceAndRender(milliseconds(2000));
  QQuickItem* enterCity = findText(QStringLiteral("Please Enter A City"));
  ASSERT_NE(enterCity, nullptr);
  EXPECT_TRUE(isShown(enterCity));

  const QList<QQuickItem*> pictures = allNamed("weatherPicture");
  EXPECT_EQ(pictures.size(), 2);
  for (QQuickItem* picture : pictures) {
    EXPECT_FALSE(picture->isVisible()) << "no icon, no picture";
  }
  // The long description is wider than a three-column tile: it scrolls as one cached layer.
  QQuickItem* strip = named("marqueeStrip");
  ASSERT_NE(strip, nullptr);
  EXPECT_TRUE(strip->property("layer").value<QObject*>()->property("enabled").toBool());
  ASSERT_EQ(strip->childItems().size(), 2);
  const int round = qRound(strip->childItems()[1]->x());  // where the second copy starts
  ASSERT_GT(round, 300);
  const qreal x0 = strip->x();
  advanceAndRender(15 * Beat::kInterval);
  EXPECT_EQ(strip->x(), x0 - 30) << "two pixels a beat";
  save(grab(), QStringLiteral("weather-no-city-no-picture"));

  // Whole-pixel steps of 2 on every beat; once a round it jumps back by the round, so the second
  // copy takes the first one's place without a seam.
  int wraps = 0;
  qreal x = strip->x();
  for (int step = 0; step < round / 2 + 5; ++step) {
    advanceAndRender(Beat::kInterval);
    const qreal next = strip->x();
    ASSERT_EQ(next, std::round(next));
    ASSERT_TRUE(next > -round && next <= 0) << next;
    if (next > x) {
      ++wraps;
      EXPECT_EQ(next, x - 2 + round);
    } else {
      EXPECT_EQ(next, x - 2) << "step " << step;
    }
    x = next;
  }
  EXPECT_EQ(wraps, 1);
}

TEST_F(ContentsView, AServiceThatNeverAnswersShowsOneLineInsteadOfEmptyBoxes) {
  showBoard({tile(16, "jokes", 0, 0, 4, "Purple", QStringLiteral("{}"))});
  // Joke requests go out at 0 s, 2 s, 20.75 s, ... and time out after 4 s: the third at 24.75 s.
  advanceAndRender(milliseconds(24800));
  const QImage image = grab();
  save(image, QStringLiteral("jokes-none-right-now"));
  QQuickItem* line = findText(QStringLiteral("No jokes right now"));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(isShown(line));
  for (const char* name : {"deliveryBox", "countDownLine", "topLine"}) {
    EXPECT_FALSE(isShown(named(name))) << name;
  }
  // Nothing else is drawn on the tile: no frame of an empty punch line box.
  const QRectF text = sceneRect(line);
  const QRectF body = sceneRect(named("deliveryBox")->parentItem());
  const QColor fill = image.pixelColor(body.topLeft().toPoint() + QPoint(5, 40));
  const QRect bodyPixels(QPoint(qRound(body.left()), qRound(body.top())),
                         QPoint(qRound(body.right()) - 1, qRound(body.bottom()) - 1));
  // The pixels whose corner lies in the text's box, counted apart: every other one has the fill.
  const QRect textPixels(QPoint(int(std::ceil(text.left())), int(std::ceil(text.top()))),
                         QPoint(int(std::floor(text.right())), int(std::floor(text.bottom()))));
  const int notFill = testing::countWhere(image, bodyPixels, [&fill](QRgb c) { return c != fill.rgba(); });
  const int notFillOnText =
      testing::countWhere(image, bodyPixels & textPixels, [&fill](QRgb c) { return c != fill.rgba(); });
  EXPECT_EQ(notFill - notFillOnText, 0);
}

TEST_F(ContentsView, AMissingSunriseHidesItsTimeAndItsSymbol) {
  showBoard({tile(12, "weather", 0, 0, 4, "Yellow", QString::fromLatin1(kPlace))});
  answerLatest(QStringLiteral("weather"), QStringLiteral("get_weather_for_location"),
               QStringLiteral(R"({"currentTemp":null,"sunset":"2026-12-17 16:29:00"})"));
  advanceAndRender(milliseconds(2000));
  save(grab(), QStringLiteral("weather-no-sunrise"));
  EXPECT_FALSE(isShown(named("sunrise")));
  QQuickItem* sun = findText(QStringLiteral("\ue430"));
  ASSERT_NE(sun, nullptr);
  EXPECT_FALSE(isShown(sun)) << "the sun symbol goes with its time";
  QQuickItem* moon = findText(QStringLiteral("\ue51c"));
  ASSERT_NE(moon, nullptr);
  EXPECT_TRUE(isShown(moon));
  EXPECT_TRUE(isShown(findText(QStringLiteral("4:29 PM"))));
  EXPECT_TRUE(isShown(findText(QStringLiteral("--℉"))));
}

TEST_F(ContentsView, ANarrowScreenKeepsTheTilesReadable) {
  window->resize(1024, 600);
  // The weather three columns wide, as on the sample board.
  showBoard({tile(16, "jokes", 0, 0, 4, "Purple", QStringLiteral(R"({"nsfw":true})")),
             tile(12, "weather", 4, 0, 3, "Yellow", QString::fromLatin1(kPlace))});
  answerLatest(
      QStringLiteral("joke"), QStringLiteral("get10"),
      QStringLiteral(
          R"([{"category":"Misc","type":"single","setup":"A rather long one-part joke that has to wrap over several lines in a narrow tile, and then some more words to see where it stops, because set-ups are cut at seven lines.","delivery":""}])"));
  answerLatest(QStringLiteral("weather"), QStringLiteral("get_weather_for_location"),
               weatherAnswer(iconUrl(), kLongDesc));
  advanceAndRender(milliseconds(5000));
  ASSERT_TRUE(waitForLoopback([this] {
    QQuickItem* picture = named("weatherPicture");
    return picture != nullptr && picture->property("loaded").toBool();
  }));
  advanceAndRender(milliseconds(50));
  save(grab(), QStringLiteral("jokes-weather-1024x600"));
  // The picture, the sunrise and the sunset all lie inside the tile's body, none over another.
  QQuickItem* body = named("weatherBody");
  ASSERT_NE(body, nullptr);
  const QRectF inside = sceneRect(body);
  QList<QRectF> placed;
  for (const char* name : {"weatherPicture", "sunrise", "sunset"}) {
    QQuickItem* item = named(name);
    ASSERT_NE(item, nullptr) << name;
    const QRectF rect = sceneRect(item);
    EXPECT_TRUE(inside.contains(rect)) << name << " at " << rect.x() << "," << rect.y() << " " << rect.width() << "x"
                                       << rect.height() << " outside the body's " << inside.width() << "x"
                                       << inside.height();
    for (const QRectF& other : placed) {
      EXPECT_FALSE(rect.intersects(other)) << name << " lies over an item placed before it";
    }
    placed << rect;
  }
  QQuickItem* setupLabel = named("setupLabel");
  ASSERT_NE(setupLabel, nullptr);
  EXPECT_LE(setupLabel->property("lineCount").toInt(), 7);
  QQuickItem* temperature = findText(QStringLiteral("61℉"));
  ASSERT_NE(temperature, nullptr);
  EXPECT_TRUE(isShown(temperature));
}

}  // namespace
}  // namespace nestbay
