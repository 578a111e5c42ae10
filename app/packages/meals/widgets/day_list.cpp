/*
 * Builds one item for each meal list of a single day and applies pushed meal and owner commands to
 * what is shown. At start it notes where the meal lists sit in the shared day data; commands use
 * those places to reach the data, which works because they change the meals inside an entry and
 * not the outer array. Loading picks a day's meals by exact date text, so a command's meal gets
 * its date rewritten to that text before it is stored. Update and delete change the day data first
 * and the items second, while add does the reverse.
 */
#include "packages/meals/widgets/day_list.h"

#include "common/date_time.h"
#include "common/error.h"
#include "common/log.h"
#include "common/nestbay_colors.h"
#include "packages/common/day_list/day_list_support.h"

namespace nestbay {

// Answers false for a malformed entry instead of failing, so the scan at start can pass over it;
// readItems is the stricter reader and fails on the same entry.
bool MealsDayListWidget::isMealList(const Json& entry) {
  // The number 2; a text holding the digit does not count.
  if (!entry.is_object()) {
    return false;
  }
  const auto list = entry.find("list");
  if (list == entry.end() || !list->is_object()) {
    return false;
  }
  const auto type = list->find("type");
  return type != list->end() && type->is_number() && *type == Json(2);
}

void MealsDayListWidget::onStart() {
  // Cleared before the array check, so data that is not an array leaves no places from an earlier
  // answer behind. With none recorded, updateMeal and deleteMeal end at once.
  mealLists_.clear();
  const Json& all = *sharedDayData();
  if (!all.is_array()) {
    return;
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (isMealList(all[i])) {
      // Keeps the place in the whole array, not a running count of meal lists: with types 1, 2, 2
      // the places are 1 and 2.
      mealLists_.push_back(i);
    }
  }
}

// The pointers lead into the shared day data and own nothing. Use them at once, since the next
// answer replaces the array they point into.
std::vector<const Json*> MealsDayListWidget::mealLists() const {
  std::vector<const Json*> lists;
  for (std::size_t i : mealLists_) {
    lists.push_back(&(*sharedDayData())[i]);
  }
  return lists;
}

void MealsDayListWidget::readItems(const std::function<void(std::unique_ptr<ListItem>)>& add) {
  const Json& all = *sharedDayData();
  const std::size_t count = all.is_array() ? all.size() : 0;
  log(kLengthLine + QString::number(count));
  const std::string day = dayText().toStdString();
  const QString color = widgetRecord().color;
  for (std::size_t i = 0; i < count; ++i) {
    const Json& entry = all[i];
    // Shape checks come before the type check further down, so an entry of another list type also
    // needs its "meals" array and "list" object. Only the owner, id and name are left unchecked
    // for those.
    if (!entry.is_object()) {
      fail(QStringLiteral("A meal list entry must be a JSON object"));
    }
    const auto meals = entry.find("meals");
    if (meals == entry.end() || !meals->is_array()) {
      fail(QStringLiteral("A meal list entry needs its \"meals\" array"));
    }
    // The raw text: a date with a time of day is not this day's.
    Json ofDay = Json::array();
    for (const Json& meal : *meals) {
      // A meal without a date yields null here, which equals no day text, so it is left out.
      if (meal.is_object() && meal.value("date", Json()) == day) {
        ofDay.push_back(meal);
      }
    }
    log(kAddingLine);
    const auto list = entry.find("list");
    if (list == entry.end() || !list->is_object()) {
      fail(QStringLiteral("A meal list entry needs its \"list\" object"));
    }
    if (!isMealList(entry)) {
      continue;
    }
    const auto user = entry.find("user");
    if (user == entry.end() || !user->is_object()) {
      fail(QStringLiteral("A meal list needs its \"user\""));
    }
    const qint64 listId = json::requireInteger(list->value("id", Json()), "id");
    const QString picture = json::requireText(user->value("profile_image", Json()), "profile_image");
    const QString name = json::requireText(user->value("name", Json()), "name");
    // The item receives the day's meals as its own copy. Later commands must therefore change both
    // this copy and the day data.
    add(std::make_unique<MealListItem>(listId, std::move(ofDay), picture, name,
                                       day_list::darkerShade(NestbayColors::getBackgroundColor(color)),
                                       NestbayColors::getTextColorFromBackgroundColor(color)));
  }
}

// Matches by position alone and ignores the fresh item. The unclaimed check keeps one old item
// from being handed out twice; a position past the end, or one already claimed, gives null.
ListItem* MealsDayListWidget::counterpart(const ListItem&, qsizetype position,
                                          const QList<ListItem*>& unclaimed) const {
  if (position < items().size() && unclaimed.contains(items()[position])) {
    return items()[position];
  }
  return nullptr;
}

void MealsDayListWidget::processKindCommand(const Json& data) {
  const Json& action = data["action"];
  // An action other than these three changes nothing.
  if (action == "add") {
    addMeal(data);
  } else if (action == "update") {
    updateMeal(data);
  } else if (action == "delete") {
    deleteMeal(data);
  }
}

void MealsDayListWidget::addMeal(const Json& data) {
  // What goes wrong here stays in this list: the next day's list still takes the meal.
  try {
    const DataMeal meal(data);
    // The command's date is reduced to its day before the comparison, so one with a time of day
    // still counts here, unlike in readItems, where the raw text must match.
    if (DTime::getDateString(meal.date, QStringLiteral("YYYY-MM-DD")) != dayText()) {
      return;
    }
    const Json stored = onThisDay(data);
    bool shown = false;
    for (ListItem* item : QList<ListItem*>(items())) {
      auto* mealItem = static_cast<MealListItem*>(item);
      // Matches on the list id, so a meal for a list without an item here falls through with shown
      // still false and the day data is left alone.
      if (mealItem->listId() == meal.listId) {
        mealItem->add(stored);
        shown = true;
      }
    }
    if (shown) {
      storeMeal(meal.listId, stored);
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("A meal command failed in the list of %1: %2").arg(dayText(), QString::fromUtf8(e.what())));
  }
}

Json MealsDayListWidget::onThisDay(const Json& meal) const {
  // Stored as a load reads it, so the next redraw finds it on this day with the same identity.
  Json stored = meal;
  stored["date"] = dayText().toStdString();
  return stored;
}

void MealsDayListWidget::storeMeal(qint64 listId, const Json& meal) {
  for (std::size_t i : mealLists_) {
    Json& entry = allData()[i];
    // The "list" object is certain to be there, because only entries that passed isMealList have a
    // place in mealLists_. The "meals" array has no such promise: at() throws without it, and
    // addMeal catches that.
    if (entry.at("list").value("id", Json()) != Json(listId)) {
      continue;
    }
    Json& meals = entry.at("meals");
    // Replacing by id keeps a repeated "add" from leaving two copies in the day data.
    const auto same = std::find_if(meals.begin(), meals.end(), [&meal](const Json& element) {
      return element.is_object() && element.value("id", Json()) == meal.value("id", Json());
    });
    if (same != meals.end()) {
      *same = meal;
    } else {
      meals.push_back(meal);
    }
  }
}

QList<MealListItem*> MealsDayListWidget::itemsShowing(const Json& id) const {
  QList<MealListItem*> showing;
  for (ListItem* item : items()) {
    auto* mealItem = static_cast<MealListItem*>(item);
    for (qint64 category : {DataMeal::kBreakfast, DataMeal::kLunch, DataMeal::kDinner}) {
      // Compared as JSON values, so the number 5 matches a slot with id 5 but the text "5" does
      // not. The break lists an item once even if two of its lines carry the meal.
      if (Json(mealItem->slot(category).id) == id) {
        showing.append(mealItem);
        break;
      }
    }
  }
  return showing;
}

void MealsDayListWidget::updateMeal(const Json& data) {
  if (mealLists_.empty()) {
    return;
  }
  // A failure ends the update quietly; the next day's list still takes it.
  try {
    const Json id = data.value("id", Json());
    const DataMeal meal(data);
    const bool ofThisDay = DTime::getDateString(meal.date, QStringLiteral("YYYY-MM-DD")) == dayText();
    // A meal that now belongs to another day is stored as it came. Its date no longer equals this
    // day's text, so readItems leaves it out of this day.
    const Json stored = ofThisDay ? onThisDay(data) : data;
    for (std::size_t i : mealLists_) {
      for (Json& element : allData()[i].at("meals")) {
        if (element.is_object() && element.value("id", Json()) == id) {
          element = stored;
        }
      }
    }
    // Collected before the items change, since dropMeal clears the very slot ids this search looks
    // at.
    const QList<MealListItem*> showing = itemsShowing(id);
    for (MealListItem* item : showing) {
      if (ofThisDay) {
        item->update(stored);
      } else {
        // Moved to another day: that day's list shows it now.
        item->dropMeal(meal.id);
      }
    }
    // No line here shows the meal although it belongs to this day, for example after a move from
    // another day. addMeal then finds the item by list id.
    if (ofThisDay && showing.isEmpty()) {
      addMeal(data);
    }
  } catch (const std::exception&) {
  }
}

void MealsDayListWidget::deleteMeal(const Json& data) {
  if (mealLists_.empty()) {
    return;
  }
  try {
    const Json id = data.value("id", Json());
    for (std::size_t i : mealLists_) {
      Json& meals = allData()[i].at("meals");
      // remove_if moves the kept meals to the front and erase cuts off the rest, so every copy
      // with the id goes in one pass.
      meals.erase(
          std::remove_if(meals.begin(), meals.end(),
                         [&id](const Json& meal) { return meal.is_object() && meal.value("id", Json()) == id; }),
          meals.end());
    }
    for (MealListItem* item : itemsShowing(id)) {
      // The full meal is read only when an item shows it, because remove needs its category. A
      // command that no item here shows can do with just the id.
      item->remove(DataMeal(data));
    }
  } catch (const std::exception&) {
  }
}

void MealsDayListWidget::processUserCommand(const Json& data) {
  const Json& action = data["action"];
  const bool rename = action == "name_changed";
  if (!rename && action != "profile_picture_updated") {
    return;
  }
  const Json userId = data.value("userId", Json());
  for (ListItem* item : QList<ListItem*>(items())) {
    auto* mealItem = static_cast<MealListItem*>(item);
    for (const Json* entry : mealLists()) {
      const Json& list = entry->at("list");
      // Both must hold: the user owns the list, and the item shows that list. Someone who owns two
      // lists gets both items changed.
      if (list.value("user_id", Json()) != userId || list.value("id", Json()) != Json(mealItem->listId())) {
        continue;
      }
      // Only a command about the owner of a shown list is read further.
      const qint64 user = json::requireInteger(userId, "userId");
      if (rename) {
        mealItem->userNameChanged(user, json::requireText(data.value("name", Json()), "name"));
      } else {
        mealItem->userPictureChanged(user, json::requireText(data.value("picture", Json()), "picture"));
      }
    }
  }
}

}  // namespace nestbay
