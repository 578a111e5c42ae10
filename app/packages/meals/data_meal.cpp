/*
 * Turns a meal's JSON into typed fields and back into a record. loadData() hands the date text to
 * parseDate(), which matches its shape with a regular expression, validates the numbers through
 * QDate and QTime, and converts a time with a zone to local time. A date that fails one of these
 * steps leaves the earlier one in place.
 */
#include "packages/meals/data_meal.h"

#include "common/date_time.h"
#include "common/error.h"
#include "common/time_source.h"

#include <QRegularExpression>

#include <string_view>

namespace nestbay {

DataMeal::DataMeal() : date(now()) {}

DataMeal::DataMeal(const Json& object) : DataMeal() { loadData(object); }

void DataMeal::loadData(const Json& object) {
  if (!object.is_object()) {
    fail(QStringLiteral("A meal must be a JSON object, not %1").arg(QString::fromLatin1(object.type_name())));
  }
  for (const auto& [key, value] : object.items()) {
    const std::string_view k = key;
    if (k == "id") {
      id = json::requireInteger(value, k);
    } else if (k == "category") {
      category = json::requireInteger(value, k);
    } else if (k == "list_id") {
      listId = json::requireInteger(value, k);
    } else if (k == "last_updated_user_id") {
      lastUpdatedUserId = json::requireInteger(value, k);
    } else if (k == "name") {
      name = json::requireText(value, k);
    } else if (k == "lastUpdated") {
      lastUpdated = json::requireText(value, k);
    } else if (k == "date" && value.is_string()) {
      // The string test is part of the branch condition, so a null or numeric "date" is passed
      // over where the other known keys would raise an error.
      if (const auto parsed = parseDate(json::toQString(value))) {
        date = *parsed;
      }
    }
  }
}

Json DataMeal::getMap() const {
  Json map = Json::object();
  map["id"] = id;
  map["date"] = DTime::getDbDateTimeString(date).toStdString();
  map["category"] = category;
  map["list_id"] = listId;
  map["name"] = name.toStdString();
  map["last_updated"] = lastUpdated.toStdString();
  map["last_updated_user_id"] = lastUpdatedUserId;
  return map;
}

std::optional<QDateTime> DataMeal::parseDate(const QString& text) {
  static const QRegularExpression iso(
      QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"
                     "(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,9}))?)?(Z|[+-]\\d{2}(?::?\\d{2})?)?)?$"));
  const QRegularExpressionMatch m = iso.match(text);
  if (!m.hasMatch()) {
    return std::nullopt;
  }
  const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  QTime time(0, 0);
  if (m.hasCaptured(4)) {
    // Padding and then cutting gives milliseconds: "5" becomes "5000" and then 500, and "123456"
    // becomes 123.
    const QString fraction = (m.captured(7) + QStringLiteral("000")).left(3);
    time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), fraction.toInt());
  }
  // The pattern checks digits, not ranges, so "2024-02-30" or an hour of 25 gets this far and is
  // refused here.
  if (!day.isValid() || !time.isValid()) {
    return std::nullopt;
  }
  const QString zone = m.captured(8);
  if (zone.isEmpty()) {
    return QDateTime(day, time);
  }
  // Seconds ahead of UTC, subtracted at the end: "2024-05-01T23:30-02:00" has -7200 and becomes
  // 01:30 UTC on 2 May.
  int offset = 0;
  if (zone != QStringLiteral("Z")) {
    const QString digits = QString(zone).remove(QLatin1Char(':'));
    // "+05:30" without its colon gives 5 * 3600 + 30 * 60 = 19800; "+02" has no minute digits,
    // which read as 0, and gives 7200.
    offset = digits.mid(1, 2).toInt() * 3600 + digits.mid(3, 2).toInt() * 60;
    if (zone.startsWith(QLatin1Char('-'))) {
      offset = -offset;
    }
  }
  // In local time, as the calendar reads its dates: the day a meal falls on is the display's.
  return QDateTime(day, time, Qt::UTC).addSecs(-offset).toLocalTime();
}

}  // namespace nestbay
