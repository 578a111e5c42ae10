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

// The virtual clock's day is Tuesday 15 December 2026. List 3 is of another kind (type 1).
const char* kDays = R"([
  {"list":{"id":1,"type":2,"user_id":7},"user":{"id":7,"name":"%1","profile_image":"morgan.webp"},"meals":[
    {"id":11,"date":"2026-12-15","category":1,"list_id":1,"name":"Pancakes with syrup","lastUpdated":"","last_updated_user_id":7},
    {"id":12,"date":"2026-12-15","category":3,"list_id":1,"name":"Lasagne","lastUpdated":"","last_updated_user_id":7},
    {"id":13,"date":"2026-12-16","category":2,"list_id":1,"name":"Soup","lastUpdated":"","last_updated_user_id":7}]},
  {"list":{"id":2,"type":2,"user_id":8},"user":{"id":8,"name":"Alex","profile_image":"alex.png"},"meals":[
    {"id":21,"date":"2026-12-15","category":2,"list_id":2,"name":"Curry","lastUpdated":"","last_updated_user_id":8}]},
  {"list":{"id":3,"type":1,"user_id":7},"meals":[]}])";

class MealsView : public ViewTest {
 protected:
  MealsView() {
    window->resize(1920, 1080);
    advanceAndRender(milliseconds(1050));
  }
  ~MealsView() override { BoardMetrics::instance().reset(); }

  void answer(const char* object, const QString& data) {
    const auto& sent = service.requests();
    for (std::size_t i = sent.size(); i-- > 0;) {
      if (sent[i].object == QLatin1String(object)) {
        service.answer(i, json::parse(data));
        return;
      }
    }
    ADD_FAILURE() << "no request for " << object;
  }

  // The board with one meals tile, its answer not yet given.
  void showMealsTile(int left, int top, int width, int height) {
    answer("display", QStringLiteral("{\"user_id\":7,\"background_color\":\"4280361249\"}"));
    DataWidget tile;
    tile.id = 14;
    tile.type = QStringLiteral("meals");
    tile.posLeft = left;
    tile.posTop = top;
    tile.width = width;
    tile.height = height;
    tile.color = QStringLiteral("Red");
    tile.data = QStringLiteral("{\"lists\":[1,2,3]}");
    Json command = Json::object();
    command["type"] = "command";
    command["action"] = "save_widgets";
    command["widgets"] = json::dump(Json::array({tile.getMap()})).toStdString();
    channel().push(json::dump(command));
    advanceAndRender(milliseconds(3000));
  }

  void answerMeals(const QString& owner = QStringLiteral("Morgan")) {
    answer("meal", QString::fromUtf8(kDays).arg(owner));
    // Fade-in with the first load, the items opening, their lines fading in.
    advanceAndRender(milliseconds(750 + 10 + 1000 + 500));
  }

  int countShown(const QString& text) const {
    int n = 0;
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
      n += item->inherits("QQuickText") && item->property("text").toString() == text && isShown(item) ? 1 : 0;
      for (QQuickItem* child : item->childItems()) {
        visit(child);
      }
    };
    visit(window->contentItem());
    return n;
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
  save(grab(), QStringLiteral("meals-1024x600-long-names"));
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

  Json settings = Json::object();
  settings["type"] = "command";
  settings["action"] = "updateDisplaySettings";
  settings["data"] = Json{{"night_mode_enabled", 1}, {"night_mode_start", "00:00:00"}, {"night_mode_stop", "23:59:59"}};
  channel().push(json::dump(settings));
  advanceAndRender(milliseconds(3000));
  save(grab(), QStringLiteral("meals-night"));
}

}  // namespace
}  // namespace nestbay
