#pragma once

#include "common/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace nestbay {

// One meal of a meal list as the service sends it: breakfast, lunch or dinner of one day.
struct DataMeal {
  qint64 id = 0;
  QDateTime date;  // the time the record was made, until a readable "date" arrives
  qint64 category = 0;  // 1 breakfast, 2 lunch, 3 dinner; anything else is on no line
  qint64 listId = 0;
  QString name;
  QString lastUpdated;  // sent as "lastUpdated"
  qint64 lastUpdatedUserId = 0;

  static constexpr qint64 kBreakfast = 1;
  static constexpr qint64 kLunch = 2;
  static constexpr qint64 kDinner = 3;

  DataMeal();
  explicit DataMeal(const Json& object);

  // Visits the object's keys in their order; the first value of the wrong type (null included)
  // raises an error, the keys before it staying applied. A "date" that is no ISO 8601 date or
  // date-time is passed over, not an error. Keys outside the record are ignored.
  void loadData(const Json& object);

  // The meal in the service's record form ("last_updated" here, and the date written
  // "YYYY-MM-DD HH:MM:SS"); it tells one meal's line from another's.
  Json getMap() const;

  // An ISO 8601 date or date-time with "T" or a blank between them: local time unless it carries a
  // zone ("Z", "+02:00"), which gives the time in UTC.
  static std::optional<QDateTime> parseDate(const QString& text);
};

}  // namespace nestbay
