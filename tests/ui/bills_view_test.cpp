// The bills tile as a person sees it: three day lists with their headers, the items opening, the
// payment dots, and the unhappy states (night dimming, a small screen, long names).

#include "common/beat.h"
#include "common/board.h"
#include "common/glide.h"
#include "common/server/web_socket.h"
#include "packages/common/day_list/day_list_content.h"
#include "packages/common/day_list/list_item.h"
#include "view_harness.h"

#include <QPointer>
#include <QSet>

#include <cmath>

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::ViewTest;

// tests/fixtures/bills/two-owners.json, around the virtual clock's day, Tuesday 15 December 2026:
// list 4 is Morgan's, list 5 Alex's; today rent and Electricity (paid), tomorrow the bundle and
// Phone (its amount unreadable), the day after Insurance.
Json billOwners(const QString& owner = QStringLiteral("Morgan")) {
  Json days = testing::fixture(QStringLiteral("bills/two-owners.json"));
  days["lists"][0]["user"]["name"] = owner.toStdString();
  return days;
}

class BillsView : public ViewTest {
 protected:
  BillsView() {
    window->resize(1920, 1080);
    advanceAndRender(milliseconds(1050));
  }
  ~BillsView() override { BoardMetrics::instance().reset(); }

  void answerBillFetch(const Json& data) {
    service.answerLatest(QStringLiteral("bill"), QStringLiteral("get_bills_for_board"), data);
  }

  // The board with one bill tile, its answer not yet given.
  void showBillTile(int left, int top, int width, int height) {
    answerLatest(QStringLiteral("display"), QStringLiteral("getByGuid"),
                 QStringLiteral("{\"user_id\":7,\"background_color\":\"4280361249\"}"));
    tileRecord = {.id = 13,
                  .type = QStringLiteral("bill"),
                  .left = left,
                  .top = top,
                  .width = width,
                  .height = height,
                  .color = QStringLiteral("Green"),
                  .data = QStringLiteral("{\"lists\":[4,5]}")};
    showBoard({tileRecord});
    advanceAndRender(milliseconds(3000 - 50));
  }

  void answerBills(const QString& owner = QStringLiteral("Morgan")) {
    answerBillFetch(billOwners(owner));
    // Fade-in, the lists' first load, the items opening, their texts fading in.
    advanceAndRender(milliseconds(750 + 760 + 1000 + 500));
  }

  testing::Tile tileRecord;
};

TEST_F(BillsView, ThreeDayListsWithTheirBillsOpenOnTheTile) {
  showBillTile(8, 0, 4, 4);
  EXPECT_EQ(countShown(QStringLiteral("<None>")), 0) << "the content is faded out until the answer";
  // A failed first fetch fades the content in with its empty lists: headers and "<None>".
  answerBillFetch(Json());
  advanceAndRender(milliseconds(750 + 800));
  save(grab(), QStringLiteral("bills-tile-no-data"));
  EXPECT_EQ(countShown(QStringLiteral("<None>")), 3);
  for (const char* header : {"Tuesday, Dec 15, 2026", "Wednesday, Dec 16, 2026", "Thursday, Dec 17, 2026"}) {
    QQuickItem* text = findText(QString::fromLatin1(header));
    ASSERT_NE(text, nullptr) << header;
    EXPECT_TRUE(isShown(text)) << header;
  }
  // A changed widget record brings the next fetch, which is answered.
  tileRecord.data = QStringLiteral("{\"lists\":[5,4]}");
  Json changes = Json::object();
  changes["update"] = Json::array({widgetRecord(tileRecord)});
  Json push = Json::object();
  push["type"] = "command";
  push["action"] = "widgets";
  push["data"] = changes.dump();
  channel().push(json::dump(push));
  advanceAndRender(milliseconds(800));
  answerBills();
  const QImage image = grab();
  save(image, QStringLiteral("bills-tile"));
  EXPECT_EQ(countShown(QStringLiteral("<None>")), 0);
  for (const char* shown : {"Tuesday, Dec 15, 2026", "rent", "Electricit...", "$1450.00", "Internet a...", "$-3.00",
                            "$0.00", "Morgan", "Alex", "Insurance"}) {
    QQuickItem* text = findText(QString::fromLatin1(shown));
    ASSERT_NE(text, nullptr) << shown;
    EXPECT_TRUE(isShown(text)) << shown;
  }
  // Payment dots: one yellow (rent, today), one green (paid), three brown (later days).
  // Within the tile's columns (the title bar's link dot is green too).
  const int tileLeft = 8 * BoardMetrics::instance().columnWidth();
  const QRect tile(QPoint(tileLeft, 0), image.rect().bottomRight());
  const int yellow = testing::countPixels(image, tile, QColor(0xFF, 0xEB, 0x3B));
  const int green = testing::countPixels(image, tile, QColor(0x4C, 0xAF, 0x50));
  const int brown = testing::countPixels(image, tile, QColor(0x79, 0x55, 0x48));
  EXPECT_GT(yellow, 50);
  EXPECT_NEAR(green, yellow, yellow / 5);
  EXPECT_NEAR(brown, 3 * yellow, yellow);
  // An item is open to its full height: "rent" sits below "Electricity" with room for two lines.
  QQuickItem* electricity = findText(QStringLiteral("Electricit..."));
  QQuickItem* rent = findText(QStringLiteral("rent"));
  const qreal gap = rent->mapToScene({0, 0}).y() - electricity->mapToScene({0, 0}).y();
  EXPECT_GT(gap, 2 * electricity->height());
}

// tests/fixtures/bills/busy-day.json: five bills today (Tuesday 15 December 2026), one tomorrow.
Json busyDay() { return testing::fixture(QStringLiteral("bills/busy-day.json")); }

class BillsLiveEdits : public BillsView {
 protected:
  void pushBill(const char* action, const char* bill) {
    Json data = Json::parse(bill);
    data["object"] = "bill";
    data["action"] = action;
    Json message = Json::object();
    message["type"] = "command";
    message["action"] = "bill";
    message["data"] = data;
    channel().push(json::dump(message));
  }

  // The bill delegates on screen, in the order they are drawn.
  QList<QQuickItem*> delegates() const {
    QList<QQuickItem*> found = findItems([](const QQuickItem* item) {
      return item->property("progress").isValid() && qobject_cast<ListItem*>(item->property("item").value<QObject*>());
    });
    std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
      return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
    });
    return found;
  }

  // The texts a delegate draws: each must be shown and leave ink of its colour in the picture.
  QStringList drawnTexts(const QImage& image, QQuickItem* delegate) const {
    QStringList drawn;
    const auto isLabel = [](const QQuickItem* item) { return item->objectName() == QLatin1String("textUpdaterLabel"); };
    for (const QQuickItem* label : findItems(delegate, isLabel)) {
      const QString text = label->property("text").toString();
      const QColor ink = label->property("color").value<QColor>();
      const int inked = testing::countWhere(image, sceneRect(label).toAlignedRect(), [&ink](QRgb c) {
        return std::abs(qRed(c) - ink.red()) + std::abs(qGreen(c) - ink.green()) + std::abs(qBlue(c) - ink.blue()) < 60;
      });
      if (!text.isEmpty() && isShown(label) && inked > 10) {
        drawn << text;
      }
    }
    return drawn;
  }

  // Every bill delegate draws its owner, name and amount.
  void expectEveryTextDrawn(const QString& shot) {
    const QImage image = grab();
    save(image, shot);
    for (QQuickItem* delegate : delegates()) {
      const QStringList drawn = drawnTexts(image, delegate);
      EXPECT_EQ(drawn.size(), 3) << shot.toStdString() << ": " << drawn.join(", ").toStdString();
    }
  }
};

TEST_F(BillsLiveEdits, AnAddedBillGetsOneNewDelegateAndEveryTextStaysDrawnThroughLaterChanges) {
  showBillTile(8, 0, 4, 8);
  answerBillFetch(busyDay());
  advanceAndRender(milliseconds(750 + 760 + 1000 + 1000));
  const QList<QQuickItem*> first = delegates();
  ASSERT_EQ(first.size(), 6);
  QList<QPointer<QQuickItem>> watched;
  for (QQuickItem* delegate : first) {
    watched.append(delegate);
  }
  expectEveryTextDrawn(QStringLiteral("bills-busy-day"));

  pushBill(
      "add",
      R"({"id":20,"name":"Daycare","date_due":"2026-12-15","balance_forward":"312.5","paid_status":0,"payments":"[]","list_id":5,"recur_id":0,"user_id":8})");
  advanceAndRender(milliseconds(10 + 1000 + 1000));
  const QList<QQuickItem*> added = delegates();
  ASSERT_EQ(added.size(), 7);
  int fresh = 0;
  QQuickItem* daycare = nullptr;
  for (QQuickItem* delegate : added) {
    if (!first.contains(delegate)) {
      ++fresh;
      daycare = delegate;
    }
  }
  EXPECT_EQ(fresh, 1) << "exactly one delegate made";
  for (const QPointer<QQuickItem>& delegate : watched) {
    EXPECT_FALSE(delegate.isNull()) << "no delegate destroyed";
  }
  ASSERT_NE(daycare, nullptr);
  EXPECT_EQ(drawnTexts(grab(), daycare), (QStringList{"Alex", "Daycare", "$312.50"}));
  expectEveryTextDrawn(QStringLiteral("bills-busy-day-added"));

  pushBill(
      "update",
      R"({"id":20,"name":"Nursery","date_due":"2026-12-15","balance_forward":"312.5","paid_status":0,"payments":"[]","list_id":5,"recur_id":0,"user_id":8})");
  advanceAndRender(milliseconds(1000 + 100));
  EXPECT_EQ(drawnTexts(grab(), daycare), (QStringList{"Alex", "Nursery", "$312.50"}));
  expectEveryTextDrawn(QStringLiteral("bills-busy-day-renamed"));

  pushBill(
      "update",
      R"({"id":20,"name":"Nursery","date_due":"2026-12-15","balance_forward":"330","paid_status":0,"payments":"[]","list_id":5,"recur_id":0,"user_id":8})");
  advanceAndRender(milliseconds(1000 + 100));
  EXPECT_EQ(drawnTexts(grab(), daycare), (QStringList{"Alex", "Nursery", "$330.00"}));
  expectEveryTextDrawn(QStringLiteral("bills-busy-day-amount"));

  pushBill("delete", R"({"id":20})");
  advanceAndRender(milliseconds(1000 + 500));
  EXPECT_EQ(delegates().size(), 6);
  for (const QPointer<QQuickItem>& delegate : watched) {
    EXPECT_FALSE(delegate.isNull()) << "only the deleted bill's delegate goes";
  }
  expectEveryTextDrawn(QStringLiteral("bills-busy-day-deleted"));
}

class BillsPaging : public BillsLiveEdits {
 protected:
  // A tall tile with fifty of Morgan's bills today, "Bill 01" to "Bill 50".
  void showFiftyBills() {
    Json days = busyDay();
    const Json model = days["bills"][0];
    days["bills"] = Json::array();
    for (int i = 1; i <= 50; ++i) {
      Json bill = model;
      bill["id"] = i;
      bill["name"] = QStringLiteral("Bill %1").arg(i, 2, 10, QLatin1Char('0')).toStdString();
      bill["balance_forward"] = "1";
      days["bills"].push_back(bill);
    }
    days["lists"] = Json::array({days["lists"][0]});
    showBillTile(8, 0, 4, 4);
    answerBillFetch(days);
  }

  QQuickItem* flickable() const {
    return findItem([](const QQuickItem* item) {
      return item->inherits("QQuickFlickable") && item->property("contentHeight").toReal() > 0;
    });
  }

  // The bill names drawn wholly inside the tile's visible column.
  QSet<QString> namesInView() const {
    QSet<QString> names;
    QQuickItem* view = flickable();
    const QRectF shown = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
    for (QQuickItem* delegate : delegates()) {
      const QRectF box = delegate->mapRectToScene(QRectF(0, 0, delegate->width(), delegate->height()));
      if (!shown.contains(box) || !isShown(delegate)) {
        continue;
      }
      names.insert(delegate->property("item").value<QObject*>()->property("identity").toString());
    }
    return names;
  }
};

TEST_F(BillsPaging, ABusyDayPagesThroughEveryBillAndBackToTheTop) {
  showFiftyBills();
  advanceAndRender(milliseconds(750 + 760 + 1000 + 1000));
  QQuickItem* view = flickable();
  ASSERT_NE(view, nullptr);
  // Until the texts have come in and the column stopped growing (before the first step).
  for (int i = 0; i < 6; ++i) {
    advanceAndRender(milliseconds(500));
  }
  QSet<QString> seen = namesInView();
  EXPECT_EQ(view->property("contentY").toReal(), 0);
  QList<qreal> offsets{0};
  // The top holds 10 s from when the column grew past the tile; each step is 10 s after the last,
  // until the view is back at the top.
  while (offsets.size() < 20 && (offsets.size() == 1 || offsets.last() != 0)) {
    advanceAndRender(milliseconds(10000));
    save(grab(), QStringLiteral("bills-paging-%1").arg(offsets.size()));
    seen.unite(namesInView());
    offsets << view->property("contentY").toReal();
    EXPECT_EQ(Beat::followers(), 0) << "nothing moves between the steps";
  }
  const qreal page = view->height();
  const qreal column = view->property("contentHeight").toReal();
  // Each step shows a quarter of the page before it again, so no item is cut on every page.
  const qreal step = page * (1 - DayListContent::kPageOverlap);
  ASSERT_GT(column, 2 * page) << "a column of several pages";
  EXPECT_EQ(seen.size(), 50) << "every bill was seen on some page";
  ASSERT_EQ(offsets.last(), 0) << "back to the top after the last page";
  ASSERT_EQ(offsets.size(), 2 + static_cast<int>(std::ceil((column - page) / step)));
  EXPECT_DOUBLE_EQ(offsets[offsets.size() - 2], column - page) << "the last page ends at the column's end";
  for (int k = 1; k + 2 < offsets.size(); ++k) {
    EXPECT_DOUBLE_EQ(offsets[k] - offsets[k - 1], step);
  }
}

// Around a step, half a beat apart: the column changes only on beats, is out of sight when it
// moves, and ends the fade in wholly shown.
TEST_F(BillsPaging, AStepMovesTheColumnOnlyWhileItIsOutOfSightAndOnTheBeat) {
  showFiftyBills();
  advanceAndRender(milliseconds(750 + 760 + 1000 + 1000));
  for (int i = 0; i < 6; ++i) {
    advanceAndRender(milliseconds(500));
  }
  QQuickItem* view = flickable();
  ASSERT_NE(view, nullptr);
  ASSERT_GT(view->property("contentHeight").toReal(), view->height());
  // Up to the fade's first step, on the beat after the turn (the top holds 10 s from when the
  // column grew past the tile).
  const qreal top = view->property("contentY").toReal();
  for (int wait = 0; wait < 300 && view->opacity() == 1; ++wait) {
    advanceAndRender(Beat::kInterval / 2);
  }
  ASSERT_LT(view->opacity(), 1) << "the column never began to fade";
  struct Sample {
    qreal opacity;
    qreal offset;
  };
  Sample last{view->opacity(), view->property("contentY").toReal()};
  EXPECT_EQ(last.offset, top);
  std::vector<Sample> onBeats{last};
  for (int half = 0; half < 30; ++half) {
    advanceAndRender(Beat::kInterval / 2);
    const Sample now{view->opacity(), view->property("contentY").toReal()};
    if (now.offset != last.offset) {
      EXPECT_EQ(now.opacity, 0) << "moved while seen, at half beat " << half;
    }
    if (now.opacity != last.opacity || now.offset != last.offset) {
      onBeats.push_back(now);
    }
    last = now;
  }
  ASSERT_FALSE(onBeats.empty());
  EXPECT_EQ(onBeats.back().opacity, 1) << "the fade in ends wholly shown";
  EXPECT_GT(onBeats.back().offset, top);
  // Four steps out (the last at nothing, with the move) and four in: 375 ms each way in whole beats.
  EXPECT_EQ(static_cast<int>(onBeats.size()), 2 * GlideCourse::beatsFor(milliseconds(375)));
}

TEST_F(BillsPaging, AShortColumnNeverPages) {
  showBillTile(8, 0, 4, 4);
  answerBills();
  QQuickItem* view = flickable();
  ASSERT_NE(view, nullptr);
  ASSERT_LT(view->property("contentHeight").toReal(), view->height());
  const QImage before = grab();
  for (int i = 0; i < 6; ++i) {
    advanceAndRender(milliseconds(10000));
    EXPECT_EQ(view->property("contentY").toReal(), 0);
    EXPECT_EQ(view->opacity(), 1);
  }
  EXPECT_EQ(Beat::followers(), 0);
}

TEST_F(BillsView, ItemsGrowOpenOverOneSecond) {
  showBillTile(8, 0, 4, 4);
  answerBillFetch(billOwners());
  advanceAndRender(milliseconds(750 + 760));
  // The item's texts switch in 500 ms after it is made; by then it is half open.
  advanceAndRender(milliseconds(500));
  QQuickItem* rent = findText(QStringLiteral("rent"));
  ASSERT_NE(rent, nullptr);
  QQuickItem* frame = rent;
  while (frame && !frame->property("progress").isValid()) {
    frame = frame->parentItem();
  }
  ASSERT_NE(frame, nullptr);
  const qreal opening = frame->height();
  EXPECT_GT(opening, 5);
  EXPECT_LT(frame->property("progress").toReal(), 1.0);
  advanceAndRender(milliseconds(550));
  EXPECT_GT(frame->height(), opening);
  EXPECT_EQ(frame->property("progress").toReal(), 1.0);
}

TEST_F(BillsView, NightDimmedSmallScreenAndLongNames) {
  window->resize(1024, 600);
  advanceAndRender(milliseconds(100));
  showBillTile(6, 0, 6, 4);
  answerBills(QStringLiteral("Maximilian Alexander-Worthington the Third"));
  const QImage day = grab();
  save(day, QStringLiteral("bills-1024x600-long-names"));
  QQuickItem* owner = findText(QStringLiteral("Maximilian Alexander-Worthington the Third"));
  ASSERT_NE(owner, nullptr);
  EXPECT_TRUE(isShown(owner));
  // The long name is scaled down into the row, never past the tile's right edge.
  const QRectF shown = owner->mapRectToScene(QRectF(QPointF(0, 0), owner->size() * owner->scale()));
  EXPECT_LE(owner->mapToScene({owner->width(), 0}).x(), 1024);
  EXPECT_GT(shown.width(), 0);

  pushNightAllDay();
  advanceAndRender(milliseconds(3000));
  const QImage night = grab();
  save(night, QStringLiteral("bills-night"));
  expectBoardDimmed(day, night);
}

}  // namespace
}  // namespace nestbay
