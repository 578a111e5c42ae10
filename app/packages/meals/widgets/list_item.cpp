/*
 * Holds one list's meals for a day and turns them into three lines of text. The JSON copies in
 * meals_ are the source, slots_ holds the meal chosen for each category, and lines_ holds the text
 * objects the view reads. Commands edit the first two and then ask for a redraw; drawRecord reads
 * the copies back into the slots and the slots into the lines. As drawRecord never empties a slot,
 * whatever takes a meal away must clear its slot as well.
 */
#include "packages/meals/widgets/list_item.h"

#include "common/json.h"
#include "packages/common/text.h"

#include <algorithm>

namespace nestbay {

namespace {

struct Category {
  const char* prefix;
  const char* identitySuffix;
};

// The order must match slots_ and lines_, which use the same index: 0 breakfast, 1 lunch, 2
// dinner.
constexpr Category kCategories[] = {
    {"BR-", "meal list breakfast home item"},
    {"LU-", "meal list lunch home item"},
    {"DI-", "meal list dinner home item"},
};

}  // namespace

MealListItem::MealListItem(qint64 listId, Json meals, QString pictureFile, QString name, QColor backgroundColor,
                           QColor textColor, QObject* parent)
    : ListItem(QString(), nullptr, backgroundColor, textColor, parent),
      listId_(listId),
      meals_(std::move(meals)),
      pictureFile_(std::move(pictureFile)),
      name_(std::move(name)) {}

// Category 3 gives slots_[2]; 0 or 4 gives null, and callers then touch no line.
DataMeal* MealListItem::slotFor(qint64 category) {
  if (category < DataMeal::kBreakfast || category > DataMeal::kDinner) {
    return nullptr;
  }
  return &slots_[static_cast<std::size_t>(category - 1)];
}

QString MealListItem::shownName() const { return NestbayText::truncateText(name_, kShownNameLength, false); }

// Works off screen too, unlike update and remove. Being last in meals_, the new meal wins its
// category in drawRecord.
void MealListItem::add(const Json& meal) {
  meals_.push_back(meal);
  redraw();
}

void MealListItem::update(const Json& meal) {
  if (!isOnScreen()) {
    return;
  }
  const Json id = meal.value("id", Json());
  const Json date = meal.value("date", Json());
  for (Json& element : meals_) {
    // The date must match as text, so the caller passes a meal dated the way the loads date it.
    if (element.is_object() && element.value("id", Json()) == id && element.value("date", Json()) == date) {
      element = meal;
    }
  }
  DataMeal read(meal);
  if (DataMeal* slot = slotFor(read.category)) {
    *slot = std::move(read);
  }
  redraw();
}

void MealListItem::remove(const DataMeal& meal) {
  if (!isOnScreen()) {
    return;
  }
  const Json id(meal.id);
  meals_.erase(
      std::remove_if(meals_.begin(), meals_.end(),
                     [&id](const Json& element) { return element.is_object() && element.value("id", Json()) == id; }),
      meals_.end());
  // Emptied by category, not by id. If another meal of that category is still in meals_,
  // drawRecord puts it in the slot again.
  if (DataMeal* slot = slotFor(meal.category)) {
    *slot = DataMeal();
  }
  redraw();
}

void MealListItem::dropMeal(qint64 id) {
  const Json key(id);
  meals_.erase(
      std::remove_if(meals_.begin(), meals_.end(),
                     [&key](const Json& element) { return element.is_object() && element.value("id", Json()) == key; }),
      meals_.end());
  // Searched by id, because a moved meal may also have changed its category.
  for (DataMeal& slot : slots_) {
    if (slot.id == id) {
      slot = DataMeal();
    }
  }
  redraw();
}

void MealListItem::userNameChanged(qint64, const QString& name) {
  if (name_ != name) {
    name_ = name;
    Q_EMIT nameChanged();
  }
  redraw();
}

void MealListItem::userPictureChanged(qint64, const QString& picture) {
  pictureFile_ = picture;
  redraw();
}

void MealListItem::takeOver(const ListItem& newer) {
  ListItem::takeOver(newer);
  const auto& fresh = static_cast<const MealListItem&>(newer);
  listId_ = fresh.listId_;
  meals_ = fresh.meals_;
  // Taking the slots too keeps the old day's meal from lingering in a category the new load has no
  // meal for. The lines stay, since their text objects belong to this item; drawRecord replaces
  // those whose identity differs.
  slots_ = fresh.slots_;
}

void MealListItem::drawOwner() { showPicture(pictureFile_); }

void MealListItem::drawRecord() {
  // A later meal of a category wins; a category without a meal keeps what its line held.
  for (const Json& element : meals_) {
    DataMeal meal(element);
    if (DataMeal* slot = slotFor(meal.category)) {
      *slot = std::move(meal);
    }
  }
  bool replaced = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    const QString identity = json::dump(slots_[i].getMap()) + QString::fromLatin1(kCategories[i].identitySuffix);
    if (!line.text || line.identity != identity) {
      if (line.text) {
        // Deleted later rather than now, because the view may hold the old object until
        // linesChanged tells it to read again.
        line.text->deleteLater();
      }
      line.text = new TextUpdater(this);
      line.identity = identity;
      replaced = true;
    }
    // The prefix takes 3 of the 15 characters, which leaves 12 for the rest.
    line.text->setText(
        NestbayText::truncateText(QString::fromLatin1(kCategories[i].prefix) + slots_[i].name, kLineLength, true));
  }
  if (replaced) {
    Q_EMIT linesChanged();
  }
}

}  // namespace nestbay
