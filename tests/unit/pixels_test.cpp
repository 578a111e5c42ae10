// The picture readers the view and end-to-end tests share, on small pictures drawn here: a wrong
// count there would pass or fail those tests for the wrong reason.

#include "pixels.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace nestbay {
namespace {

// 20 x 10 of black with a 4 x 3 red block at (2, 2) and a lone red pixel at (6, 5) touching it only
// at a corner, and a 3 x 3 blue block at (15, 6).
QImage sample(QImage::Format format) {
  QImage image(20, 10, format);
  image.fill(Qt::black);
  QPainter painter(&image);
  painter.fillRect(QRect(2, 2, 4, 3), Qt::red);
  painter.fillRect(QRect(6, 5, 1, 1), Qt::red);
  painter.fillRect(QRect(15, 6, 3, 3), Qt::blue);
  return image;
}

TEST(Pixels, CountsAreClippedToThePictureAndReadStraightColoursFromAGrab) {
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
    SCOPED_TRACE(format);
    const QImage image = sample(format);
    struct Case {
      const char* what;
      QRect area;
      int red;
    };
    const Case cases[] = {
        {"the whole picture", image.rect(), 13},
        {"an area running off every edge", QRect(-5, -5, 40, 40), 13},
        {"the block's top row only", QRect(0, 2, 20, 1), 4},
        {"an area beside the red", QRect(10, 0, 10, 10), 0},
        {"an area wholly off the picture", QRect(30, 30, 5, 5), 0},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(testing::countPixels(image, c.area, Qt::red), c.red) << c.what;
    }
    EXPECT_EQ(testing::countPixels(image, image.rect(), Qt::blue), 9);
    EXPECT_EQ(testing::countPixelsNear(image, image.rect(), QColor(250, 4, 3)), 13);
    EXPECT_EQ(testing::countPixelsNear(image, image.rect(), QColor(240, 0, 0)), 0) << "beyond the tolerance of 6";
    EXPECT_EQ(testing::countDark(image, image.rect()), 200 - 13) << "black and blue have no red";
    EXPECT_EQ(testing::boundsWhere(image, image.rect(), [](QRgb c) { return qBlue(c) > 128; }), QRect(15, 6, 3, 3));
    EXPECT_TRUE(testing::boundsWhere(image, image.rect(), [](QRgb c) { return qGreen(c) > 0; }).isEmpty());
  }
  // A grab stores half-transparent red as (128, 0, 0, 128): read as the red it is.
  QImage grab(2, 1, QImage::Format_ARGB32_Premultiplied);
  grab.fill(Qt::transparent);
  grab.setPixelColor(1, 0, QColor(255, 0, 0, 128));
  EXPECT_EQ(testing::countPixels(grab, grab.rect(), QColor(255, 0, 0, 128)), 1);
}

TEST(Pixels, PatchesJoinAtSidesAndCornersAndDifferencesAndDimmingArePerPixel) {
  const QImage image = sample(QImage::Format_RGB32);
  const QList<testing::Patch> red = testing::findPatches(image, image.rect(), Qt::red);
  ASSERT_EQ(red.size(), 1) << "the lone pixel touches the block at a corner";
  EXPECT_EQ(red[0].box, QRect(2, 2, 5, 4));
  EXPECT_EQ(red[0].pixels, 13);
  EXPECT_EQ(testing::findPatches(image, QRect(0, 0, 6, 10), Qt::red).size(), 1) << "the block alone";
  EXPECT_EQ(testing::findPatches(image, QRect(6, 0, 14, 10), Qt::red).size(), 1) << "the lone pixel alone";

  QImage changed = image;
  changed.setPixel(0, 0, qRgb(1, 0, 0));
  changed.setPixel(19, 9, qRgb(0, 0, 1));
  EXPECT_EQ(testing::countDifferent(image, changed, image.rect()), 2);
  EXPECT_EQ(testing::countDifferent(image, changed, QRect(1, 1, 18, 8)), 0);

  // Through a veil of 60 % black red 255 becomes 102; blue with a channel a little off still passes.
  QImage night(image.size(), QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      night.setPixel(x, y, qRgb(qRound(qRed(c) * 0.4), qRound(qGreen(c) * 0.4), qRound(qBlue(c) * 0.4)));
    }
  }
  night.setPixel(16, 7, qRgb(0, 0, 105));
  night.setPixel(3, 3, qRgb(255, 0, 0));  // not dimmed
  EXPECT_EQ(testing::countDimmed(image, night, image.rect(), 0.4), 199);
  EXPECT_EQ(testing::countDimmed(image, image, image.rect(), 0.4), 200 - 13 - 9) << "only black is black dimmed";
}

}  // namespace
}  // namespace nestbay
