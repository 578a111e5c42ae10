// The meals tile as a person sees it: three day lists, one item per meal list with the owner and
// the breakfast, lunch and dinner lines, a line fading after a pushed change, and the unhappy
// states (night dimming, a small screen, long names).

#include "common/board.h"
#include "common/server/web_socket.h"
#include "view_harness.h"

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::ViewTest;

// tests/fixtures/meals/two-owners.json, around the virtual clock's day, Tuesday 15 December 2026:
// list 1 is Morgan's (pancakes and lasagne today, soup tomorrow), list 2 Alex's (a curry lunch
// today), list 3 of another kind (type 1).
Json mealOwners(const QString& owner = QStringLiteral("Morgan")) {
  Json days = testing::fixture(QStringLiteral("meals/two-owners.json"));
  days[0]["user"]["name"] = owner.toStdString();
  return days;
}

class MealsView : public ViewTest {
 protected:
  MealsView() {
    window->resize(1920, 1080);
    advanceAndRender(milliseconds(1050));
  }
  ~MealsView() override { BoardMetrics::instance().reset(); }

  // The board with one meals tile, its answer not yet given.
  void showMealsTile(int left, int top, int width, int height) {
    answerLatest(QStringLiteral("display"), QStringLiteral("getByGuid"),
                 QStringLiteral("{\"user_id\":7,\"background_color\":\"4280361249\"}"));
    showBoard({{.id = 14,
                .type = QStringLiteral("meals"),
                .left = left,
                .top = top,
                .width = width,
                .height = height,
                .color = QStringLiteral("Red"),
                .data = QStringLiteral("{\"lists\":[1,2,3]}")}});
    advanceAndRender(milliseconds(3000 - 50));
  }

  void answerMeals(const QString& owner = QStringLiteral("Morgan")) {
    service.answerLatest(QStringLiteral("meal"), QStringLiteral("get_meals_for_board"), mealOwners(owner));
    // Fade-in with the first load, the items opening, their lines fading in.
    advanceAndRender(milliseconds(750 + 10 + 1000 + 500));
  }

  void push(const char* data) {
    Json message = Json::object();
    message["type"] = "command";
    message["action"] = "meal";
    message["data"] = Json::parse(data);
    channel().push(json::dump(message));
  }
};

TEST_F(MealsView, OneItemPerMealListWithItsThreeLines) {
  showMealsTile(0, 0, 4, 4);
  answerMeals();
  save(grab(), QStringLiteral("meals-tile"));
  EXPECT_EQ(countShown(QStringLiteral("<None>")), 0);
  for (const char* header : {"Tuesday, Dec 15, 2026", "Wednesday, Dec 16, 2026", "Thursday, Dec 17, 2026"}) {
    EXPECT_EQ(countShown(QString::fromLatin1(header)), 1) << header;
  }
  // Two meal lists on each of three days; the list of another kind has no item.
  EXPECT_EQ(countShown(QStringLiteral("Morgan")), 3);
  EXPECT_EQ(countShown(QStringLiteral("Alex")), 3);
  EXPECT_EQ(countShown(QStringLiteral("BR-Pancakes wit...")), 1);
  EXPECT_EQ(countShown(QStringLiteral("DI-Lasagne")), 1);
  EXPECT_EQ(countShown(QStringLiteral("LU-Curry")), 1);
  EXPECT_EQ(countShown(QStringLiteral("LU-Soup")), 1);
  EXPECT_EQ(countShown(QStringLiteral("BR-")), 5);
  EXPECT_EQ(countShown(QStringLiteral("LU-")), 4);
  EXPECT_EQ(countShown(QStringLiteral("DI-")), 5);

  // The three lines of an item stand one under the other, beside the owner.
  QQuickItem* breakfast = findText(QStringLiteral("BR-Pancakes wit..."));
  QQuickItem* dinner = findText(QStringLiteral("DI-Lasagne"));
  QQuickItem* owner = findText(QStringLiteral("Morgan"));
  ASSERT_TRUE(breakfast && dinner && owner);
  EXPECT_GT(dinner->mapToScene({0, 0}).y(), breakfast->mapToScene({0, 0}).y() + breakfast->height());
  EXPECT_LT(owner->mapToScene({owner->width(), 0}).x(), breakfast->mapToScene({0, 0}).x());

  // A pushed change: the dinner line is replaced and fades in with the new name.
  push(R"({"id":12,"date":"2026-12-15","category":3,"list_id":1,"name":"Fish pie","object":"meal","action":"update"})");
  advanceAndRender(milliseconds(250));
  EXPECT_EQ(countShown(QStringLiteral("DI-Lasagne")), 0);
  advanceAndRender(milliseconds(800));
  EXPECT_EQ(countShown(QStringLiteral("DI-Fish pie")), 1);
  save(grab(), QStringLiteral("meals-tile-updated"));
}

TEST_F(MealsView, NightDimmedSmallScreenAndLongNames) {
  window->resize(1024, 600);
  advanceAndRender(milliseconds(100));
  showMealsTile(0, 2, 4, 2);
  answerMeals(QStringLiteral("Maximilian Alexander-Worthington the Third"));
  const QImage day = grab();
  save(day, QStringLiteral("meals-1024x600-long-names"));
  // The long name is cut with an ellipsis inside its quarter of the item.
  QQuickItem* breakfast = findText(QStringLiteral("BR-Pancakes wit..."));
  ASSERT_NE(breakfast, nullptr);
  EXPECT_TRUE(isShown(breakfast));
  QQuickItem* owner = findText(QStringLiteral("Maximilian Alexander-Worthington the Third"));
  ASSERT_NE(owner, nullptr);
  EXPECT_TRUE(owner->property("truncated").toBool());
  EXPECT_LT(owner->mapToScene({owner->width(), 0}).x(), breakfast->mapToScene({0, 0}).x());
  // The tile keeps to its four columns: the lines end inside it.
  EXPECT_LE(breakfast->mapToScene({breakfast->width(), 0}).x(), 4 * BoardMetrics::instance().columnWidth());

  pushNightAllDay();
  advanceAndRender(milliseconds(3000));
  const QImage night = grab();
  save(night, QStringLiteral("meals-night"));
  expectBoardDimmed(day, night);
}

}  // namespace
}  // namespace nestbay
