// The board and the registration screen as a person sees them, drawn offscreen.

#include "common/board.h"
#include "common/server/web_socket.h"
#include "view_harness.h"

#include <gtest/gtest.h>

namespace nestbay {
namespace {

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

QString tile(int id, const char* type, int left, int top, int width, int height, const char* color) {
  DataWidget w;
  w.id = id;
  w.type = QString::fromLatin1(type);
  w.posLeft = left;
  w.posTop = top;
  w.width = width;
  w.height = height;
  w.color = QString::fromLatin1(color);
  return json::dump(w.getMap());
}

TEST_F(ScreenView, SixFramedTilesAtTheirGridPlaces) {
  answerRecord(Json{{"background_color", "4280361249"}});
  const QString board = QStringLiteral("[%1,%2,%3,%4,%5,%6]")
                            .arg(tile(1, "bill", 0, 0, 4, 2, "Green"), tile(2, "calendar", 4, 0, 5, 2, "Blue"),
                                 tile(3, "weather", 9, 0, 3, 2, "Yellow"), tile(4, "meals", 0, 2, 4, 2, "White"),
                                 tile(5, "jokes", 4, 2, 4, 2, "Purple"), tile(6, "whiteboard", 8, 2, 4, 2, "Red"));
  Json command = Json::object();
  command["type"] = "command";
  command["action"] = "save_widgets";
  command["widgets"] = board.toStdString();
  channel().push(json::dump(command));
  advanceAndRender(milliseconds(4000));  // screen fade, grid, tiles' fade-in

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
  EXPECT_EQ(image.pixelColor(greenBody), QColor::fromRgba(0xFF69F0AE)) << image.pixelColor(greenBody).name().toStdString();
  const QPoint yellowBody(10 * columnWidth + 40, boardTop + rowHeight);
  EXPECT_EQ(image.pixelColor(yellowBody), QColor::fromRgba(0xFFFFFF00));
  // Between two tiles' frames the board's own colour shows.
  const QPoint gap(4 * columnWidth, boardTop + rowHeight);
  EXPECT_EQ(image.pixelColor(gap), QColor::fromRgba(4280361249u)) << image.pixelColor(gap).name().toStdString();
}

TEST_F(ScreenView, APushedUpdateSlidesATileOverOneAndAHalfSeconds) {
  answerRecord(Json::object());
  Json board = Json::object();
  board["type"] = "command";
  board["action"] = "save_widgets";
  board["widgets"] = QStringLiteral("[%1]").arg(tile(1, "bill", 0, 0, 3, 2, "Green")).toStdString();
  channel().push(json::dump(board));
  advanceAndRender(milliseconds(3000));
  QQuickItem* heading = findText(QStringLiteral("Bill"));
  ASSERT_NE(heading, nullptr);
  QQuickItem* tileItem = heading->parentItem()->parentItem()->parentItem()->parentItem();
  ASSERT_EQ(tileItem->x(), 0);

  Json changes = Json::object();
  changes["update"] = Json::array({json::parse(tile(1, "bill", 6, 0, 3, 2, "Green"))});
  Json push = Json::object();
  push["type"] = "command";
  push["action"] = "widgets";
  push["data"] = changes.dump();
  channel().push(json::dump(push));
  advanceAndRender(milliseconds(750));
  EXPECT_GT(tileItem->x(), 100) << "on its way";
  EXPECT_LT(tileItem->x(), 900);
  save(grab(), QStringLiteral("board-tile-sliding"));
  advanceAndRender(milliseconds(800));
  EXPECT_EQ(tileItem->x(), 960);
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
  for (const char* line : {"This board is unregistered.", "Code: K7P2QX", "This code is valid for:", "Minutes", "Seconds",
                           "Enter the code below.  After you do, there will be a new code displayed on this board."}) {
    QQuickItem* text = findText(QString::fromLatin1(line));
    ASSERT_NE(text, nullptr) << line;
    EXPECT_TRUE(isShown(text)) << line;
  }
  EXPECT_NE(findText(QStringLiteral("04")), nullptr) << "minutes left";
}

}  // namespace
}  // namespace nestbay
