#pragma once

#include "packages/common/day_list/day_list_widget.h"
#include "packages/meals/data_meal.h"
#include "packages/meals/widgets/list_item.h"

#include <vector>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// One day of meals: one item per meal list of the widget (lists of type 2), in the answer's order,
// each with that list's meals of the day. The day data is the answer's array of lists with their
// meals; "add", "update" and "delete" change the meals in it, so a reload keeps what a command
// brought and does not bring back what one took away. A meal moved to another day by "update"
// leaves this day's item and joins that day's. Items have no identity: a reloaded item takes the place of the one in
// the same position. The items follow their list's owner for name and picture.
class MealsDayListWidget : public nestbay::DayListWidget {
  Q_OBJECT
  QML_NAMED_ELEMENT(MealsDayListModel)
  QML_UNCREATABLE("made by the app")

 public:
  using DayListWidget::DayListWidget;

  static inline const QString kLengthLine = QStringLiteral("^^^^^^^^^^^^^^^^^^^^^^^allData length: ");
  static inline const QString kAddingLine = QStringLiteral("^^^^^^^^^^^^ADDING WIDGET^^^^^^^^^^^^^^^^^^^^^^^");

  // The entries of the day data that are meal lists, in their order (taken at start).
  std::vector<const Json*> mealLists() const;

 protected:
  void onStart() override;
  int startDelayMs() const override { return 0; }
  bool canLoad() const override { return true; }
  void readItems(const std::function<void(std::unique_ptr<ListItem>)>& add) override;
  ListItem* counterpart(const ListItem& fresh, qsizetype position, const QList<ListItem*>& unclaimed) const override;
  void processUserCommand(const Json& data) override;

  const char* kindObject() const override { return "meal"; }
  void processKindCommand(const Json& data) override;

 private:
  static bool isMealList(const Json& entry);
  Json& allData() { return *sharedDayData(); }
  void addMeal(const Json& data);
  // A copy of a command's meal dated as this day's loads date it ("YYYY-MM-DD").
  Json onThisDay(const Json& meal) const;
  // Puts the meal into that list's meals in the day data, in the place of one with its id.
  void storeMeal(qint64 listId, const Json& meal);
  void updateMeal(const Json& data);
  void deleteMeal(const Json& data);
  // The items whose breakfast, lunch or dinner is the meal with this id.
  QList<MealListItem*> itemsShowing(const Json& id) const;

  // Places in the day data's array; the array is replaced whole with every answer, and these
  // places are taken anew from it.
  std::vector<std::size_t> mealLists_;
};

}  // namespace nestbay
