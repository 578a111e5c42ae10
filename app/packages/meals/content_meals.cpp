/*
 * Asks the service for the meals of the widget's lists and checks what comes back, on top of the
 * day-list handling in DayListContent. fetch() leads to getMealsFromServer(), decodeAnswer()
 * accepts nothing but an array, and takeRecord() decides whether a new record goes on to the base
 * class.
 */
#include "packages/meals/content_meals.h"

#include "common/error.h"
#include "common/log.h"
#include "packages/meals/widgets/day_list.h"

namespace nestbay {

void ContentMeals::getMealsFromServer() {
  Json settings;
  try {
    settings = json::parseObject(holder()->record()->data);
  } catch (const std::exception& e) {
    logError(e);
    // No request follows, so no answer would bring the content back into view.
    fadeIn();
    return;
  }
  Json data = Json::object();
  data["action"] = "get_meals_for_board";
  data["object"] = "meal";
  addDate(data);
  // A missing "lists" goes out as null here; checkRecordForAnswer() is what insists on an array.
  data["lists"] = settings.value("lists", Json());  // the value itself, not its text
  request(QStringLiteral("meal"), data);
}

DayListWidget* ContentMeals::createDayList(DayListWidget::Setup setup) {
  return new MealsDayListWidget(std::move(setup), this);
}

Json ContentMeals::decodeAnswer(const QString& text) const {
  Json answer = json::parse(text);
  if (!answer.is_array()) {
    fail(QStringLiteral("Expected a JSON array, got %1").arg(QString::fromLatin1(answer.type_name())));
  }
  return answer;
}

void ContentMeals::checkRecordForAnswer(const DataWidget& record) const {
  const Json settings = json::parseObject(record.data);
  const auto lists = settings.find("lists");
  if (lists == settings.end() || !lists->is_array()) {
    fail(QStringLiteral("The meals widget's \"lists\" must be an array"));
  }
}

void ContentMeals::takeRecord(const DataWidget& record) {
  if (&record == holder()->record().get()) {
    return;
  }
  if (record.data == holder()->record()->data) {
    holder()->setRecord(std::make_shared<DataWidget>(record));
    return;
  }
  DayListContent::takeRecord(record);
}

}  // namespace nestbay
