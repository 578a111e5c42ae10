#pragma once

#include "packages/common/day_list/day_list_content.h"
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// The meal plan of today, tomorrow and the day after: per day one item for each meal list the
// widget names, with its breakfast, lunch and dinner.
class ContentMeals : public nestbay::DayListContent {
  Q_OBJECT
  QML_NAMED_ELEMENT(ContentMealsModel)
  QML_UNCREATABLE("made by the app")

 public:
  // Its day data is an array of meal lists, empty until the first answer.
  explicit ContentMeals(RecordHolder* holder, QObject* parent = nullptr)
      : DayListContent(holder, parent, Json::array()) {}

  QUrl viewSource() const override { return viewUrl(QStringLiteral("packages/meals/ContentMeals.qml")); }

  // "get_meals_for_board" for the three days from the current date-time, with the widget's
  // "lists". A widget whose data is not a JSON object cannot ask: that is logged and the content
  // shows its days empty.
  void getMealsFromServer();

 protected:
  void fetch() override { getMealsFromServer(); }
  DayListWidget* createDayList(DayListWidget::Setup setup) override;
  // The answer is an array of meal lists.
  Json decodeAnswer(const QString& text) const override;
  // The widget's "lists" must be an array for an answer to be shown.
  void checkRecordForAnswer(const DataWidget& record) const override;
  // The record it already holds changes nothing; one with the same data only redraws; other data
  // fades out and fetches again.
  void takeRecord(const DataWidget& record) override;
};

}  // namespace nestbay
