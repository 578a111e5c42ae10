// The title bar as a person sees it at full HD: what a record with every flag on shows, the logos'
// spin and the dimming, drawn offscreen on virtual time.

#include "common/appearance.h"
#include "common/globals.h"
#include "common/main_page.h"
#include "title_bar/clock.h"
#include "title_bar/title_bar.h"
#include "view_harness.h"


#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::colorNear;
using testing::ViewTest;

constexpr int kLogoTolerance = 16;

const QColor kLogoGround(0x2E, 0x7D, 0x6B);

class TitleBarView : public ViewTest {
 protected:
  TitleBarView() {
    // The program folder's assets are a copy of the source tree's. Not found from __FILE__: a compiler
    // cache may hand it over relative to the build folder.
    Appearance::instance().setAssetsPath(QStringLiteral(NESTBAY_ASSETS_DIR));
    window->resize(1920, 1080);
    advanceAndRender(milliseconds(0));
  }
  ~TitleBarView() override { Appearance::instance().setAssetsPath(QString()); }

  QQuickItem* item(const char* objectName) const { return findNamed(window->contentItem(), objectName); }
  QQuickItem* bar() const { return item("titleBar"); }
  TitleBar* model() const { return app->page()->titleBar(); }

  // Connects, then answers the display-record request with a record of every flag on.
  void answerEveryFlagOn() {
    advanceAndRender(milliseconds(1050));
    ASSERT_EQ(service.release(QStringLiteral("display"), QStringLiteral("getByGuid"),
                              testing::fixture(QStringLiteral("service/display_record_every_flag.json"))),
              1);
  }
};

TEST_F(TitleBarView, ARecordWithEveryFlagOnShowsTheWholeBar) {
  ASSERT_NE(bar(), nullptr);
  const qreal heightBefore = bar()->height();
  answerEveryFlagOn();
  advanceAndRender(milliseconds(2600));  // overlay gone, the name in place, every fade over
  const QImage image = grab();
  save(image, QStringLiteral("title_bar"));

  for (const QString& text :
       {QStringLiteral("The Nestbay Board"), QStringLiteral("www.nestbay.app"), QStringLiteral("Kitchen"),
        Clock::format(now()), QStringLiteral("\ue2e7"), QStringLiteral("\uf03d")}) {
    QQuickItem* shown = findText(text);
    ASSERT_NE(shown, nullptr) << text.toStdString();
    EXPECT_TRUE(isShown(shown)) << text.toStdString();
    EXPECT_LT(shown->mapToScene(QPointF(0, 0)).y(), bar()->height()) << text.toStdString() << " lies in the bar";
  }
  EXPECT_EQ(item("title")->property("font").value<QFont>().pixelSize(), 24);
  EXPECT_EQ(item("clock")->property("font").value<QFont>().pixelSize(), 24);
  EXPECT_EQ(bar()->height(), heightBefore) << "shown items take no more room than hidden ones";

  for (const char* name : {"logo1", "logo2"}) {
    SCOPED_TRACE(name);
    QQuickItem* logo = item(name);
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(isShown(logo));
    EXPECT_GE(logo->width(), 32);
    const QPointF topLeft = logo->mapToScene(QPointF(0, 0));
    const qreal side = logo->width();
    // Inside the circle the picture's green ground; in the square's corner, cut away, the bar.
    const QColor ground = image.pixelColor((topLeft + QPointF(side * 0.5, side * 0.08)).toPoint());
    const QColor corner = image.pixelColor((topLeft + QPointF(side * 0.06, side * 0.06)).toPoint());
    EXPECT_TRUE(colorNear(ground, kLogoGround, kLogoTolerance)) << ground.name().toStdString();
    EXPECT_TRUE(colorNear(corner, Qt::black, kLogoTolerance)) << corner.name().toStdString();
  }
  QQuickItem* left = item("logo1");
  QQuickItem* right = item("logo2");
  const qreal centre = (left->mapToScene(QPointF(0, 0)).x() + right->mapToScene(QPointF(right->width(), 0)).x()) / 2;
  EXPECT_NEAR(centre, 1920 / 2, 200) << "the header group sits in the middle";
}

TEST_F(TitleBarView, OnANarrowPanelTheNameTheHeaderAndTheClockKeepApart) {
  window->resize(1024, 600);
  advanceAndRender(milliseconds(1050));
  Json record = testing::fixture(QStringLiteral("service/display_record_every_flag.json"));
  record["name"] = "Kitchen Wall Display Next To The Back Door";  // 42 characters
  ASSERT_EQ(service.release(QStringLiteral("display"), QStringLiteral("getByGuid"), record), 1);
  // A Wednesday in September at noon: about the longest text the clock ever shows.
  time.setNow(QDateTime(QDate(2026, 9, 30), QTime(12, 59, 57)));
  advanceAndRender(milliseconds(2600));
  const QImage image = grab();
  save(image, QStringLiteral("title_bar-1024"));

  const auto area = [](const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  };
  QQuickItem* title = item("title");
  QQuickItem* clock = item("clock");
  QQuickItem* logo1 = item("logo1");
  QQuickItem* logo2 = item("logo2");
  ASSERT_TRUE(title && clock && logo1 && logo2);
  ASSERT_TRUE(isShown(title));
  ASSERT_TRUE(isShown(clock));
  const QRectF name = area(title);
  const QRectF centre = area(logo1).united(area(logo2));  // the header lies between the logos
  const QRectF clockArea = area(clock);
  const QRectF bar(0, 0, 1024, this->bar()->height());
  for (const auto& [what, rect] :
       {std::pair{"name", name}, std::pair{"centre", centre}, std::pair{"clock", clockArea}}) {
    EXPECT_TRUE(bar.contains(rect)) << what << " lies in the bar";
    EXPECT_GT(rect.width(), 0) << what;
  }
  EXPECT_FALSE(name.intersects(centre)) << "name right edge " << name.right() << ", centre left edge " << centre.left();
  EXPECT_FALSE(centre.intersects(clockArea))
      << "centre right edge " << centre.right() << ", clock left edge " << clockArea.left();
  EXPECT_FALSE(name.intersects(clockArea));
  EXPECT_TRUE(title->property("truncated").toBool()) << "the long name gives way";
  EXPECT_EQ(item("title")->property("font").value<QFont>().pixelSize(), 24);
  EXPECT_EQ(clock->property("font").value<QFont>().pixelSize(), 24);
}

TEST_F(TitleBarView, ALogoSpinsTenTurnsOverTwoSecondsEasingInAndOut) {
  ASSERT_NE(item("logo1"), nullptr);
  ASSERT_NE(item("logo2"), nullptr);
  QQuickItem* spun = findNamed(item("logo1"), "logoImage");
  QQuickItem* still = findNamed(item("logo2"), "logoImage");
  ASSERT_NE(spun, nullptr);
  ASSERT_NE(still, nullptr);
  callbacks().spinIcon1();
  advanceAndRender(milliseconds(0));  // the next frame starts the turn
  advanceAndRender(milliseconds(300));
  const qreal early = spun->rotation();
  advanceAndRender(milliseconds(700));
  const qreal halfway = spun->rotation();
  EXPECT_GT(early, 0);
  EXPECT_LT(early, 3600 * 0.15) << "it eases in";
  EXPECT_GT(halfway, 0);
  EXPECT_LT(halfway, 3600);
  EXPECT_NEAR(halfway, 1800, 3600 * 0.1);
  advanceAndRender(milliseconds(1000));
  EXPECT_EQ(spun->rotation(), 3600);
  EXPECT_EQ(still->rotation(), 0);

  // A second spin while the first runs goes on to twenty turns.
  callbacks().spinIcon1();
  advanceAndRender(milliseconds(500));
  callbacks().spinIcon1();
  advanceAndRender(milliseconds(0));
  advanceAndRender(milliseconds(2000));
  EXPECT_EQ(spun->rotation(), 3 * 3600);
}

TEST_F(TitleBarView, NightModeDimsTheWholeBarOverOneSecond) {
  ASSERT_NE(bar(), nullptr);
  callbacks().changeOpacity(0.4);
  advanceAndRender(milliseconds(0));  // the next frame starts the fade
  advanceAndRender(milliseconds(500));
  EXPECT_GT(bar()->opacity(), 0.4);
  EXPECT_LT(bar()->opacity(), 1.0);
  advanceAndRender(milliseconds(500));
  EXPECT_DOUBLE_EQ(bar()->opacity(), 0.4);
  callbacks().changeOpacity(1.0);
  advanceAndRender(milliseconds(0));
  advanceAndRender(milliseconds(1000));
  EXPECT_DOUBLE_EQ(bar()->opacity(), 1.0);
}

TEST_F(TitleBarView, OfflineTheMarkTakesTheLinkDotsPlaceInTheBarsColours) {
  answerEveryFlagOn();
  advanceAndRender(milliseconds(2600));
  const auto area = [](const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  };
  QQuickItem* dot = item("statusDot");
  QQuickItem* mark = item("offlineMark");
  ASSERT_TRUE(dot && mark);
  ASSERT_TRUE(isShown(dot));
  EXPECT_FALSE(mark->isVisible());
  grab();  // the rows take their places when a frame is drawn
  const QRectF dotArea = area(dot);
  const QRectF nameOnline = area(item("title"));

  model()->setOfflineSince(QDateTime(now().date(), QTime(7, 5)));
  advanceAndRender(milliseconds(0));
  const QImage image = grab();
  save(image, QStringLiteral("title_bar-offline"));
  QQuickItem* text = findText(QStringLiteral("Offline since 07:05"));
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(isShown(text));
  EXPECT_FALSE(dot->isVisible());
  const QRectF markArea = area(mark);
  EXPECT_NEAR(markArea.left(), dotArea.left(), 0.5) << "where the dot was";
  EXPECT_NEAR(markArea.center().y(), dotArea.center().y(), 1);
  EXPECT_GE(area(item("title")).left(), markArea.right()) << "the name makes room";
  const QRectF centre = area(item("logo1"));
  EXPECT_LT(markArea.right(), centre.left());

  // White on the bar's black, nothing of the dot's colours.
  const QRect markPixels(QPoint(int(markArea.left()), int(markArea.top())),
                         QPoint(int(markArea.right()) - 1, int(markArea.bottom()) - 1));
  const int coloured = testing::countWhere(image, markPixels, [](QRgb c) {
    return std::abs(qRed(c) - qGreen(c)) > 8 || std::abs(qGreen(c) - qBlue(c)) > 8;
  });
  const int white = testing::countWhere(image, markPixels, [](QRgb c) { return QColor(c).lightness() > 200; });
  EXPECT_EQ(coloured, 0);
  EXPECT_GT(white, 100);

  // On a narrow panel the name gives way to the mark, as it does to the icons.
  window->resize(1024, 600);
  advanceAndRender(milliseconds(0));
  save(grab(), QStringLiteral("title_bar-offline-1024"));
  const QRectF narrowMark = area(mark);
  const QRectF narrowName = area(item("title"));
  const QRectF narrowCentre = area(item("logo1"));
  EXPECT_GE(narrowName.left(), narrowMark.right());
  EXPECT_LE(narrowName.right(), narrowCentre.left());
  EXPECT_TRUE(item("title")->property("truncated").toBool());
  window->resize(1920, 1080);
  advanceAndRender(milliseconds(0));

  model()->setOfflineSince(QDateTime());
  advanceAndRender(milliseconds(0));
  grab();
  EXPECT_TRUE(isShown(dot));
  EXPECT_FALSE(mark->isVisible());
  EXPECT_EQ(area(item("title")), nameOnline);
}

}  // namespace
}  // namespace nestbay
