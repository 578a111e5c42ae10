// The real program on a virtual X screen against the reference service: the sample board's meals
// tile with its meal lists and their lines, and a pushed meal change redrawing a line. Screenshots
// go to build/ui-shots.

#include "display_session.h"

#include <QImage>

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

namespace nestbay::testing {
namespace {

using MealsEndToEnd = OnScreenTest;

// How many item boxes in `area` are drawn whole with their meal lines. A box's fill is cut by its
// rounded corners at the top and the bottom alike; an item still opening is clipped above and below,
// which leaves its fill square at the bottom at least. The day lists' headers share the fill but are
// rounded at the top only. The lines fade in after the item opens: until the fade ends no pixel of
// them is the full black of the text, which the cores of their letters are once it has.
int wholeItemsWithTheirLines(const QImage& shot, const QRect& area, QColor fill) {
  int whole = 0;
  for (const Patch& patch : findPatches(shot, area, fill)) {
    const QRect& box = patch.box;
    const int top = countPixels(shot, QRect(box.left(), box.top(), box.width(), 1), fill);
    const int bottom = countPixels(shot, QRect(box.left(), box.bottom(), box.width(), 1), fill);
    const bool open = box.height() > 20 && std::abs(top - bottom) <= 1 && bottom < box.width() - 4;
    // The lines take the right three quarters of the box, its frame left out.
    const QRect lines(box.left() + box.width() / 4 + 10, box.top() + 2, 3 * box.width() / 4 - 12, box.height() - 4);
    whole += open && countPixels(shot, lines, Qt::black) >= 10 ? 1 : 0;
  }
  return whole;
}

// The boxes of the items and headers in `area` (not the fill in a letter's hole): which page of a
// column taller than the tile is shown.
QList<QRect> boxesIn(const QImage& shot, const QRect& area, QColor fill) {
  QList<QRect> boxes;
  for (const Patch& patch : findPatches(shot, area, fill)) {
    if (patch.box.width() >= 100 && patch.box.height() >= 20) {
      boxes << patch.box;
    }
  }
  return boxes;
}

TEST_F(MealsEndToEnd, TheMealsTileShowsTheMealListsAndAPushedChangeRedrawsALine) {
  ReferenceService& service = session().service();
  LineStream& log = session().log();

  // The sample meals widget (column 0, row 2, 4 x 2) asks for its three lists and gets them: two
  // meal lists and one list of another kind.
  ASSERT_TRUE(service.waitForLogLine(
      [](const QString& line) {
        return line.startsWith("<- ") && line.contains("get_meals_for_board") && line.contains("[12,13,14]");
      },
      30s));
  ASSERT_TRUE(log.waitFor(QStringLiteral("allData length: 3"), 10s));
  const QRect tile(0, 1080 / 2 + 60, 4 * 160, 1080 / 2 - 70);
  const QColor itemFill(0xE5, 0x38, 0x38);  // the darker shade of the red tile
  // The owners' pictures from the service's picture host: Morgan's blue disc, Alex's orange one.
  const QColor morgan(0x3F, 0x7F, 0xBF), alex(0xE0, 0xA0, 0x30);
  // Fade-in, the first load, the items opening, their lines fading in: until today's and tomorrow's
  // two items each are drawn whole (the day after's run off the tile) with their lines and pictures,
  // and the tile has stopped changing: an item can pass for whole while its box still grows by its
  // last pixels, its bottom border not yet drawn.
  const QImage before = session().waitForSteadyShot(
      QStringLiteral("meals-end-to-end"), tile,
      [&](const QImage& shot) {
        return wholeItemsWithTheirLines(shot, tile, itemFill) == 4 && countPixelsNear(shot, tile, morgan) > 2 * 300 &&
               countPixelsNear(shot, tile, alex) > 2 * 300;
      },
      30s);
  ASSERT_FALSE(before.isNull());
  ASSERT_EQ(wholeItemsWithTheirLines(before, tile, itemFill), 4);
  EXPECT_GT(countPixels(before, tile, itemFill), tile.width() * tile.height() / 5) << "item boxes fill the tile";
  EXPECT_GT(countPixelsNear(before, tile, morgan), 2 * 300) << "Morgan's meal plan today and tomorrow";
  EXPECT_GT(countPixelsNear(before, tile, alex), 2 * 300) << "Alex's lunches today and tomorrow";

  const qsizetype mark = log.mark();
  ASSERT_TRUE(service.sendOrder(QStringLiteral(R"(meal-update {"id":303,"name":"Fish pie"})")));
  ASSERT_TRUE(log.waitFor(QStringLiteral("\"name\":\"Fish pie\""), 10s, mark));
  // The line is replaced: it empties for half a second, then fades in with the new name over
  // another half. Until the tile has stayed the same for longer than that, on the page of the
  // first shot: the column is taller than the tile and pages every 10 s, back to the top at last.
  const QList<QRect> page = boxesIn(before, tile, itemFill);
  const QImage after = session().waitForSteadyShot(
      QStringLiteral("meals-end-to-end-updated"), tile,
      [&](const QImage& shot) {
        return boxesIn(shot, tile, itemFill) == page && countDifferent(before, shot, tile) > 100;
      },
      40s);
  EXPECT_EQ(boxesIn(after, tile, itemFill), page) << "the same page";
  // "DI-Fish pie" has about as much ink as "DI-Lasagne" (23 dark pixels apart when this was
  // written); a line still empty or half faded in lacks most of its ink.
  EXPECT_NEAR(countDark(after, tile), countDark(before, tile), 80) << "the new line is drawn whole";
  EXPECT_GT(countDifferent(before, after, tile), 100) << "today's dinner line changed";
  const int fillBefore = countPixels(before, tile, itemFill);
  EXPECT_NEAR(countPixels(after, tile, itemFill), fillBefore, fillBefore / 50)
      << "the items stay open, only a text changed";
}

}  // namespace
}  // namespace nestbay::testing
