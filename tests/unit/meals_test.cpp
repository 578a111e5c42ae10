// The meals content on virtual time with the fake channel: the fetch with the widget's lists, one
// item per meal list and day, the breakfast, lunch and dinner lines, the pushed meal and user
// commands, and the widget record's three cases.

#include "content_fixture.h"
#include "common/server/web_socket.h"
#include "packages/meals/content_meals.h"
#include "packages/meals/data_meal.h"
#include "packages/meals/widgets/day_list.h"
#include "packages/meals/widgets/list_item.h"

#include <gtest/gtest.h>

#include <functional>

namespace nestbay {
namespace {

using testing::AppTest;
using testing::fixture;

// tests/fixtures/meals/three-days.json: meal lists around Tuesday 15 December 2026, in this order:
// 12 (type 2, Robin's): today Pancakes with syrup for breakfast, Soup then Lasagne for dinner, a
//    Sandwich lunch dated with a time of day; tomorrow a Salad lunch;
// 13 (type 1, no "user");
// 14 (type 2, Robin's): a Porridge breakfast the day after;
// 15 (type 2, Sam's): no meals;
// 16 (type "2" as a text, Sam's): a Toast breakfast today.
Json mealDays() { return fixture(QStringLiteral("meals/three-days.json")); }

using MealsFixture = testing::ContentFixture<ContentMeals, MealsDayListWidget, MealListItem>;

class MealsTest : public MealsFixture {
 protected:
  MealsTest()
      : MealsFixture({.type = QStringLiteral("meals"),
                      .color = QStringLiteral("Red"),
                      .data = QStringLiteral("{\"lists\":[12,13,14,15,16]}"),
                      .object = QStringLiteral("meal"),
                      .fetch = QStringLiteral("get_meals_for_board")}) {}

  // Started, answered with the sample days, every item open and every line faded in.
  void showSampleDays() {
    content->setAttached(true);
    answerLatest(mealDays());
    time.advance(milliseconds(750 + 10 + 1000));
  }

  // What an item's three lines ask to show.
  static QStringList lines(const MealListItem* i) {
    return {i->breakfast()->text(), i->lunch()->text(), i->dinner()->text()};
  }
  QList<qint64> listIds(int k) const {
    QList<qint64> ids;
    for (ListItem* i : list(k)->items()) {
      ids << static_cast<MealListItem*>(i)->listId();
    }
    return ids;
  }
  int storedMeals(qint64 id) const {
    int n = 0;
    for (const Json& entry : content->dayData()) {
      for (const Json& meal : entry["meals"]) {
        n += meal.value("id", Json()) == Json(id) ? 1 : 0;
      }
    }
    return n;
  }
};

TEST_F(MealsTest, ANewContentSendsTheListsValueAndItsItemsOpenWithoutTheStartDelay) {
  content->setAttached(true);
  EXPECT_FALSE(content->isVisible());
  ASSERT_EQ(fetches().size(), 1);
  EXPECT_EQ(
      json::dump(fetches()[0]),
      R"({"action":"get_meals_for_board","object":"meal","year":2026,"month":12,"day":15,"lists":[12,13,14,15,16]})");
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(list(k)->items().isEmpty()) << "\"<None>\" until the answer";
  }

  answerLatest(mealDays());
  time.advance(milliseconds(749));
  EXPECT_FALSE(content->isVisible());
  time.advance(milliseconds(1));
  EXPECT_TRUE(content->isVisible());
  // Type-2 lists only, in the answer's order; no 750 ms wait before the first load.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(listIds(k), (QList<qint64>{12, 14, 15})) << k;
  }
  EXPECT_FALSE(item(0, 0)->isOpen());
  time.advance(milliseconds(9));
  EXPECT_FALSE(item(0, 0)->isOpen());
  time.advance(milliseconds(1));
  for (int k = 0; k < 3; ++k) {
    for (ListItem* i : list(k)->items()) {
      EXPECT_TRUE(i->isOpen()) << "opening 10 ms after the fade-in";
    }
  }
  EXPECT_EQ(fetches().size(), 1);
}

TEST_F(MealsTest, ItemsShowTheOwnerAndTheThreeLinesCutToFifteen) {
  showSampleDays();
  struct Shown {
    int day;
    int index;
    const char* name;
    QStringList lines;
  };
  const Shown shown[] = {
      // The later of two dinners wins; the lunch dated with a time of day is not today's.
      {0, 0, "Robin", {"BR-Pancakes wit...", "LU-", "DI-Lasagne"}},
      {0, 1, "Robin", {"BR-", "LU-", "DI-"}},
      {0, 2, "Sam", {"BR-", "LU-", "DI-"}},
      {1, 0, "Robin", {"BR-", "LU-Salad", "DI-"}},
      {2, 1, "Robin", {"BR-Porridge", "LU-", "DI-"}},
  };
  for (const Shown& s : shown) {
    SCOPED_TRACE(::testing::Message() << "day " << s.day << " item " << s.index);
    MealListItem* i = item(s.day, s.index);
    EXPECT_EQ(i->name(), s.name);
    EXPECT_EQ(lines(i), s.lines);
    EXPECT_EQ(i->breakfast()->shownText(), s.lines[0]) << "faded in";
    EXPECT_FALSE(i->hasFailed());
  }
  EXPECT_EQ(item(0, 2)->picture(), QUrl("https://client.test/images/sam.png"));
  EXPECT_EQ(item(0, 0)->slot(DataMeal::kDinner).id, 103);
  // Items take the darker shade of the red fill as their background.
  EXPECT_EQ(item(0, 0)->backgroundColor(), QColor::fromRgba(0xFFE53838));
  EXPECT_EQ(list(0)->headerColor(), item(0, 0)->backgroundColor());
}

TEST_F(MealsTest, EachLoadWritesTheLengthLineOnceAndTheAddingLinePerEntry) {
  showSampleDays();
  logs.clear();
  list(1)->loadWidgets();
  // The lines exactly as written: 23 carets before the length, 12 and 23 around the adding line.
  QStringList expected{QString(23, QLatin1Char('^')) + "allData length: 5"};
  for (int i = 0; i < 5; ++i) {
    expected << QString(12, QLatin1Char('^')) + "ADDING WIDGET" + QString(23, QLatin1Char('^'));
  }
  EXPECT_EQ(logs.lines(), expected);
}

TEST_F(MealsTest, ALoadStopsAtABrokenEntryAndKeepsTheItemsBeforeIt) {
  struct Case {
    const char* name;
    std::function<void(Json&)> breakIt;
    QList<qint64> today;
  };
  const Case cases[] = {
      {"a type-1 entry without meals", [](Json& d) { d[1].erase("meals"); }, {12}},
      {"a type-2 entry without its user", [](Json& d) { d[2].erase("user"); }, {12}},
      {"a type-2 entry whose name is no text", [](Json& d) { d[3]["user"]["name"] = 8; }, {12, 14}},
      {"a type-3 entry without a user is fine", [](Json& d) { d[1]["list"]["type"] = 3; }, {12, 14, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    content = std::make_unique<ContentMeals>(&holder);
    content->setAttached(true);
    Json data = mealDays();
    c.breakIt(data);
    answerLatest(data);
    time.advance(milliseconds(750 + 10));
    EXPECT_EQ(listIds(0), c.today);
    EXPECT_EQ(listIds(2), c.today) << "every day list loads what it can";
  }
}

TEST_F(MealsTest, AMealWithATimeOfDayIsNotLoadedButAnAddShowsIt) {
  showSampleDays();
  push("meal", R"({"id": 104, "date": "2026-12-15 12:30:00", "category": 2, "list_id": 12, "name": "Sandwich",
                   "object": "meal", "action": "add"})");
  EXPECT_EQ(lines(item(0, 0)), (QStringList{"BR-Pancakes wit...", "LU-Sandwich", "DI-Lasagne"}));
  EXPECT_EQ(lines(item(1, 0))[1], "LU-Salad") << "only the list of its day";
  EXPECT_EQ(storedMeals(104), 1) << "stored once, in the place of the copy with its id";
  // A zoned date is read in local time (UTC here); a list no item shows takes nothing.
  push("meal", R"({"id": 120, "date": "2026-12-16T23:30:00-02:00", "category": 1, "list_id": 15, "name": "Eggs",
                   "object": "meal", "action": "add"})");
  push("meal", R"({"id": 121, "date": "2026-12-15", "category": 1, "list_id": 13, "name": "Milk",
                   "object": "meal", "action": "add"})");
  EXPECT_EQ(lines(item(2, 2))[0], "BR-Eggs");
  EXPECT_EQ(lines(item(1, 2))[0], "BR-");
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(list(k)->items().size(), 3);
  }
}

TEST_F(MealsTest, AddedAndMovedMealsStayInTheDayDataSoARedrawKeepsThem) {
  showSampleDays();
  ASSERT_EQ(listIds(0), (QList<qint64>{12, 14, 15}));
  push("meal", R"({"id": 130, "date": "2026-12-15T18:00:00", "category": 3, "list_id": 14, "name": "Curry",
                   "object": "meal", "action": "add"})");
  // Salad, tomorrow's lunch, moves to the day after.
  push("meal", R"({"id": 105, "date": "2026-12-17", "category": 2, "list_id": 12, "name": "Salad",
                   "object": "meal", "action": "update"})");
  for (const char* when : {"at once", "after a redraw"}) {
    SCOPED_TRACE(when);
    EXPECT_EQ(lines(item(0, 1))[2], "DI-Curry");
    EXPECT_EQ(lines(item(1, 0))[1], "LU-") << "left tomorrow";
    EXPECT_EQ(lines(item(2, 0))[1], "LU-Salad") << "joined the day after";
    EXPECT_EQ(storedMeals(130), 1);
    EXPECT_EQ(storedMeals(105), 1);
    holder.setRecord(record(holder.record()->data, QStringLiteral("Blue")));  // a colour change redraws
    time.advance(milliseconds(1000));
  }
}

TEST_F(MealsTest, ADeleteWithACategoryClearsTheLineAndAReloadDoesNotBringItBack) {
  showSampleDays();
  MealListItem* robin = item(0, 0);
  TextUpdater* before = robin->breakfast();
  push("meal", R"({"id": 101, "category": 1, "object": "meal", "action": "delete"})");
  EXPECT_EQ(robin->breakfast()->text(), "BR-");
  EXPECT_NE(robin->breakfast(), before) << "a new line, fading in from empty";
  EXPECT_EQ(storedMeals(101), 0);

  // Without "category" the line keeps the meal until the item is read again.
  push("meal", R"({"id": 106, "object": "meal", "action": "delete"})");
  EXPECT_EQ(lines(item(2, 1))[0], "BR-Porridge");
  EXPECT_EQ(storedMeals(106), 0);

  // A record with the same data only redraws the content, which reloads every item.
  holder.setRecord(record(holder.record()->data));
  EXPECT_EQ(item(0, 0), robin) << "matched by position";
  EXPECT_TRUE(robin->isOpen());
  EXPECT_EQ(lines(robin), (QStringList{"BR-", "LU-", "DI-Lasagne"}));
  EXPECT_EQ(lines(item(2, 1)), (QStringList{"BR-", "LU-", "DI-"}));
  EXPECT_EQ(fetches().size(), 1);
}

TEST_F(MealsTest, AnUpdateChangesTheStoredMealAndItsLine) {
  showSampleDays();
  MealListItem* robin = item(0, 0);
  TextUpdater* dinner = robin->dinner();
  const QString identity = robin->lineIdentity(DataMeal::kDinner);
  EXPECT_EQ(identity, R"({"id":103,"date":"2026-12-15 00:00:00","category":3,"list_id":12,"name":"Lasagne",)"
                      R"("last_updated":"2026-12-11 19:00:00","last_updated_user_id":8}meal list dinner home item)");
  push("meal", R"({"id": 103, "date": "2026-12-15", "category": 3, "list_id": 12, "name": "Lasagne al forno",
                   "object": "meal", "action": "update"})");
  EXPECT_EQ(robin->dinner()->text(), "DI-Lasagne al f...");
  EXPECT_NE(robin->dinner(), dinner);
  EXPECT_EQ(robin->dinner()->shownText(), "");
  time.advance(milliseconds(500));
  EXPECT_EQ(robin->dinner()->shownText(), "DI-Lasagne al f...");
  EXPECT_EQ(robin->lunch()->text(), "LU-") << "other lines stay";
  for (const Json& meal : content->dayData()[0]["meals"]) {
    if (meal["id"] == 103) {
      EXPECT_EQ(meal["name"], "Lasagne al forno") << "a reload shows it too";
    }
  }
  // An update for a meal no line shows, dated today on a shown list, joins that item at once and
  // stays for a reload.
  push("meal", R"({"id": 104, "date": "2026-12-15", "category": 2, "list_id": 12, "name": "Sandwich",
                   "object": "meal", "action": "update"})");
  EXPECT_EQ(robin->lunch()->text(), "LU-Sandwich");
  holder.setRecord(record(holder.record()->data));
  EXPECT_EQ(lines(robin), (QStringList{"BR-Pancakes wit...", "LU-Sandwich", "DI-Lasagne al f..."}));
}

TEST_F(MealsTest, UserChangesFollowTheListOwner) {
  showSampleDays();
  push("user", R"({"object": "user", "action": "name_changed", "userId": 7, "name": "Robin B."})");
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(item(k, 0)->name(), "Robin B.") << "both of the owner's lists";
    EXPECT_EQ(item(k, 1)->name(), "Robin B.");
    EXPECT_EQ(item(k, 2)->name(), "Sam");
  }
  EXPECT_EQ(item(0, 0)->shownName(), "Robin B.");
  // A name of any length reaches the view bounded.
  push("user",
       (R"({"object": "user", "action": "name_changed", "userId": 8, "name": ")" + std::string(100000, 'S') + R"("})")
           .c_str());
  EXPECT_EQ(item(0, 2)->name().size(), 100000);
  EXPECT_EQ(item(0, 2)->shownName(), QString(200, QLatin1Char('S')));
  push("user", R"({"object": "user", "action": "profile_picture_updated", "userId": 8, "picture": "sam-2.webp"})");
  EXPECT_EQ(item(1, 2)->picture(), QUrl("https://client.test/images/sam-2.webp"));
  EXPECT_EQ(item(1, 0)->picture(), QUrl("https://client.test/images/robin.webp"));

  // A user who owns no meal list, and an id sent as a text, change nothing.
  push("user", R"({"object": "user", "action": "name_changed", "userId": 9, "name": "Kim"})");
  push("user", R"({"object": "user", "action": "name_changed", "userId": "7", "name": "X"})");
  EXPECT_EQ(item(0, 0)->name(), "Robin B.");

  // A reload keeps the names the items were given (the day data still says "Robin").
  holder.setRecord(record(holder.record()->data));
  EXPECT_EQ(item(0, 0)->name(), "Robin B.");
  EXPECT_EQ(item(0, 2)->picture(), QUrl("https://client.test/images/sam-2.webp"));
}

TEST_F(MealsTest, ARecordIsIgnoredRedrawnOrFetchedForByItsData) {
  showSampleDays();
  MealListItem* robin = item(0, 0);

  // The very record the holder has: nothing.
  content->updateData(*holder.record());
  EXPECT_TRUE(content->isVisible());

  // Same data, another colour: the holder takes it and the content redraws; no fade, no fetch.
  const auto blue = record(holder.record()->data, QStringLiteral("Blue"));
  content->updateData(*blue);
  EXPECT_TRUE(content->isVisible());
  EXPECT_EQ(holder.record()->color, "Blue");
  time.advance(milliseconds(2000));
  EXPECT_EQ(fetches().size(), 1);
  EXPECT_EQ(item(0, 0), robin);

  // Other data: fade out, fetch 750 ms later with the new lists, fade in.
  content->updateData(*record(QStringLiteral("{\"lists\":[15]}")));
  EXPECT_FALSE(content->isVisible());
  time.advance(milliseconds(750));
  ASSERT_EQ(fetches().size(), 2);
  EXPECT_EQ(json::dump(fetches()[1]["lists"]), "[15]");
  EXPECT_TRUE(content->isVisible());
}

TEST_F(MealsTest, AnswersThatCannotBeShownLeaveTheDaysAsTheyWere) {
  showSampleDays();
  struct Case {
    const char* data;  // the widget's data text
    const char* answer;
    const char* error;
  };
  const Case cases[] = {
      {R"({"lists":[12,15]})", R"({"lists":[]})", "Expected a JSON array"},
      {R"({"lists":[12]})", "null", "Expected a JSON array"},
      {R"({"lists":12})", "[]", "The meals widget's \"lists\" must be an array"},
      {R"({"other":1})", "[]", "The meals widget's \"lists\" must be an array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    SCOPED_TRACE(c.answer);
    content->updateData(*record(QString::fromUtf8(c.data)));
    time.advance(milliseconds(750));
    logs.clear();
    answerLatest(Json::parse(c.answer));
    time.advance(milliseconds(750));
    EXPECT_EQ(logs.starting(QString::fromUtf8(c.error)).size(), 1) << logs.lines().join('\n').toStdString();
    EXPECT_EQ(listIds(0), (QList<qint64>{12, 14, 15})) << "the days stay";
    EXPECT_TRUE(content->isVisible());
  }
  // A missing "lists" is sent as null.
  EXPECT_TRUE(fetches().back()["lists"].is_null());

  // Data that is no JSON object cannot be asked for: logged, shown with the days it has.
  logs.clear();
  content->updateData(*record(QStringLiteral("not json")));
  time.advance(milliseconds(750));
  EXPECT_EQ(fetches().size(), 5);
  EXPECT_EQ(logs.starting(QStringLiteral("Not a JSON text")).size(), 1);
  EXPECT_TRUE(content->isVisible());
}

TEST_F(MealsTest, CommandsBeforeTheFirstAnswerChangeNothing) {
  content->setAttached(true);
  for (const char* action : {"add", "update", "delete"}) {
    const std::string data =
        std::string(
            R"({"id": 1, "date": "2026-12-15", "category": 1, "list_id": 12, "name": "Tea", "object": "meal", "action": ")") +
        action + "\"}";
    push("meal", data.c_str());
  }
  push("user", R"({"object": "user", "action": "name_changed", "userId": 7, "name": "X"})");
  EXPECT_EQ(json::dump(content->dayData()), "[]");
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(list(k)->items().isEmpty());
  }
}

TEST_F(MealsTest, MealRecordsReadTheirKeysInOrderAndTakeOnlyIsoDates) {
  const QDateTime created = now();
  struct DateCase {
    Json value;
    QDateTime date;
  };
  const DateCase dates[] = {
      {"2026-12-15", QDateTime(QDate(2026, 12, 15), QTime(0, 0))},
      {"2026-12-15 12:30:00", QDateTime(QDate(2026, 12, 15), QTime(12, 30))},
      {"2026-12-15T12:30", QDateTime(QDate(2026, 12, 15), QTime(12, 30))},
      // A zone mark is read, and the date kept in local time, as the calendar does.
      {"2026-12-15T12:30:05.250Z", QDateTime(QDate(2026, 12, 15), QTime(12, 30, 5, 250), Qt::UTC).toLocalTime()},
      {"2026-12-16T01:00:00+02:00", QDateTime(QDate(2026, 12, 15), QTime(23, 0), Qt::UTC).toLocalTime()},
      {"15/12/2026", created},
      {"2026-02-30", created},
      {"", created},
      {20261215, created},
      {nullptr, created},
  };
  for (const DateCase& c : dates) {
    SCOPED_TRACE(c.value.dump());
    Json object{{"date", c.value}, {"name", "Tea"}};
    DataMeal meal;
    ASSERT_NO_THROW(meal.loadData(object)) << "a date that cannot be read is passed over";
    EXPECT_EQ(meal.date, c.date);
    EXPECT_EQ(meal.date.timeSpec(), c.date.timeSpec());
    EXPECT_EQ(meal.name, "Tea");
  }

  DataMeal meal;
  EXPECT_ANY_THROW(meal.loadData(Json::parse(R"({"id": 5, "name": "Tea", "category": "1", "list_id": 3})")));
  EXPECT_EQ(meal.id, 5);
  EXPECT_EQ(meal.name, "Tea");
  EXPECT_EQ(meal.listId, 0) << "keys after the bad one are not read";
  EXPECT_ANY_THROW(DataMeal(Json::parse(R"({"lastUpdated": null})")));
  EXPECT_ANY_THROW(DataMeal(Json::parse(R"({"last_updated": "x", "lastUpdated": 1})")));

  const DataMeal full(
      Json::parse(R"({"id": 9, "date": "2026-12-15 07:05:09", "category": 2, "list_id": 12, "name": "Tea",
                                      "lastUpdated": "yesterday", "last_updated_user_id": 7, "object": "meal"})"));
  EXPECT_EQ(
      json::dump(full.getMap()),
      R"({"id":9,"date":"2026-12-15 07:05:09","category":2,"list_id":12,"name":"Tea","last_updated":"yesterday","last_updated_user_id":7})");
}

TEST_F(MealsTest, TheMealsTypeGetsTheMealsContent) {
  RecordHolder h;
  h.setRecord(record(QStringLiteral("{}")));
  std::unique_ptr<ContentView> view(WidgetContent::getWidget(&h, nullptr));
  EXPECT_NE(qobject_cast<ContentMeals*>(view.get()), nullptr);
  EXPECT_TRUE(view->viewSource().toString().endsWith("ContentMeals.qml"));
}

}  // namespace
}  // namespace nestbay
