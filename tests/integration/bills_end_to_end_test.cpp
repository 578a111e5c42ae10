// The real program on a virtual X screen against the reference service: the bills tile with its
// three day lists, and a pushed update that moves a bill to the next day. Screenshots go to
// build/ui-shots.

#include "display_session.h"

#include <QImage>
#include <QStringList>

#include <cstdlib>
#include <utility>

#include <gtest/gtest.h>

namespace nestbay::testing {
namespace {

using BillsEndToEnd = OnScreenTest;

const QColor yellow(0xFF, 0xEB, 0x3B), green(0x4C, 0xAF, 0x50), brown(0x79, 0x55, 0x48);

// The payment dots in `area` by colour, as "yellow 1, green 1, brown 2". An item opens and closes
// by its height, clipping the rest, so a dot it cuts is less tall than wide and shows as "+1 cut".
// A whole 14 px dot is 12 px across in its own colour (the rim is smoothed), filled, and as tall as
// wide but for a pixel where it falls between rows.
QString dotsIn(const QImage& shot, const QRect& area) {
  QStringList dots;
  for (const auto& [name, color] :
       {std::pair{"yellow", yellow}, std::pair{"green", green}, std::pair{"brown", brown}}) {
    int whole = 0, cut = 0;
    for (const Patch& patch : findPatches(shot, area, color)) {
      const QSize size = patch.box.size();
      const bool filled = 4 * patch.pixels >= 3 * size.width() * size.height();
      (size.width() >= 10 && std::abs(size.width() - size.height()) <= 1 && filled ? whole : cut) += 1;
    }
    if (whole + cut > 0) {
      dots << QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(whole) +
                  (cut > 0 ? QStringLiteral("+%1 cut").arg(cut) : QString());
    }
  }
  return dots.join(QStringLiteral(", "));
}

TEST_F(BillsEndToEnd, TheBillsTileShowsThreeDaysAndAPushedUpdateMovesABill) {
  ReferenceService& service = session().service();
  LineStream& log = session().log();

  // The sample bill widget (column 8, row 0, 4 x 2) asks for its days and gets them.
  ASSERT_TRUE(service.waitForLogLine(
      [](const QString& line) { return line.startsWith("<- ") && line.contains("get_bills_for_board"); }, 30s));
  ASSERT_TRUE(log.waitFor(QStringLiteral("\"bills\":["), 10s));
  const QRect tile(8 * 160, 0, 4 * 160, 1080 / 2 + 60);
  // What must stand still: the tile below the title bar, whose clock ticks every second.
  const QRect body = tile.adjusted(0, 80, 0, 0);
  // The owner's picture from the service's picture host: Morgan's blue disc (webp).
  const QColor morgan(0x3F, 0x7F, 0xBF);
  // Fade-in, first load, items opening: until every dot is drawn whole and the pictures are in.
  // Today: Electricity (paid) and rent; tomorrow the bundle; the day after the insurance.
  const QString loaded = QStringLiteral("yellow 1, green 1, brown 2");
  const QImage before = session().waitForSteadyShot(
      QStringLiteral("bills-end-to-end"), body,
      [&](const QImage& shot) { return dotsIn(shot, tile) == loaded && countPixelsNear(shot, tile, morgan) > 4 * 300; },
      30s);
  ASSERT_FALSE(before.isNull());
  ASSERT_EQ(dotsIn(before, tile), loaded);
  const int todayDot = countPixels(before, tile, yellow);
  EXPECT_GT(todayDot, 50) << "rent, unpaid, due today";
  EXPECT_NEAR(countPixels(before, tile, green), todayDot, todayDot / 5) << "electricity, paid";
  EXPECT_NEAR(countPixels(before, tile, brown), 2 * todayDot, todayDot / 2) << "two unpaid bills on later days";

  const qsizetype mark = log.mark();
  ASSERT_TRUE(service.sendOrder(QStringLiteral(R"(bill-update {"id":204,"date_due":"+1"})")));
  ASSERT_TRUE(log.waitFor(QStringLiteral("\"action\":\"update\""), 10s, mark));
  // The rent closes in today's list and opens in tomorrow's.
  const QString moved = QStringLiteral("green 1, brown 3");
  const QImage after = session().waitForSteadyShot(
      QStringLiteral("bills-end-to-end-moved"), body, [&](const QImage& shot) { return dotsIn(shot, tile) == moved; },
      20s);
  EXPECT_EQ(dotsIn(after, tile), moved);
  EXPECT_NEAR(countPixels(after, tile, brown), 3 * todayDot, todayDot / 2) << "and is due tomorrow now";

  // Four items, rebuilt at every load and move: the picture was downloaded once.
  EXPECT_GT(countPixelsNear(after, tile, morgan), 4 * 300);
  const auto asked = [&service](const char* file) {
    return service.logLines().filter(QStringLiteral("picture host: /images/") + QLatin1String(file)).size();
  };
  EXPECT_EQ(asked("morgan.webp"), 1);

  // Morgan's picture changes to one the host does not have: the items show the plain circle, and
  // a redraw (a bill added) does not ask for it again.
  ASSERT_TRUE(service.sendOrder(QStringLiteral("user-picture 7 gone.png")));
  const QImage failed = session().waitForSteadyShot(
      QStringLiteral("bills-end-to-end-failed-picture"), body,
      [&](const QImage& shot) { return countPixelsNear(shot, tile, morgan) == 0; }, 20s);
  EXPECT_EQ(countPixelsNear(failed, tile, morgan), 0);
  ASSERT_TRUE(
      service.sendOrder(QStringLiteral(R"(bill-add {"name":"Gas","date_due":"+0","balance_forward":"41.30"})")));
  ASSERT_TRUE(log.waitFor(QStringLiteral("\"name\":\"Gas\""), 10s));
  const QImage added = session().waitForSteadyShot(
      QStringLiteral("bills-end-to-end-failed-picture-added"), body,
      [&](const QImage& shot) { return dotsIn(shot, tile) == QStringLiteral("yellow 1, green 1, brown 3"); }, 20s);
  EXPECT_EQ(dotsIn(added, tile), QStringLiteral("yellow 1, green 1, brown 3")) << "the gas bill, unpaid, due today";
  EXPECT_EQ(countPixelsNear(added, tile, morgan), 0);
  EXPECT_EQ(asked("gone.png not found"), 1) << "a failed picture is not asked for again at a redraw";
}

// The item boxes of the tile (the headers share their fill but are one line tall), each drawn whole
// with its owner, its name and its amount: "3 items" when so, else what is missing where. The texts
// are black; the picture and the dot sit outside the parts looked at.
QString itemsWithTheirTexts(const QImage& shot, const QRect& tile) {
  const QColor fill(0x4F, 0xD6, 0x94);
  int items = 0;
  QStringList missing;
  for (const Patch& patch : findPatches(shot, tile, fill)) {
    const QRect box = patch.box.adjusted(4, 4, -4, -4);
    if (patch.box.height() < 36 || patch.box.width() < 200 || patch.box.bottom() >= tile.bottom() - 2) {
      continue;
    }
    ++items;
    const int middle = box.center().y();
    const int textLeft = box.left() + 44;
    const std::pair<const char*, QRect> parts[] = {
        {"owner", QRect(QPoint(textLeft, box.top()), QPoint(box.center().x(), middle))},
        {"name", QRect(QPoint(textLeft, middle), QPoint(box.center().x(), box.bottom()))},
        {"amount", QRect(QPoint(box.center().x(), middle), box.bottomRight())},
    };
    for (const auto& [name, part] : parts) {
      if (countDark(shot, part) < 15) {
        missing << QStringLiteral("%1 at y %2").arg(QLatin1String(name)).arg(box.top());
      }
    }
  }
  return missing.isEmpty() ? QStringLiteral("%1 items").arg(items) : missing.join(QStringLiteral(", "));
}

TEST_F(BillsEndToEnd, AddedChangedAndDeletedBillsLeaveEveryItemWithItsTexts) {
  ReferenceService& service = session().service();
  LineStream& log = session().log();
  ASSERT_TRUE(log.waitFor(QStringLiteral("\"bills\":["), 30s));
  const QRect tile(8 * 160, 0, 4 * 160, 1080 / 2 + 60);
  // What must stand still: the tile below the title bar, whose clock ticks every second.
  const QRect body = tile.adjusted(0, 80, 0, 0);
  // Today: Electricity and rent; tomorrow the bundle; the day after the insurance. A change shows
  // as the tile moving (an item opening or closing, texts fading from the old to the new): until it
  // has stood still.
  auto shows = [&](const QString& name, const QString& items) {
    const QImage shot = session().waitForSteadyShot(
        name, body, [&](const QImage& image) { return itemsWithTheirTexts(image, tile) == items; }, 20s);
    EXPECT_EQ(itemsWithTheirTexts(shot, tile), items) << name.toStdString();
  };
  shows(QStringLiteral("bills-live-loaded"), QStringLiteral("4 items"));

  // A bill added to a day that has items: the new one draws its texts, and so do the others.
  ASSERT_TRUE(service.sendOrder(
      QStringLiteral(R"(bill-add {"id":290,"name":"Gas","date_due":"+0","balance_forward":"41.30","list_id":4})")));
  ASSERT_TRUE(log.waitFor(QStringLiteral("\"name\":\"Gas\""), 10s));
  shows(QStringLiteral("bills-live-added"), QStringLiteral("5 items"));
  // A new name, a new amount: texts fade from the old to the new, none is left blank.
  ASSERT_TRUE(service.sendOrder(QStringLiteral(R"(bill-update {"id":290,"name":"Heating"})")));
  ASSERT_TRUE(log.waitFor(QStringLiteral("\"name\":\"Heating\""), 10s));
  shows(QStringLiteral("bills-live-renamed"), QStringLiteral("5 items"));
  ASSERT_TRUE(service.sendOrder(QStringLiteral(R"(bill-update {"id":204,"balance_forward":"1500"})")));
  ASSERT_TRUE(log.waitFor(QStringLiteral("\"balance_forward\":\"1500\""), 10s));
  shows(QStringLiteral("bills-live-amount"), QStringLiteral("5 items"));
  ASSERT_TRUE(service.sendOrder(QStringLiteral("bill-delete 290")));
  ASSERT_TRUE(log.waitFor(QStringLiteral("\"action\":\"delete\""), 10s));
  shows(QStringLiteral("bills-live-deleted"), QStringLiteral("4 items"));
}

}  // namespace
}  // namespace nestbay::testing
