/*
 * Defines what makes a meal a record of its own: the sample rows, the checks on a changed meal,
 * the answer to a display's request, and the operator's orders. mealKind() hands all of that to a
 * RecordStore, which calls normalise on a copy before it stores a change and calls answer when a
 * display asks. An order runs from OrderArguments through the store to a command frame, so what is
 * pushed is the record as stored, with its date already absolute. The handlers keep references to
 * the store, which must outlive both the display service and the orders.
 */
#include "meals.h"

#include "commands.h"
#include "json_fields.h"
#include "order_arguments.h"

#include <QRegularExpression>

#include <algorithm>

namespace nestbay::service {

using nlohmann::ordered_json;

namespace {

struct SampleMeal {
  std::int64_t id;
  std::int64_t listId;
  int day;  // from the service's today
  int category;  // 1 breakfast, 2 lunch, 3 dinner
  const char* name;
};

// These rows enter the store without passing normalise, so each must already satisfy its rules:
// category 1 to 3 and a listId found among the lists below. The ids must differ, since a lookup
// stops at the first match. Row 309 lies one day back, so a request that starts today leaves it
// out.
constexpr SampleMeal sampleMeals[] = {
    {301, 12, 0, 1, "Pancakes with syrup"},
    {302, 12, 0, 2, "Tomato soup"},
    {303, 12, 0, 3, "Lasagne"},
    {304, 12, 1, 1, "Porridge"},
    {305, 12, 1, 3, "Fish tacos"},
    {306, 12, 2, 2, "Chicken salad"},
    {307, 13, 0, 3, "Vegetable curry"},
    {308, 13, 1, 2, "Leftover curry"},
    {309, 12, -1, 3, "Pizza"},
};

struct SampleMealList {
  std::int64_t id;
  int type;  // 2: a meal list; others are lists of other kinds the widget may name
  std::int64_t owner;
  const char* listName;
  const char* ownerName;
  const char* picture;
};

// List 14 has no meals, so a display that asks for it still gets an entry, with an empty "meals"
// array. User 7 owns both 12 and 14, so a change to that owner's name or picture reaches two
// entries.
constexpr SampleMealList sampleMealLists[] = {
    {12, 2, 7, "Morgan's meal plan", "Morgan", "morgan.webp"},
    {13, 2, 8, "Alex's lunches", "Alex", "alex.png"},
    {14, 1, 7, "Groceries", "Morgan", "morgan.webp"},
};

ordered_json mealCommand(const char* action, ordered_json data) {
  return itemCommand("meal", "meal", action, std::move(data));
}

}  // namespace

RecordKind mealKind(const QDate& today) {
  RecordKind kind;
  kind.noun = "meal";
  kind.aNoun = "a meal";
  for (const SampleMeal& m : sampleMeals) {
    // Day offsets become absolute dates here, once, so the meals don't shift if the service runs
    // past midnight.
    kind.records.push_back(ordered_json{{"id", m.id},
                                        {"date", dateText(today, m.day)},
                                        {"category", m.category},
                                        {"list_id", m.listId},
                                        {"name", m.name},
                                        {"lastUpdated", dateText(today, -3) + " 18:00:00"},
                                        {"last_updated_user_id", 7}});
  }
  for (const SampleMealList& l : sampleMealLists) {
    kind.lists.push_back(
        ordered_json{{"list", {{"id", l.id}, {"type", l.type}, {"user_id", l.owner}, {"name", l.listName}}},
                     {"user", {{"id", l.owner}, {"name", l.ownerName}, {"profile_image", l.picture}}}});
  }
  // A new meal is laid over these keys. An order with only a name becomes a dinner on list 12 for
  // today; its id is not 0, because the store picks one before merging, 310 with the sample rows
  // untouched.
  kind.defaults =
      ordered_json{{"id", 0},
                   {"date", dateText(today, 0)},
                   {"category", 3},
                   {"list_id", 12},
                   {"name", ""},
                   {"lastUpdated", today.toString(QStringLiteral("yyyy-MM-dd")).toStdString() + " 12:00:00"},
                   {"last_updated_user_id", 7}};
  // Works on the store's candidate copy, so a throw at any step here leaves the stored meal as it
  // was. The field readers also insist on the JSON type, which lets answer read these keys later
  // without checking again.
  kind.normalise = [](const RecordStore& store, ordered_json& meal) {
    integerField(meal, "id");
    textField(meal, "name");
    const std::int64_t category = integerField(meal, "category");
    if (category < 1 || category > 3)
      throw FieldError("\"category\" must be 1 (breakfast), 2 (lunch) or 3 (dinner)");
    const std::int64_t list = integerField(meal, "list_id");
    const ordered_json& lists = store.lists();
    // Membership goes by id alone and not by the list's type, so list 14 is accepted as well as 12
    // and 13.
    if (std::none_of(lists.begin(), lists.end(),
                     [list](const ordered_json& l) { return l.at("list").at("id") == ordered_json(list); }))
      throw FieldError("the household has no list " + std::to_string(list));
    std::string date = textField(meal, "date");
    // The sign is required and at most three digits follow, so std::stoi below can't overflow.
    // With "+2" it yields 2 and the date becomes today plus two days; a bare "2" doesn't match and
    // is refused by the date check.
    static const QRegularExpression offset(QStringLiteral("^[+-]\\d{1,3}$"));
    if (offset.match(QString::fromStdString(date)).hasMatch())
      date = meal["date"] = store.dateText(std::stoi(date));
    // Only the first ten characters are checked, so a time may follow the date and is stored with
    // it. Calendar validity counts too: a thirteenth month fails here.
    if (!QDate::fromString(QString::fromStdString(date).left(10), QStringLiteral("yyyy-MM-dd")).isValid())
      throw FieldError("\"date\" must start with YYYY-MM-DD or be +N days, got \"" + date + "\"");
    textField(meal, "lastUpdated");
    integerField(meal, "last_updated_user_id");
  };
  kind.answer = [](const RecordStore& store, const ordered_json& request) {
    const QDate from = requestedDay(request);
    // The widget's lists travel as the array itself, not as the text of the widget's settings.
    const ordered_json& asked = arrayField(request, "lists");

    const ordered_json& lists = store.lists();
    ordered_json entries = ordered_json::array();
    for (const auto& id : asked) {
      // Ids are compared as JSON values, so an entry of the wrong type matches no list instead of
      // raising an error.
      const auto list = std::find_if(lists.begin(), lists.end(),
                                     [&id](const ordered_json& l) { return l.at("list").at("id") == id; });
      // Unknown ids and repeats are both passed over: asking for [13, 99, 13, 12] gives entries
      // for 13 and 12, in that order.
      if (list == lists.end() || std::any_of(entries.begin(), entries.end(),
                                             [&id](const ordered_json& e) { return e.at("list").at("id") == id; }))
        continue;
      // A copy, because "meals" belongs to this answer and must not end up in the store's own list
      // entry.
      ordered_json entry = *list;
      entry["meals"] = ordered_json::array();
      for (const auto& meal : store.all()) {
        // Meals carry their day only (the display matches it as text), so the first ten characters say it.
        const QDate day = QDate::fromString(QString::fromStdString(meal.at("date").get<std::string>()).left(10),
                                            QStringLiteral("yyyy-MM-dd"));
        // Both ends are included, which makes three days. For list 12 starting today that is meals
        // 301 to 306.
        if (meal.at("list_id") == id && day >= from && day <= from.addDays(2))
          entry["meals"].push_back(meal);
      }
      entries.push_back(entry);
    }
    return entries;
  };
  return kind;
}

void addMealRequests(DisplayService& displays, RecordStore& meals) {
  displays.addRequestHandler("meal", "get_meals_for_board",
                             [&meals](const Request& request) { return meals.answer(request.inner); });
}

void addMealOrders(ControlOrders& orders, RecordStore& meals, SendToAll sendToAll) {
  addChangeOrder(orders, QStringLiteral("meal-add"), QStringLiteral("JSON"),
                 QStringLiteral("add a meal (date YYYY-MM-DD or +N, category 1-3, list_id) and push \"add\""),
                 sendToAll,
                 [&meals](OrderArguments& args) { return mealCommand("add", meals.add(args.object("the meal"))); });
  addChangeOrder(
      orders, QStringLiteral("meal-update"), QStringLiteral("JSON"),
      QStringLiteral("change the keys given of the meal named by \"id\" and push \"update\""), sendToAll,
      [&meals](OrderArguments& args) { return mealCommand("update", meals.update(args.object("the update"))); });
  addChangeOrder(orders, QStringLiteral("meal-delete"), QStringLiteral("ID"),
                 QStringLiteral("delete a meal and push \"delete\" with its id and category"), sendToAll,
                 [&meals](OrderArguments& args) {
                   // The argument is read to its end before anything is removed, so "meal-delete
                   // 301 x" is refused and meal 301 stays.
                   const std::int64_t id = args.number("a meal id");
                   args.end();
                   // The frame needs the category, which can no longer be looked up once the meal
                   // is gone, so it is taken from the removed record.
                   const ordered_json removed = meals.remove(id);
                   return mealCommand("delete", {{"id", id}, {"category", removed.at("category")}});
                 });
}

}  // namespace nestbay::service
