// The page as a person sees it: overlay, status dot, screens and their fades, drawn offscreen.

#include "common/server/web_socket.h"
#include "common/main_page.h"
#include "common/pixel_shift.h"
#include "view_harness.h"

#include <QSGRendererInterface>

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::colorNear;
using testing::FakeChannel;
using testing::ViewTest;

// Drawn colours are blended: near, not exact.
constexpr int kTolerance = 12;

class PageView : public ViewTest {
 protected:
  // The status dot's centre: the bar's outer and inner margins plus the radius across, half the
  // bar's height (its header's two lines and the margins) down.
  QColor dotColor(const QImage& image) const { return image.pixelColor(8 + 8 + 12, 32); }

  // The main area's item: the one whose model is the page's main area.
  QQuickItem* mainArea() const {
    const QObject* model = app->page()->mainWidget();
    return findItem([model](const QQuickItem* item) { return item->property("model").value<QObject*>() == model; });
  }

  void answerRecord(qint64 userId) {
    Json record = testing::fixture(QStringLiteral("service/display_record.json"));
    record["user_id"] = userId;
    ASSERT_EQ(service.release(QStringLiteral("display"), QStringLiteral("getByGuid"), record), 1);
  }
};

TEST_F(PageView, ThePageIsDrawnByTheSoftwareRenderer) {
  // Every pixel these tests check assumes the panel's renderer.
  ASSERT_NE(window->rendererInterface(), nullptr);
  EXPECT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
}

TEST_F(PageView, LoadingOverlayThenTheBoardScreenFadesIn) {
  advanceAndRender(milliseconds(60));
  QImage loading = grab();
  save(loading, QStringLiteral("loading"));
  EXPECT_TRUE(colorNear(loading.pixelColor(200, 600), QColor(0x7E, 0x7E, 0x7E), kTolerance))
      << "grey at 80 % over black";
  QQuickItem* text = findText(QStringLiteral("Loading"));
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(isShown(text));

  advanceAndRender(milliseconds(1000));  // connected, record asked for
  answerRecord(3);
  advanceAndRender(milliseconds(1600));  // overlay gone, fade-in over
  QImage board = grab();
  save(board, QStringLiteral("board"));
  QQuickItem* overlayText = findText(QStringLiteral("Authenticating"));
  EXPECT_TRUE(overlayText == nullptr || !isShown(overlayText)) << "the overlay is hidden";
  EXPECT_TRUE(logs.has("Main screen: board"));
  EXPECT_TRUE(colorNear(dotColor(board), QColor(0x4C, 0xAF, 0x50), kTolerance)) << dotColor(board).name().toStdString();
  EXPECT_TRUE(colorNear(board.pixelColor(200, 600), Qt::black, kTolerance));
}

TEST_F(PageView, HalfWayThroughTheFirstFadeTheScreenIsPartlyDrawn) {
  advanceAndRender(milliseconds(1050));
  answerRecord(0);
  advanceAndRender(milliseconds(1100));  // 750 ms wait, then 350 ms into the fade-in
  EXPECT_TRUE(logs.has("Main screen: register"));
  QQuickItem* area = mainArea();
  ASSERT_NE(area, nullptr);
  EXPECT_GT(area->opacity(), 0.3);
  EXPECT_LT(area->opacity(), 0.7);
  advanceAndRender(milliseconds(400));
  EXPECT_EQ(area->opacity(), 1.0);
}

TEST_F(PageView, ReconnectingShowsAYellowDot) {
  advanceAndRender(milliseconds(1100));
  answerRecord(3);
  advanceAndRender(milliseconds(1600));
  channel().drop();
  advanceAndRender(milliseconds(100));
  QImage image = grab();
  save(image, QStringLiteral("reconnecting"));
  EXPECT_TRUE(colorNear(dotColor(image), QColor(0xFF, 0xEB, 0x3B), kTolerance)) << dotColor(image).name().toStdString();
}

TEST_F(PageView, AFailedFirstConnectionShowsTheErrorScreenAndARedDot) {
  channels.onOpen = [](FakeChannel& c) { c.refuse(ChannelFailure::Kind::Socket, QStringLiteral("refused")); };
  advanceAndRender(milliseconds(3000));
  QImage image = grab();
  save(image, QStringLiteral("error"));
  for (const char* line : {"The Nestbay Board has encountered an error.", "Please restart the app."}) {
    QQuickItem* text = findText(QString::fromLatin1(line));
    ASSERT_NE(text, nullptr) << line;
    EXPECT_TRUE(isShown(text)) << line;
  }
  EXPECT_TRUE(colorNear(dotColor(image), QColor(0xF4, 0x43, 0x36), kTolerance)) << dotColor(image).name().toStdString();
}

TEST_F(PageView, AgainstBurnInThePageMovesOnePixelAtOnceAndNothingElseChanges) {
  advanceAndRender(milliseconds(1100));
  answerRecord(3);
  advanceAndRender(milliseconds(1600));
  QQuickItem* page =
      findItem([](const QQuickItem* item) { return item->objectName() == QLatin1String("shiftedPage"); });
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->position(), QPointF(0, 0));

  // To a second before the first move: the page as it stands, then the frames drawn meanwhile.
  time.advance(PixelShift::kInterval - milliseconds(time.elapsedMs()) - milliseconds(1000));
  advanceAndRender(milliseconds(0));
  const QImage before = grab();
  // Each change of the page's place: a move that slid would change it at every frame.
  int changes = 0;
  QObject::connect(page, &QQuickItem::xChanged, window.get(), [&changes] { ++changes; });
  QObject::connect(page, &QQuickItem::yChanged, window.get(), [&changes] { ++changes; });
  advanceAndRender(milliseconds(900));
  EXPECT_EQ(changes, 0);
  advanceAndRender(milliseconds(100));
  EXPECT_EQ(page->position(), QPointF(1, 0)) << "in place at the first frame";
  advanceAndRender(milliseconds(2000));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(page->position(), QPointF(1, 0));
  const QImage after = grab();
  save(before, QStringLiteral("pixel_shift-before"));
  save(after, QStringLiteral("pixel_shift-after"));

  // Every pixel is where it was, one to the right; the column it left is the page's black.
  ASSERT_EQ(after.size(), before.size());
  const QRect leftColumn(0, 0, 1, after.height());
  EXPECT_EQ(testing::countWhere(after, leftColumn, [](QRgb c) { return c != qRgb(0, 0, 0); }), 0);
  // `after` seen one pixel to the left lies over `before`.
  const QImage back = after.copy(1, 0, after.width() - 1, after.height());
  const QRect shifted(0, 0, after.width() - 1, after.height());
  EXPECT_EQ(testing::countDifferent(back, before, shifted), 0);
  EXPECT_GT(testing::countDifferent(back, after, shifted), 1000) << "the page has edges enough for a move to show";
}

}  // namespace
}  // namespace nestbay
