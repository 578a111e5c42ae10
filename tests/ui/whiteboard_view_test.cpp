// The whiteboard tile as a person sees it, drawn offscreen: owner, box and strokes, a pushed
// stroke, and the error text on a small screen.

#include "common/beat.h"
#include "common/board.h"
#include "fake_service.h"
#include "packages/whiteboards/finger_canvas.h"
#include "view_harness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nestbay {
namespace {

using testing::fixture;
using testing::Tile;
using testing::ViewTest;

class WhiteboardView : public ViewTest {
 protected:
  ~WhiteboardView() override { BoardMetrics::instance().reset(); }

  // A registered display whose board is one whiteboard tile.
  using ViewTest::showBoard;
  void showBoard(QSize screen, const char* lists, const char* color) {
    window->resize(screen);
    advanceAndRender(milliseconds(1050));
    answerLatest(QStringLiteral("display"), QStringLiteral("getByGuid"), QStringLiteral("{\"user_id\":3}"));
    pushTile(lists, color);
    advanceAndRender(milliseconds(4000));
  }

  // The board as the service pushes it: the one whiteboard tile with these settings (no time passes).
  void pushTile(const char* lists, const char* color) {
    const Tile tile{.id = 15,
                    .type = QStringLiteral("whiteboard"),
                    .left = 4,
                    .top = 2,
                    .width = 5,
                    .height = 2,
                    .color = QString::fromLatin1(color),
                    .data = QString::fromLatin1(lists)};
    Json command = Json::object();
    command["type"] = "command";
    command["action"] = "save_widgets";
    command["widgets"] = json::dump(Json::array({widgetRecord(tile)})).toStdString();
    channel().push(json::dump(command));
  }

  FingerCanvas* canvas() const {
    return static_cast<FingerCanvas*>(
        findItem([](const QQuickItem* item) { return qobject_cast<const FingerCanvas*>(item) != nullptr; }));
  }

  // Where a point in drawing units lands on the window: the drawing spans the canvas.
  QPoint onScreen(double x, double y) const {
    const FingerCanvas* c = canvas();
    const QPointF local(x * c->width() / 450, y * c->height() / 600);
    return c->mapToScene(local).toPoint();
  }

  void pushStrokes(qint64 listId, const char* entries) {
    Json add = Json::parse(R"({"type":"command","action":"whiteboard","data":{"object":"whiteboard","action":"add"}})");
    add["data"]["list_id"] = listId;
    add["data"]["data"] = entries;
    channel().push(json::dump(add));
    advanceAndRender(milliseconds(50));
  }
};

TEST_F(WhiteboardView, OwnerAboveTheBoxAndAPushedStrokeAppearsAtOnce) {
  showBoard(QSize(1920, 1080), R"({"lists":[7]})", "White");
  ASSERT_EQ(service.count("friend", "get_whiteboard_data_for_board"), 1);
  QQuickItem* loading = findText(QStringLiteral("Loading"));
  ASSERT_NE(loading, nullptr);
  EXPECT_TRUE(loading->isVisible());

  service.release("friend", "get_whiteboard_data_for_board",
                  fixture(QStringLiteral("whiteboards/list7_one_item.json")));
  advanceAndRender(milliseconds(1600));  // fade out, load, fade in
  const QImage image = grab();
  save(image, QStringLiteral("whiteboard-tile"));

  QQuickItem* owner = findText(QStringLiteral("Ada"));
  ASSERT_NE(owner, nullptr);
  EXPECT_TRUE(isShown(owner));
  ASSERT_NE(canvas(), nullptr);
  // The red stroke (10, 10) to (100, 10), 5 units wide.
  EXPECT_EQ(image.pixelColor(onScreen(55, 10)), QColor(Qt::red));
  // The box: white at alpha 230 over the tile; the drawing spans the inside of its border.
  const QColor box = image.pixelColor(onScreen(225, 300));
  EXPECT_GT(box.red(), 240);
  EXPECT_GT(box.blue(), 240);
  const QQuickItem* drawingBox = canvas()->parentItem();
  EXPECT_EQ(canvas()->width(), drawingBox->width() - 2);
  EXPECT_EQ(canvas()->height(), drawingBox->height() - 2);

  Json add = Json::parse(
      R"({"type":"command","action":"whiteboard","data":{"object":"whiteboard","action":"add","list_id":7}})");
  add["data"]["data"] =
      R"([{"type":"data","color":4278190335,"strokeWidth":"8"},{"type":"point","x":50.0,"y":200.0},{"type":"point","x":400.0,"y":200.0},null])";
  const int wholePaintings = canvas()->wholePaintings();
  channel().push(json::dump(add));
  advanceAndRender(milliseconds(50));
  const QImage added = grab();
  save(added, QStringLiteral("whiteboard-tile-added"));
  EXPECT_EQ(added.pixelColor(onScreen(225, 200)), QColor(Qt::blue));
  EXPECT_EQ(added.pixelColor(onScreen(55, 10)), QColor(Qt::red));
  // Laid over the kept picture, not replayed.
  EXPECT_EQ(canvas()->wholePaintings(), wholePaintings);
  EXPECT_EQ(canvas()->addedPaintings(), 1);

  // A pushed clearing replays the now empty drawing: both strokes leave the box.
  const QColor boxBefore = added.pixelColor(onScreen(225, 300));
  channel().push(
      R"({"type":"command","action":"whiteboard","data":{"object":"whiteboard","action":"clear","list_id":"7","data":{}}})");
  advanceAndRender(milliseconds(50));
  const QImage cleared = grab();
  EXPECT_EQ(cleared.pixelColor(onScreen(225, 200)), boxBefore);
  EXPECT_EQ(cleared.pixelColor(onScreen(55, 10)), boxBefore);
  EXPECT_EQ(canvas()->wholePaintings(), wholePaintings + 1);
  EXPECT_EQ(canvas()->addedPaintings(), 1);
}

// New settings fade the shown drawing out in even steps, one a beat and nothing between, and it is
// gone before the next list loads; the next one fades in whole.
TEST_F(WhiteboardView, ANewSettingFadesTheDrawingOutOnTheBeatBeforeTheNextLoad) {
  showBoard(QSize(1920, 1080), R"({"lists":[7]})", "White");
  service.release("friend", "get_whiteboard_data_for_board",
                  fixture(QStringLiteral("whiteboards/list7_one_item.json")));
  advanceAndRender(milliseconds(1600));
  QQuickItem* content = canvas();
  while (content != nullptr && content->objectName() != QStringLiteral("whiteboardContent")) {
    content = content->parentItem();
  }
  ASSERT_NE(content, nullptr);
  ASSERT_EQ(content->opacity(), 1);
  const int asked = service.count("friend", "get_whiteboard_data_for_board");

  pushTile(R"({"lists":[7]})", "Red");
  std::vector<qreal> out;
  for (int beat = 0; beat < 9; ++beat) {
    advanceAndRender(Beat::kInterval / 2);
    const qreal between = content->opacity();
    advanceAndRender(Beat::kInterval / 2);
    if (!out.empty()) {
      EXPECT_EQ(between, out.back()) << "no step between beats";
    }
    out.push_back(content->opacity());
  }
  for (std::size_t k = 0; k < out.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(out[k], 1 - qreal(k + 1) / out.size(), 1e-9) << "even steps down to nothing";
  }
  EXPECT_EQ(service.count("friend", "get_whiteboard_data_for_board"), asked)
      << "the drawing is gone before the next load";
  advanceAndRender(milliseconds(750 - 9 * Beat::kInterval.count() + 10));
  EXPECT_EQ(service.count("friend", "get_whiteboard_data_for_board"), asked + 1);
  service.release("friend", "get_whiteboard_data_for_board",
                  fixture(QStringLiteral("whiteboards/list7_one_item.json")));
  advanceAndRender(milliseconds(1600));
  EXPECT_EQ(content->opacity(), 1) << "the next fade ends fully shown";
  EXPECT_EQ(Beat::followers(), 0);
}

TEST_F(WhiteboardView, StrokesAfterEntriesWithoutAFiniteNumberAreDrawn) {
  showBoard(QSize(1920, 1080), R"({"lists":[7]})", "White");
  service.release("friend", "get_whiteboard_data_for_board",
                  fixture(QStringLiteral("whiteboards/list7_one_item.json")));
  advanceAndRender(milliseconds(1600));
  logs.clear();
  // After the shown drawing's four entries: a stroke through a point whose x is the text "NaN" and
  // one whose y is "inf" going on to a point whose x is 1e39, and a pen whose width is "NaN".
  pushStrokes(7, R"([{"type":"data","color":4278255360,"strokeWidth":"6"},{"type":"point","x":50.0,"y":150.0},)"
                 R"({"type":"point","x":"NaN","y":150.0},{"type":"point","x":50.0,"y":"inf"},)"
                 R"({"type":"point","x":50.0,"y":300.0},{"type":"point","x":1e39,"y":300.0},null,)"
                 R"({"type":"data","color":4294901760,"strokeWidth":"NaN"},)"
                 R"({"type":"point","x":50.0,"y":450.0},{"type":"point","x":200.0,"y":450.0},null])");
  // A stroke pushed later, in a pen of its own.
  pushStrokes(7, R"([{"type":"data","color":4278190335,"strokeWidth":"8"},{"type":"point","x":50.0,"y":520.0},)"
                 R"({"type":"point","x":400.0,"y":520.0},null])");
  const QImage image = grab();
  save(image, QStringLiteral("whiteboard-non-finite-entries"));
  EXPECT_EQ(image.pixelColor(onScreen(55, 10)), QColor(Qt::red)) << "the first stroke";
  // 1e39 is a finite number: its segment runs off to the right, past the box.
  EXPECT_EQ(image.pixelColor(onScreen(300, 300)), QColor(Qt::green));
  // The pen with no width left the green one in force.
  EXPECT_EQ(image.pixelColor(onScreen(125, 450)), QColor(Qt::green));
  EXPECT_EQ(image.pixelColor(onScreen(225, 520)), QColor(Qt::blue)) << "the stroke pushed later";
  EXPECT_EQ(logs.starting(QStringLiteral("Whiteboard entry")),
            QStringList{"Whiteboard entry 6 has no finite position or stroke width; its segments are left out"});
}

TEST_F(WhiteboardView, ABadEntryIsLoggedOnceHoweverOftenItsDrawingComesRound) {
  showBoard(QSize(1920, 1080), R"({"lists":[7,9]})", "White");
  Json seven = fixture(QStringLiteral("whiteboards/list7_one_item.json"));
  seven["items"][0]["data"] =
      R"([{"type":"data","color":4294901760,"strokeWidth":"5"},{"type":"point","x":10.0,"y":10.0},)"
      R"({"type":"point","x":"inf","y":10.0},{"type":"point","x":100.0,"y":50.0},{"type":"point","x":200.0,"y":50.0},null])";
  logs.clear();
  const Json nine = fixture(QStringLiteral("whiteboards/list9_one_item.json"));
  for (std::size_t i = 0; i < service.requests().size(); ++i) {
    if (service.requests()[i].action == "get_whiteboard_data_for_board") {
      service.answer(i, service.requests()[i].inner["list_id"] == 7 ? seven : nine);
    }
  }
  // Shown first, then 9, 7, 9, 7 every 10 s.
  for (int turn = 0; turn < 5; ++turn) {
    advanceAndRender(milliseconds(turn == 0 ? 1600 : 10000));
    const bool seven = turn % 2 == 0;
    EXPECT_EQ(grab().pixelColor(onScreen(150, 50)) == QColor(Qt::red), seven)
        << "list 7's stroke after its bad entry, turn " << turn;
  }
  EXPECT_EQ(logs.starting(QStringLiteral("Whiteboard entry")),
            QStringList{"Whiteboard entry 2 has no finite position or stroke width; its segments are left out"});
}

class WhiteboardBox : public WhiteboardView, public ::testing::WithParamInterface<QSize> {};

TEST_P(WhiteboardBox, AndItsBorderSitInsideTheTile) {
  const QSize screen = GetParam();
  {
    showBoard(screen, R"({"lists":[7]})", "Blue");
    service.release("friend", "get_whiteboard_data_for_board",
                    fixture(QStringLiteral("whiteboards/list7_one_item.json")));
    advanceAndRender(milliseconds(1600));
    const QImage image = grab();
    save(image, QStringLiteral("whiteboard-box-%1x%2").arg(screen.width()).arg(screen.height()));

    ASSERT_NE(canvas(), nullptr);
    const QQuickItem* box = canvas()->parentItem();
    ASSERT_EQ(box->objectName(), QStringLiteral("drawingBox"));
    const QQuickItem* tile = box->parentItem();
    while (tile && !tile->clip()) {
      tile = tile->parentItem();
    }
    ASSERT_NE(tile, nullptr);
    // The tile's body: within a margin of 5 and a frame of 3, less 5 more at the bottom.
    const QRectF body = tile->mapRectToScene(QRectF(0, 0, tile->width(), tile->height())).adjusted(8, 8, -8, -13);
    const QRectF rect = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
    EXPECT_TRUE(body.contains(rect)) << rect.right() << " " << rect.bottom() << " within " << body.right() << " "
                                     << body.bottom();
    EXPECT_EQ(rect, rect.toAlignedRect().toRectF()) << "on whole pixels";
    const int widget = 5 * BoardMetrics::instance().columnWidth();
    EXPECT_GE(rect.width(), widget - 16);
    EXPECT_LE(rect.height(), std::floor(2 * BoardMetrics::instance().rowHeight() * 0.85));

    // The 1-pixel border shows on all four sides: dark, with the box's white (over the blue tile)
    // just inside it.
    const QRect r = rect.toAlignedRect();
    const auto dark = [&](int x, int y) {
      const QColor c = image.pixelColor(x, y);
      return c.red() < 60 && c.green() < 60 && c.blue() < 60;
    };
    const int midX = r.left() + r.width() / 2;
    const int midY = r.top() + r.height() * 3 / 4;  // below the strokes
    EXPECT_TRUE(dark(r.left(), midY));
    EXPECT_TRUE(dark(r.right(), midY));
    EXPECT_TRUE(dark(midX, r.top()));
    EXPECT_TRUE(dark(midX, r.bottom()));
    EXPECT_GT(image.pixelColor(r.right() - 2, midY).red(), 230);
    EXPECT_GT(image.pixelColor(midX, r.bottom() - 2).red(), 230);

    // A frame at the drawing's four edges, each line 20 units wide in its own colour, shows whole
    // just inside the box's border.
    pushStrokes(7, R"([{"type":"data","color":4294901760,"strokeWidth":"20"},{"type":"point","x":0.0,"y":0.0},)"
                   R"({"type":"point","x":450.0,"y":0.0},null,{"type":"data","color":4278255360,"strokeWidth":"20"},)"
                   R"({"type":"point","x":450.0,"y":0.0},{"type":"point","x":450.0,"y":600.0},null,)"
                   R"({"type":"data","color":4278190335,"strokeWidth":"20"},{"type":"point","x":450.0,"y":600.0},)"
                   R"({"type":"point","x":0.0,"y":600.0},null,{"type":"data","color":4294967040,"strokeWidth":"20"},)"
                   R"({"type":"point","x":0.0,"y":600.0},{"type":"point","x":0.0,"y":0.0},null])");
    const QImage framed = grab();
    save(framed, QStringLiteral("whiteboard-frame-%1x%2").arg(screen.width()).arg(screen.height()));
    const QColor top = framed.pixelColor(midX, r.top() + 2);
    const QColor right = framed.pixelColor(r.right() - 2, midY);
    const QColor bottom = framed.pixelColor(midX, r.bottom() - 2);
    const QColor left = framed.pixelColor(r.left() + 2, midY);
    EXPECT_EQ(top, QColor(Qt::red));
    EXPECT_EQ(right, QColor(Qt::green));
    EXPECT_EQ(bottom, QColor(Qt::blue));
    EXPECT_EQ(left, QColor(Qt::yellow));
    // Its corners too: each line's round cap reaches into the box's corner.
    for (const QPoint corner : {r.topLeft() + QPoint(2, 2), r.topRight() + QPoint(-2, 2),
                                r.bottomLeft() + QPoint(2, -2), r.bottomRight() + QPoint(-2, -2)}) {
      const QColor c = framed.pixelColor(corner);
      EXPECT_TRUE(c == QColor(Qt::red) || c == QColor(Qt::green) || c == QColor(Qt::blue) || c == QColor(Qt::yellow))
          << corner.x() << "," << corner.y() << " " << c.name().toStdString();
    }
    // The canvas is the box within its border.
    EXPECT_EQ(canvas()->mapRectToScene(QRectF(0, 0, canvas()->width(), canvas()->height())),
              rect.adjusted(1, 1, -1, -1));
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, WhiteboardBox, ::testing::Values(QSize(1920, 1080), QSize(1024, 600)));

TEST_F(WhiteboardView, TheErrorTextFitsASmallScreenAfterFifteenSeconds) {
  showBoard(QSize(1024, 600), R"({"lists":[7]})", "Black");
  advanceAndRender(milliseconds(15000));
  QQuickItem* error = findText(QStringLiteral("There was a an error, retrying in 10 seconds."));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(isShown(error));
  const QImage image = grab();
  save(image, QStringLiteral("whiteboard-error-1024x600"));
  // Wrapped within the tile rather than running past it.
  const QRectF text = error->mapRectToScene(QRectF(0, 0, error->width(), error->height()));
  EXPECT_GE(text.left(), 4 * BoardMetrics::instance().columnWidth());
  EXPECT_LE(text.right(), 9 * BoardMetrics::instance().columnWidth());
}

}  // namespace
}  // namespace nestbay
