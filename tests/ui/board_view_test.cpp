// The board and the registration screen as a person sees them, drawn offscreen.

#include "common/beat.h"
#include "common/board.h"
#include "common/glide.h"
#include "common/server/web_socket.h"
#include "view_harness.h"

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::colorNear;
using testing::ViewTest;

class ScreenView : public ViewTest {
 protected:
  ScreenView() {
    window->resize(1920, 1080);
    advanceAndRender(milliseconds(1050));
  }
  ~ScreenView() override { BoardMetrics::instance().reset(); }

  // The display record: the sample one with these keys put over it.
  void answerRecord(const Json& keys) {
    Json record = testing::fixture(QStringLiteral("service/display_record.json"));
    record.update(keys);
    ASSERT_EQ(service.release(QStringLiteral("display"), QStringLiteral("getByGuid"), record), 1);
  }
};

testing::Tile tile(int id, const char* type, int left, int top, int width, int height, const char* color) {
  return {.id = id,
          .type = QString::fromLatin1(type),
          .left = left,
          .top = top,
          .width = width,
          .height = height,
          .color = QString::fromLatin1(color),
          .data = QStringLiteral("{}")};
}

TEST_F(ScreenView, SixFramedTilesAtTheirGridPlaces) {
  answerRecord(Json{{"background_color", "4280361249"}});
  showBoard({tile(1, "bill", 0, 0, 4, 2, "Green"), tile(2, "calendar", 4, 0, 5, 2, "Blue"),
             tile(3, "weather", 9, 0, 3, 2, "Yellow"), tile(4, "meals", 0, 2, 4, 2, "White"),
             tile(5, "jokes", 4, 2, 4, 2, "Purple"), tile(6, "whiteboard", 8, 2, 4, 2, "Red")});
  advanceAndRender(milliseconds(4000 - 50));  // screen fade, grid, tiles' fade-in

  const QImage image = grab();
  save(image, QStringLiteral("board-six-tiles"));
  for (const char* heading : {"Bill", "Calendar", "Weather", "Meals", "Jokes", "Whiteboard"}) {
    QQuickItem* text = findText(QString::fromLatin1(heading));
    ASSERT_NE(text, nullptr) << heading;
    EXPECT_TRUE(isShown(text)) << heading;
  }
  // The board starts below the title bar; a tile's body shows its palette fill.
  const int columnWidth = BoardMetrics::instance().columnWidth();
  const int rowHeight = BoardMetrics::instance().rowHeight();
  EXPECT_EQ(columnWidth, 160);
  const int boardTop = 1080 - 4 * rowHeight;
  const QPoint greenBody(2 * columnWidth, boardTop + rowHeight);
  EXPECT_EQ(image.pixelColor(greenBody), QColor::fromRgba(0xFF69F0AE))
      << image.pixelColor(greenBody).name().toStdString();
  const QPoint yellowBody(10 * columnWidth + 40, boardTop + rowHeight);
  EXPECT_EQ(image.pixelColor(yellowBody), QColor::fromRgba(0xFFFFFF00));
  // Between two tiles' frames the board's own colour shows.
  const QPoint gap(4 * columnWidth, boardTop + rowHeight);
  EXPECT_EQ(image.pixelColor(gap), QColor::fromRgba(4280361249u)) << image.pixelColor(gap).name().toStdString();
}

TEST_F(ScreenView, APushedUpdateSlidesATileOverOneAndAHalfSeconds) {
  answerRecord(Json::object());
  showBoard({tile(1, "bill", 0, 0, 3, 2, "Green")});
  advanceAndRender(milliseconds(3000 - 50));
  QQuickItem* heading = findText(QStringLiteral("Bill"));
  ASSERT_NE(heading, nullptr);
  QQuickItem* tileItem = heading->parentItem()->parentItem()->parentItem()->parentItem();
  ASSERT_EQ(tileItem->x(), 0);

  Json changes = Json::object();
  changes["update"] = Json::array({widgetRecord(tile(1, "bill", 6, 0, 3, 2, "Green"))});
  Json push = Json::object();
  push["type"] = "command";
  push["action"] = "widgets";
  push["data"] = changes.dump();
  channel().push(json::dump(push));
  // Evenly from the push on, six columns (960 px) in 1500 ms: a slide that starts a frame late, runs
  // at another pace or stops short shows at one of these instants.
  struct Instant {
    int at;  // ms since the push
    qreal x;
  };
  const Instant instants[] = {{50, 32}, {750, 480}, {1450, 928}, {1500, 960}, {2000, 960}};
  int now = 0;
  for (const Instant& instant : instants) {
    advanceAndRender(milliseconds(instant.at - now));
    now = instant.at;
    EXPECT_EQ(tileItem->x(), instant.x) << instant.at << " ms after the push";
    if (instant.at == 750) {
      save(grab(), QStringLiteral("board-tile-sliding"));
    }
  }
}

// A colour seen through the board dimmed to 40 % over the page's black.
QColor dimmed(QRgb colour) {
  return QColor(qRound(qRed(colour) * 0.4), qRound(qGreen(colour) * 0.4), qRound(qBlue(colour) * 0.4));
}

TEST_F(ScreenView, AtNightTheBoardIsDimmedAsOnePicture) {
  // Night all day; the board's own colour is an opaque dark grey.
  answerRecord(Json{{"background_color", "4280361249"},
                    {"night_mode_enabled", 1},
                    {"night_mode_start", "00:00:00"},
                    {"night_mode_stop", "00:00:00"}});
  // A Green tile, and a White one (translucent over its white underlay) overlapping it.
  showBoard({tile(1, "bill", 0, 0, 4, 2, "Green"), tile(2, "meals", 3, 1, 4, 2, "White")});
  advanceAndRender(milliseconds(4000 - 50));  // screen fade, tiles' fade-in, the board's 1 s dimming

  const QImage image = grab();
  save(image, QStringLiteral("board-night"));
  const int columnWidth = BoardMetrics::instance().columnWidth();
  const int rowHeight = BoardMetrics::instance().rowHeight();
  const int boardTop = 1080 - 4 * rowHeight;
  struct Probe {
    const char* what;
    QPoint at;
    QRgb daytime;
  };
  const Probe probes[] = {
      {"the Green tile's body", QPoint(columnWidth, boardTop + rowHeight), 0xFF69F0AE},
      {"the White tile's body, over the Green tile", QPoint(columnWidth * 7 / 2, boardTop + rowHeight * 3 / 2),
       0xFFFFFFFF},
      {"the board between tiles", QPoint(9 * columnWidth, boardTop + rowHeight), 0xFF212121},
  };
  for (const Probe& probe : probes) {
    const QColor seen = image.pixelColor(probe.at);
    EXPECT_TRUE(colorNear(seen, dimmed(probe.daytime), 2))
        << probe.what << ": " << seen.name().toStdString() << ", expected "
        << dimmed(probe.daytime).name().toStdString();
  }
}

TEST_F(ScreenView, ATileFadesInAsOnePicture) {
  answerRecord(Json{{"background_color", "4280361249"}});
  advanceAndRender(milliseconds(1000));
  showBoard({tile(1, "bill", 0, 0, 4, 2, "Green")});
  advanceAndRender(milliseconds(1000 + 200 - 50));  // the tile's wait, then the start of its fade
  grab();  // frames are drawn through the fade, as on a screen
  advanceAndRender(milliseconds(250));

  const QImage image = grab();
  save(image, QStringLiteral("board-tile-fading-in"));
  const int rowHeight = BoardMetrics::instance().rowHeight();
  const QColor seen = image.pixelColor(BoardMetrics::instance().columnWidth(), 1080 - 4 * rowHeight + rowHeight);
  // Faded as one picture, the body is the same mix of its fill and the board's grey in every
  // channel; the white underlay and frame showing through would tint it pale.
  const QColor fill = QColor::fromRgba(0xFF69F0AE);
  const QColor ground = QColor::fromRgba(0xFF212121);
  const double red = double(seen.red() - ground.red()) / (fill.red() - ground.red());
  const double green = double(seen.green() - ground.green()) / (fill.green() - ground.green());
  const double blue = double(seen.blue() - ground.blue()) / (fill.blue() - ground.blue());
  EXPECT_GT(green, 0.1) << "fading in: " << seen.name().toStdString();
  EXPECT_LT(green, 0.9) << "fading in: " << seen.name().toStdString();
  EXPECT_NEAR(red, green, 0.05) << seen.name().toStdString();
  EXPECT_NEAR(blue, green, 0.05) << seen.name().toStdString();
}

// A new background colour is stepped on the beat: it changes nowhere between two beats, reaches
// its target on the beat that ends the second and is never drawn anywhere but from the old colour
// towards the new one.
TEST_F(ScreenView, ANewBackgroundColourStepsOnTheBeatToItsTarget) {
  answerRecord(Json{{"background_color", "4280361249"}});
  showBoard({tile(1, "bill", 0, 0, 4, 2, "Green")});
  advanceAndRender(milliseconds(4000 - 50));
  const int rowHeight = BoardMetrics::instance().rowHeight();
  const QPoint gap(9 * BoardMetrics::instance().columnWidth(), 1080 - 4 * rowHeight + rowHeight);
  const QColor from = QColor::fromRgba(4280361249u);  // #212121
  const QColor to = QColor::fromRgba(0xFFF44336);
  ASSERT_EQ(grab().pixelColor(gap), from);

  channel().push(R"({"type":"command","action":"updateDisplaySettings","data":{"background_color":"4294198070"}})");
  std::vector<QColor> steps;
  for (int beat = 0; beat < GlideCourse::beatsFor(milliseconds(1000)); ++beat) {
    advanceAndRender(Beat::kInterval / 2);
    const QColor between = grab().pixelColor(gap);
    advanceAndRender(Beat::kInterval / 2);
    const QColor after = grab().pixelColor(gap);
    EXPECT_EQ(between, steps.empty() ? from : steps.back()) << "nothing drawn between beats " << beat;
    steps.push_back(after);
    if (beat == 5) {
      save(grab(), QStringLiteral("board-background-changing"));
    }
  }
  EXPECT_EQ(steps.back(), to) << steps.back().name().toStdString();
  for (std::size_t k = 1; k < steps.size(); ++k) {
    // Every channel rises here (#212121 to #f44336), red the most: a step on every beat.
    EXPECT_GT(steps[k].red(), steps[k - 1].red()) << k;
    EXPECT_GE(steps[k].green(), steps[k - 1].green()) << k;
    EXPECT_GE(steps[k].blue(), steps[k - 1].blue()) << k;
  }
  // The settings also go to the title bar, whose fades end a little later.
  advanceAndRender(milliseconds(2000));
  save(grab(), QStringLiteral("board-background-changed"));
  EXPECT_EQ(grab().pixelColor(gap), to);
  EXPECT_EQ(Beat::followers(), 0) << "nothing moves once there";
}

TEST_F(ScreenView, RegistrationStepOne) {
  answerRecord(Json{{"user_id", 0}});
  advanceAndRender(milliseconds(100));
  const QString expires = utcNow().addSecs(300).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  Json code = testing::fixture(QStringLiteral("service/code_step1.json"));
  code["dt_expires"] = expires.toStdString();
  ASSERT_EQ(service.release(QStringLiteral("display"), QStringLiteral("getCodeStep1"), code), 1);
  advanceAndRender(milliseconds(2500));
  const QImage image = grab();
  save(image, QStringLiteral("register-step1"));
  for (const char* line :
       {"This board is unregistered.", "Code: K7P2QX", "This code is valid for:", "Minutes", "Seconds",
        "Enter the code below.  After you do, there will be a new code displayed on this board."}) {
    QQuickItem* text = findText(QString::fromLatin1(line));
    ASSERT_NE(text, nullptr) << line;
    EXPECT_TRUE(isShown(text)) << line;
  }
  EXPECT_NE(findText(QStringLiteral("04")), nullptr) << "minutes left";
}

TEST_F(ScreenView, RegistrationStepTwoWithAnExpiryThatIsNoDateShowsTheErrorText) {
  answerRecord(Json{{"user_id", 0}});
  advanceAndRender(milliseconds(100));
  Json code = testing::fixture(QStringLiteral("service/code_step1.json"));
  code["dt_expires"] = utcNow().addSecs(300).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
  ASSERT_EQ(service.release(QStringLiteral("display"), QStringLiteral("getCodeStep1"), code), 1);
  advanceAndRender(milliseconds(2500));
  channel().push(
      QStringLiteral(R"({"type":"command","action":"showRegisterStep2","data":{"code":"AB12","dt_expires":"soon"}})"));
  advanceAndRender(milliseconds(1600));  // fade out, the new content, fade in

  save(grab(), QStringLiteral("register-step2-bad-expiry"));
  QQuickItem* text = findText(QStringLiteral("There was an error, please restart the board."));
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(isShown(text));
  EXPECT_EQ(findText(QStringLiteral("Code: K7P2QX")), nullptr) << "step 1 is gone";
}

}  // namespace
}  // namespace nestbay
