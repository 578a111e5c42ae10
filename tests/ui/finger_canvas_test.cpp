// The whiteboard's drawing surface, checked on the pixels it paints.

#include "log_capture.h"
#include "pixels.h"
#include "packages/whiteboards/finger_canvas.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace nestbay {
namespace {

WhiteboardEntry point(double x, double y) {
  WhiteboardPointData p;
  p.setType(QStringLiteral("point"));
  p.x = x;
  p.y = y;
  return p;
}

WhiteboardEntry pen(QRgb color, double width, double x = 0, double y = 0) {
  WhiteboardPointData p;
  p.setType(QStringLiteral("data"));
  p.color = color;
  p.strokeWidth = width;
  p.x = x;
  p.y = y;
  return p;
}

const WhiteboardEntry kEnd;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;

// The canvas's picture laid over white, as over the drawing box.
QImage onWhite(const FingerCanvas& canvas, QSize size) {
  QImage picture(size, QImage::Format_ARGB32_Premultiplied);
  canvas.paintInto(picture);
  QImage result(size, QImage::Format_ARGB32_Premultiplied);
  result.fill(Qt::white);
  QPainter(&result).drawImage(0, 0, picture);
  return result;
}

// Paints a drawing the way the canvas does, on white, with cells of the given size.
QImage paint(const WhiteboardDrawing& drawing, QSize image = QSize(450, 600), QSizeF cell = QSizeF(450, 600),
             QSize cells = QSize(1, 1)) {
  FingerCanvas canvas;
  canvas.setCellWidth(cell.width());
  canvas.setCellHeight(cell.height());
  canvas.setCellsWide(cells.width());
  canvas.setCellsHigh(cells.height());
  canvas.setDrawing(std::make_shared<const WhiteboardDrawing>(drawing));
  return onWhite(canvas, image);
}

QRgb at(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

// The smallest rectangle holding every pixel that is not white.
QRect inked(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (at(image, x, y) != 0xFFFFFFu) {
        box |= QRect(x, y, 1, 1);
      }
    }
  }
  return box;
}

TEST(FingerCanvasPaint, OneRedSegmentAndNothingAcrossTheEnd) {
  const QImage image = paint({pen(kRed, 5), point(10, 10), point(100, 10), kEnd, point(0, 0)});
  EXPECT_EQ(at(image, 55, 10), 0xFF0000u);
  EXPECT_EQ(at(image, 55, 8), 0xFF0000u);   // 5 wide: 7.5 to 12.5
  EXPECT_EQ(at(image, 55, 11), 0xFF0000u);
  EXPECT_EQ(at(image, 8, 10), 0xFF0000u);   // round caps reach 2.5 beyond the ends
  EXPECT_EQ(at(image, 101, 10), 0xFF0000u);
  // Nothing towards (0, 0): one horizontal band, caps included.
  const QRect box = inked(image);
  EXPECT_GE(box.left(), 7);
  EXPECT_LE(box.right(), 103);
  EXPECT_GE(box.top(), 7);
  EXPECT_LE(box.bottom(), 13);
  EXPECT_EQ(at(image, 50, 5), 0xFFFFFFu);
}

TEST(FingerCanvasPaint, WithoutAPenEntryBlackThreeWideRoundCaps) {
  const QImage image = paint({point(20, 50), point(200, 50)});
  EXPECT_EQ(at(image, 100, 50), 0x000000u);
  EXPECT_EQ(at(image, 100, 53), 0xFFFFFFu);
  EXPECT_EQ(at(image, 100, 46), 0xFFFFFFu);
  const QRect box = inked(image);
  EXPECT_EQ(box.left(), 18);  // a cap of 1.5 past x = 20
  EXPECT_EQ(box.right(), 201);
  EXPECT_LE(box.height(), 4);
  // A square cap would fill the corner beside the end; a round one leaves it nearly white.
  EXPECT_GT(qRed(image.pixel(18, 48)), 200);
}

TEST(FingerCanvasPaint, DrawingUnitsSpanTheWholeWidget) {
  // A 6 x 2 widget on 160 x 270 cells: (450, 600) is (960, 540), below the 459-pixel box.
  const QImage image = paint({point(400, 600), point(450, 600)}, QSize(1000, 600), QSizeF(160, 270), QSize(6, 2));
  EXPECT_EQ(at(image, 900, 540), 0x000000u);
  EXPECT_EQ(at(image, 958, 540), 0x000000u);
  EXPECT_EQ(at(image, 900, 536), 0xFFFFFFu);  // 3 units high are 2.7 pixels
  const QRect box = inked(image);
  EXPECT_EQ(box.right(), 963);   // 3 units wide are 6.4 pixels: a cap of 3.2 past 960
  EXPECT_EQ(box.left(), 850);    // 400 units are 853.3 pixels, less the cap
  EXPECT_GT(box.top(), 459);
}

TEST(FingerCanvasPaint, APointDrawsToWhateverFollowsIt) {
  // To a pen entry's own place (0, 0 unless it says otherwise) in the pen before it, and to an
  // entry of an unknown type; from neither of those.
  const QImage image = paint(
      {point(100, 100), pen(kBlue, 4), point(300, 100), point(300, 300), pen(kRed, 9, 400, 300), point(400, 500)});
  EXPECT_EQ(at(image, 50, 50), 0x000000u);       // (100, 100) to the pen's (0, 0), black
  EXPECT_EQ(at(image, 200, 100), 0xFFFFFFu);     // no segment from the pen entry on
  EXPECT_EQ(at(image, 300, 200), 0x0000FFu);     // the new pen
  EXPECT_EQ(at(image, 350, 300), 0x0000FFu);     // to the red pen's (400, 300), still blue
  EXPECT_EQ(at(image, 400, 400), 0xFFFFFFu);     // the last entry starts nothing
  EXPECT_EQ(inked(image).bottom(), 301);  // blue, 4 wide about y = 300

  WhiteboardPointData erase;
  erase.setType(QStringLiteral("erase"));
  erase.x = 200;
  erase.y = 20;
  const QImage other = paint({point(20, 20), erase, point(200, 200)});
  EXPECT_EQ(at(other, 100, 20), 0x000000u);
  EXPECT_EQ(at(other, 200, 100), 0xFFFFFFu);
}

TEST(FingerCanvasPaint, APenHoldsAcrossStrokesAndTranslucentColoursBlend) {
  const QImage image = paint({pen(0x80FF0000, 6), point(10, 10), point(100, 10), kEnd, point(10, 30), point(100, 30)});
  for (int y : {10, 30}) {
    const QColor c = QColor::fromRgb(image.pixel(55, y));
    EXPECT_EQ(c.red(), 255) << y;
    EXPECT_NEAR(c.green(), 127, 2) << y;
    EXPECT_NEAR(c.blue(), 127, 2) << y;
  }
}

TEST(FingerCanvasPaint, LaterStrokesLieOverEarlierOnes) {
  // An opaque pen hides what it crosses; a translucent one mixes with it.
  const QImage image = paint({pen(kRed, 9), point(10, 50), point(200, 50), kEnd, pen(kBlue, 5), point(100, 10),
                              point(100, 90), kEnd, pen(kRed, 9), point(10, 150), point(200, 150), kEnd,
                              pen(0x800000FF, 5), point(100, 110), point(100, 190)});
  EXPECT_EQ(at(image, 100, 50), 0x0000FFu);
  EXPECT_EQ(at(image, 60, 50), 0xFF0000u);
  const QColor mixed = QColor::fromRgb(image.pixel(100, 150));
  EXPECT_NEAR(mixed.red(), 127, 2);
  EXPECT_EQ(mixed.green(), 0);
  EXPECT_NEAR(mixed.blue(), 128, 2);
}

// Strokes wandering over the whole picture in opaque and translucent pens and several widths.
WhiteboardDrawing wandering(std::size_t entries, unsigned seed, double reach = 25) {
  WhiteboardDrawing drawing;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> anywhereX(0, FingerCanvas::kUnitsWide);
  std::uniform_real_distribution<double> anywhereY(0, FingerCanvas::kUnitsHigh);
  std::uniform_real_distribution<double> step(-reach, reach);
  const QRgb colors[] = {kRed, kBlue, 0x8043A047, 0xFF000000};
  while (drawing.size() < entries) {
    drawing.push_back(pen(colors[random() % 4], 2 + random() % 9));
    double x = anywhereX(random);
    double y = anywhereY(random);
    for (int i = 0; i < 30; ++i) {
      x = std::clamp(x + step(random), 0.0, FingerCanvas::kUnitsWide);
      y = std::clamp(y + step(random), 0.0, FingerCanvas::kUnitsHigh);
      drawing.push_back(point(x, y));
    }
    drawing.push_back(kEnd);
  }
  return drawing;
}

TEST(FingerCanvasPaint, ALongDrawingPaintsTheSameOnSeveralThreads) {
  // Strokes wandering over the whole picture in opaque and translucent pens, across every band
  // edge; a height that does not divide evenly into bands.
  const WhiteboardDrawing drawing = wandering(6000, 7);
  const QSize size(480, 517);
  QImage one(size, QImage::Format_ARGB32_Premultiplied);
  QImage four(size, QImage::Format_ARGB32_Premultiplied);
  FingerPen pen1;
  FingerPen pen4;
  ASSERT_TRUE(paintDrawing(one, 480.0 / 450, 517.0 / 600, drawing, pen1, 1));
  ASSERT_TRUE(paintDrawing(four, 480.0 / 450, 517.0 / 600, drawing, pen4, 4));
  EXPECT_EQ(one, four);
  EXPECT_GT(testing::countWhere(one, one.rect(), [](QRgb c) { return qAlpha(c) != 0; }),
            size.width() * size.height() / 2);
}

// The picture by its definition, pixel by pixel: every segment's coverage of the pixel's centre,
// blended under what the later segments left, down to the first until the pixel is opaque.
// Slow, and plain enough to trust; the canvas must give exactly this.
QImage paintedPixelByPixel(const WhiteboardDrawing& drawing, QSize size, double sx, double sy) {
  struct Segment {
    double ax, ay, bx, by;
    double rx, ry;
    quint32 color;
  };
  std::vector<Segment> segments;
  QRgb color = 0xFF000000;
  double width = 3;
  for (std::size_t i = 0; i + 1 < drawing.size(); ++i) {
    const WhiteboardEntry& from = drawing[i];
    const WhiteboardEntry& to = drawing[i + 1];
    if (!from || !to) {
      continue;
    }
    if (from->type == "data") {
      color = from->color;
      width = from->strokeWidth;
    } else if (from->type == "point" && qAlpha(color) != 0) {
      const double half = width > 0 ? width / 2 : 0;
      segments.push_back({from->x * sx, from->y * sy, to->x * sx, to->y * sy, half > 0 ? half * sx : 0.5,
                          half > 0 ? half * sy : 0.5, qPremultiply(color)});
    }
  }
  const auto times = [](quint32 x, quint32 a) {  // each channel times a / 255, rounded
    quint32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const quint32 c = ((x >> shift) & 0xFF) * a;
      out |= (((c + (c >> 8) + 0x80) >> 8) & 0xFF) << shift;
    }
    return out;
  };
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (int py = 0; py < size.height(); ++py) {
    for (int px = 0; px < size.width(); ++px) {
      quint32 pixel = 0;
      for (auto s = segments.rbegin(); s != segments.rend() && (pixel >> 24) != 0xFF; ++s) {
        // In a space whose y is stretched by k the pen is a circle of radius rx.
        const double k = s->rx / s->ry;
        const double rim = 0.5 * std::max(1.0, k);
        const double outer = s->rx + rim;
        const double vx = px + 0.5 - s->ax;
        const double vy = (py + 0.5) * k - s->ay * k;
        const double dx = s->bx - s->ax;
        const double dy = (s->by - s->ay) * k;
        const double length2 = dx * dx + dy * dy;
        const double t = std::clamp((vx * dx + vy * dy) * (length2 > 0 ? 1 / length2 : 0), 0.0, 1.0);
        const double ex = vx - t * dx;
        const double ey = vy - t * dy;
        const double d2 = ex * ex + ey * ey;
        if (!(d2 < outer * outer)) {
          continue;
        }
        quint32 alpha = 255;
        if (!(s->rx > rim && d2 <= (s->rx - rim) * (s->rx - rim))) {
          const double distance = std::sqrt(d2);
          const double slope = std::sqrt(ex * ex + k * k * ey * ey);
          const double coverage = slope > 0 ? std::clamp(0.5 - (distance - s->rx) * distance / slope, 0.0, 1.0) : 1.0;
          alpha = static_cast<quint32>(coverage * 255 + 0.5);
        }
        pixel += times(alpha == 255 ? s->color : times(s->color, alpha), 255 - (pixel >> 24));
      }
      reinterpret_cast<quint32*>(image.scanLine(py))[px] = pixel;
    }
  }
  return image;
}

TEST(FingerCanvasPaint, EveryPixelIsAsItsDefinitionGivesIt) {
  // Short and long slanting segments, pens thinner than a pixel and of no width, translucent
  // ones, strokes running off the picture; a stretch that differs across and down.
  WhiteboardDrawing drawing = wandering(1200, 31, 6);
  const WhiteboardDrawing longer = wandering(300, 32, 150);
  drawing.insert(drawing.end(), longer.begin(), longer.end());
  for (const double width : {0.0, 0.4, 1.0}) {
    drawing.insert(drawing.end(), {pen(0xC0206080, width), point(-30, 50), point(480, 420), point(100, 610), kEnd});
  }
  const QSize size(96, 131);
  const double sx = 96.0 / FingerCanvas::kUnitsWide;
  const double sy = 131.0 / FingerCanvas::kUnitsHigh;
  const QImage expected = paintedPixelByPixel(drawing, size, sx, sy);
  for (const int threads : {1, 4}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    FingerPen first;
    ASSERT_TRUE(paintDrawing(image, sx, sy, drawing, first, threads));
    int differing = 0;
    for (int y = 0; y < size.height(); ++y) {
      for (int x = 0; x < size.width(); ++x) {
        const auto at = [x, y](const QImage& i) { return reinterpret_cast<const quint32*>(i.constScanLine(y))[x]; };
        differing += at(image) != at(expected) ? 1 : 0;
      }
    }
    EXPECT_EQ(differing, 0) << threads << " threads";
  }
}

TEST(FingerCanvasPaint, PaintingsOnSeveralThreadsAtOnceComeOutAsFromOne) {
  // The helping threads are kept between paintings and serve one painting at a time; the others
  // paint meanwhile on their own thread.
  const WhiteboardDrawing drawing = wandering(8000, 21);
  const QSize size(480, 517);
  const double sx = 480.0 / FingerCanvas::kUnitsWide;
  const double sy = 517.0 / FingerCanvas::kUnitsHigh;
  QImage alone(size, QImage::Format_ARGB32_Premultiplied);
  FingerPen pen;
  ASSERT_TRUE(paintDrawing(alone, sx, sy, drawing, pen, 1));
  constexpr int kPainters = 3;
  constexpr int kRounds = 4;
  std::vector<std::vector<QImage>> pictures(kPainters);
  {
    std::vector<std::jthread> painters;
    for (int p = 0; p < kPainters; ++p) {
      painters.emplace_back([&, p] {
        for (int round = 0; round < kRounds; ++round) {
          QImage picture(size, QImage::Format_ARGB32_Premultiplied);
          FingerPen own;
          paintDrawing(picture, sx, sy, drawing, own, 4);
          pictures[static_cast<std::size_t>(p)].push_back(picture);
        }
      });
    }
  }
  for (int p = 0; p < kPainters; ++p) {
    ASSERT_EQ(pictures[static_cast<std::size_t>(p)].size(), std::size_t{kRounds});
    for (int round = 0; round < kRounds; ++round) {
      EXPECT_EQ(pictures[static_cast<std::size_t>(p)][static_cast<std::size_t>(round)], alone)
          << "painter " << p << ", round " << round;
    }
  }
}

TEST(FingerCanvasKeptPicture, AddedStrokesAreLaidOverItAsAWholeReplayPaintsThem) {
  const QSize pixels(480, 520);
  struct Case {
    const char* name;
    WhiteboardDrawing shown;
    WhiteboardDrawing added;
  };
  const Case cases[] = {
      {"strokes over a busy drawing", wandering(3000, 11), wandering(200, 12)},
      // The entry shown last pairs with the first one added: a point draws on to it, a pen entry
      // takes effect only now.
      {"a stroke going on", {pen(kBlue, 6), point(20, 20), point(200, 20)}, {point(200, 300), point(20, 300)}},
      {"a pen shown last",
       {point(20, 20), point(200, 20), kEnd, pen(0x80FF0000, 12, 200, 100)},
       {point(20, 100), point(200, 400)}},
      {"after a broken entry",
       {point(20, 20), point(std::numeric_limits<double>::infinity(), 20)},
       {point(20, 300), point(200, 300)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture logs;
    FingerCanvas canvas;
    canvas.setCellWidth(160);
    canvas.setCellHeight(260);
    canvas.setCellsWide(3);
    canvas.setCellsHigh(2);
    auto drawing = std::make_shared<WhiteboardDrawing>(c.shown);
    canvas.setDrawing(drawing);
    const QImage before = canvas.picture(pixels);
    QImage replayShown(pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.paintInto(replayShown);
    drawing->insert(drawing->end(), c.added.begin(), c.added.end());
    canvas.drawingGrew();
    const QImage after = canvas.picture(pixels);
    EXPECT_EQ(canvas.wholePaintings(), 1);
    EXPECT_EQ(canvas.addedPaintings(), 1);

    QImage replay(pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.paintInto(replay);
    // Where the new strokes leave ink already there partly showing (a translucent pen, an
    // antialiased rim), a whole replay blends old under new and the kept picture new over old,
    // and the two may round apart by a level or two; everywhere else they are the same.
    int largest = 0;
    int touched = 0;
    for (int y = 0; y < pixels.height(); ++y) {
      for (int x = 0; x < pixels.width(); ++x) {
        const QRgb p = after.pixel(x, y);
        const QRgb q = replay.pixel(x, y);
        largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                            std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        touched += replay.pixel(x, y) != replayShown.pixel(x, y) ? 1 : 0;
      }
    }
    EXPECT_LE(largest, 2);
    // After an entry that cannot be drawn the added stroke is drawn all the same.
    EXPECT_GT(touched, 300);
    const bool broken = c.shown.back() && !std::isfinite(c.shown.back()->x);
    EXPECT_EQ(logs.starting(QStringLiteral("Whiteboard entry")).size(), broken ? 3 : 0)
        << "once for the kept picture's drawing and once for each of the two replays";
  }
}

TEST(FingerCanvasKeptPicture, AGrownDrawingPaintsOnlyItsNewEntriesAndAnyOtherChangeReplaysAll) {
  // The first stroke is moved in place without a word to the canvas: a picture that still shows
  // it where it was has not been replayed; one that shows it where it is now has.
  const QSize pixels(450, 600);
  const auto stroke = [](double y) { return WhiteboardDrawing{pen(kRed, 6), point(20, y), point(200, y), kEnd}; };
  struct Case {
    const char* name;
    std::function<void(FingerCanvas&, std::shared_ptr<WhiteboardDrawing>&)> change;
    QSize pixels;
    double yScale;  // pixels per drawing unit, downwards, after the change
  };
  const Case cases[] = {
      {"a new drawing", [](FingerCanvas& c, auto& d) { c.setDrawing(std::make_shared<WhiteboardDrawing>(*d)); }, pixels,
       1},
      {"cleared in place",
       [](FingerCanvas& c, auto& d) {
         d->erase(d->begin() + 4, d->end());  // shorter than what was painted
         c.drawingGrew();
       },
       pixels, 1},
      {"another cell height", [](FingerCanvas& c, auto&) { c.setCellHeight(300); }, pixels, 0.5},
      {"another picture size", [](FingerCanvas&, auto&) {}, QSize(450, 599), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FingerCanvas canvas;
    canvas.setCellWidth(450);
    canvas.setCellHeight(600);
    canvas.setCellsWide(1);
    canvas.setCellsHigh(1);
    auto drawing = std::make_shared<WhiteboardDrawing>(stroke(100));
    canvas.setDrawing(drawing);
    canvas.picture(pixels);

    (*drawing)[1] = point(20, 300);
    (*drawing)[2] = point(200, 300);
    const WhiteboardDrawing added = {pen(kBlue, 6), point(20, 500), point(200, 500)};
    drawing->insert(drawing->end(), added.begin(), added.end());
    canvas.drawingGrew();
    const QImage grown = canvas.picture(pixels);
    EXPECT_EQ(grown.pixel(110, 100), 0xFFFF0000u) << "the painted stroke stays where it was painted";
    EXPECT_EQ(qAlpha(grown.pixel(110, 300)), 0) << "and is not painted again";
    EXPECT_EQ(grown.pixel(110, 500), 0xFF0000FFu) << "the new stroke is laid over";
    EXPECT_EQ(canvas.wholePaintings(), 1);

    c.change(canvas, drawing);
    const QImage replayed = canvas.picture(c.pixels);
    EXPECT_EQ(canvas.wholePaintings(), 2);
    const auto y = [&](double units) { return static_cast<int>(units * c.yScale); };
    EXPECT_EQ(qAlpha(replayed.pixel(110, y(100))), 0);
    EXPECT_EQ(replayed.pixel(110, y(300)), 0xFFFF0000u);
    const bool keepsAdded = drawing->size() > 4;
    EXPECT_EQ(replayed.pixel(110, y(500)), keepsAdded ? 0xFF0000FFu : 0u);
  }
}

TEST(FingerCanvasKeptPicture, OnlyAppendingKeepsIt) {
  const QSize pixels(450, 600);
  FingerCanvas canvas;
  canvas.setCellWidth(450);
  canvas.setCellHeight(600);
  canvas.setCellsWide(1);
  canvas.setCellsHigh(1);
  auto drawing = std::make_shared<WhiteboardDrawing>(WhiteboardDrawing{pen(kRed, 5), point(10, 10), point(100, 10)});
  canvas.setDrawing(drawing);
  canvas.picture(pixels);
  ASSERT_EQ(canvas.wholePaintings(), 1);

  canvas.picture(pixels);  // nothing new: the kept picture as it is
  EXPECT_EQ(canvas.wholePaintings(), 1);
  EXPECT_EQ(canvas.addedPaintings(), 0);

  // Said to have grown but cleared in place: replayed, without the old stroke.
  drawing->assign({point(10, 50), point(100, 50)});
  canvas.drawingGrew();
  const QImage redrawn = canvas.picture(pixels);
  EXPECT_EQ(canvas.wholePaintings(), 2);
  EXPECT_EQ(qAlpha(redrawn.pixel(55, 10)), 0);
  EXPECT_EQ(redrawn.pixel(55, 50), 0xFF000000u);

  // Another drawing, then another size.
  canvas.setDrawing(std::make_shared<const WhiteboardDrawing>(*drawing));
  canvas.picture(pixels);
  EXPECT_EQ(canvas.wholePaintings(), 3);
  canvas.setCellHeight(300);
  const QImage squeezed = canvas.picture(pixels);
  EXPECT_EQ(canvas.wholePaintings(), 4);
  EXPECT_GT(qAlpha(squeezed.pixel(55, 25)), 100);  // y = 50 is 25 pixels down now
  EXPECT_EQ(qAlpha(squeezed.pixel(55, 50)), 0);
  EXPECT_EQ(canvas.picture(QSize(300, 300)).size(), QSize(300, 300));
  EXPECT_EQ(canvas.wholePaintings(), 5);
  EXPECT_EQ(canvas.addedPaintings(), 0);
}

TEST(FingerCanvasPaint, EveryPaintingStartsFromTheFirstPen) {
  FingerCanvas canvas;
  canvas.setCellWidth(450);
  canvas.setCellHeight(600);
  canvas.setCellsWide(1);
  canvas.setCellsHigh(1);
  canvas.setDrawing(std::make_shared<const WhiteboardDrawing>(
      WhiteboardDrawing{point(10, 10), point(100, 10), pen(kRed, 5), point(10, 50), point(100, 50)}));
  const QImage first = onWhite(canvas, QSize(450, 600));
  const QImage second = onWhite(canvas, QSize(450, 600));
  EXPECT_EQ(at(second, 55, 10), 0x000000u);
  EXPECT_EQ(first, second);
}

TEST(FingerCanvasPaint, AnEntryThatCannotBeDrawnLosesOnlyItsOwnSegmentsWithOneLine) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    WhiteboardEntry bad;
    QRgb after;  // the colour of the stroke that follows it
  };
  const Case cases[] = {
      {"no x", point(nan, 50), kRed},
      {"an endless y", point(10, -inf), kRed},
      {"a pen without a finite width", pen(kBlue, nan), kRed},  // the pen in force stays
      {"a pen without a finite position after a point", pen(kBlue, 4, inf, 0), kBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture logs;
    FingerCanvas canvas;
    canvas.setCellWidth(450);
    canvas.setCellHeight(600);
    canvas.setCellsWide(1);
    canvas.setCellsHigh(1);
    // A second stroke right after the bad entry, with no empty entry between, and a third after
    // an empty entry.
    canvas.setDrawing(std::make_shared<const WhiteboardDrawing>(
        WhiteboardDrawing{pen(kRed, 5), point(10, 10), point(100, 10), c.bad, point(10, 100), point(100, 100), kEnd,
                          point(10, 200), point(100, 200)}));
    QImage image(450, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter(&image).drawImage(0, 0, canvas.picture(image.size()));
    EXPECT_EQ(at(image, 55, 10), 0xFF0000u) << "before it";
    EXPECT_EQ(at(image, 55, 100), c.after & 0xFFFFFFu) << "the stroke going on after it";
    EXPECT_EQ(at(image, 55, 200), c.after & 0xFFFFFFu) << "the next stroke";
    // Nothing towards the bad entry: the columns between the strokes stay white.
    EXPECT_EQ(inked(image.copy(0, 20, 450, 70)), QRect()) << "no segment to or from it";
    EXPECT_EQ(logs.lines(),
              QStringList{"Whiteboard entry 3 has no finite position or stroke width; its segments are left out"});

    // Painted again (a new size), the same drawing is not logged again.
    logs.clear();
    canvas.setCellHeight(300);
    const QImage squeezed = canvas.picture(QSize(450, 600));
    EXPECT_EQ(canvas.wholePaintings(), 2);
    EXPECT_GT(qAlpha(squeezed.pixel(55, 100)), 200);
    EXPECT_EQ(logs.lines(), QStringList{}) << "once for a drawing";
  }
}

TEST(FingerCanvasPaint, OutsizedValuesPaintWithoutHanging) {
  // Whatever the service sends is painted and the painting ends: far-away points, a pen wider
  // than the board.
  const QImage image = paint({pen(kBlue, 1e12), point(10, 10), point(20, 10), kEnd, pen(kRed, 5), point(1e300, 1e300),
                              point(-1e300, 5), kEnd, point(10, 300), point(100, 300)});
  EXPECT_EQ(at(image, 55, 300), 0xFF0000u);
}

}  // namespace
}  // namespace nestbay
