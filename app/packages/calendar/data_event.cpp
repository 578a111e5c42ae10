/*
 * Reads an event from the service's JSON into typed fields. The constructor first gives the record
 * defaults, then loadData walks the object and applies each known key, using parseDateTime for
 * times and isSet for flags. Numbers and texts of the wrong type raise an error, while a flag of
 * an unexpected type merely reads as clear.
 */
#include "packages/calendar/data_event.h"

#include "common/error.h"
#include "common/time_source.h"

#include <QRegularExpression>

#include <string_view>

namespace nestbay {

// Members are initialised in their declared order, start before stop, so the clock is read once
// and both begin equal.
DataEvent::DataEvent() : start(now()), stop(start) {}

DataEvent::DataEvent(const Json& object) : DataEvent() { loadData(object); }

std::optional<QDateTime> DataEvent::parseDateTime(const QString& text) {
  // Seconds, fraction and zone can only follow an hour and minute, so a zone on a bare date does
  // not match.
  static const QRegularExpression iso(QStringLiteral(
      R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?(Z|[+-]\d{2}(?::?\d{2})?)?)?$)"));
  const QRegularExpressionMatch m = iso.match(text);
  if (!m.hasMatch()) {
    return std::nullopt;
  }
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  QTime time(0, 0);
  if (m.hasCaptured(4)) {
    // The fraction is cut or padded to three digits: "5" becomes 500 ms and "123456" becomes 123
    // ms.
    const int ms = m.hasCaptured(7) ? m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt() : 0;
    time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.hasCaptured(6) ? m.captured(6).toInt() : 0, ms);
  }
  // The pattern counts digits only, so a month 13 or an hour 25 is turned away here.
  if (!date.isValid() || !time.isValid()) {
    return std::nullopt;
  }
  const QString zone = m.captured(8);
  if (zone.isEmpty()) {
    return QDateTime(date, time);
  }
  if (zone == QStringLiteral("Z")) {
    return QDateTime(date, time, Qt::UTC);
  }
  const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
  // Without the colon "+05:30" and "+0530" read alike: 5 hours and 30 minutes, an offset of 19800
  // s; "-03" has no minutes and gives -10800 s.
  const QString digits = zone.mid(1).remove(QLatin1Char(':'));
  const int hours = digits.left(2).toInt();
  const int minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
  if (hours > 23 || minutes > 59) {
    return std::nullopt;
  }
  return QDateTime(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60));
}

bool DataEvent::isSet(const Json& value) {
  if (value.is_boolean()) {
    return value.get<bool>();
  }
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    return text == "1" || text == "true";
  }
  return value.is_number() && value.get<double>() == 1.0;
}

void DataEvent::loadData(const Json& object) {
  if (!object.is_object()) {
    fail(QStringLiteral("An event must be a JSON object, not %1").arg(QString::fromLatin1(object.type_name())));
  }
  for (const auto& [key, value] : object.items()) {
    const std::string_view k = key;
    if (k == "id") {
      id = json::requireInteger(value, k);
    } else if (k == "list_id") {
      listId = json::requireInteger(value, k);
    } else if (k == "user_id") {
      userId = json::requireInteger(value, k);
    } else if (k == "year") {
      year = json::requireInteger(value, k);
    } else if (k == "category" || k == "reminder" || k == "multi_day_id" || k == "recur_id" ||
               k == "last_updated_user_id" || k == "month" || k == "day") {
      // The value is dropped, but a wrong type still ends the loading.
      json::requireInteger(value, k);
    } else if (k == "title") {
      title = json::requireText(value, k);
    } else if (k == "description") {
      description = json::requireText(value, k);
    } else if (k == "location") {
      location = json::requireText(value, k);
    } else if (k == "utc_start" || k == "utc_stop" || k == "multi_day_text" || k == "multi_day_start" ||
               k == "multi_day_stop" || k == "last_updated" || k == "created_on") {
      json::requireText(value, k);
    } else if (k == "start" || k == "stop") {
      // A text that is no date keeps the time the record was made.
      if (const auto parsed = parseDateTime(json::requireText(value, k))) {
        (k == "start" ? start : stop) = *parsed;
      }
    } else if (k == "birthday") {
      const QString text = json::requireText(value, k);
      // The date is checked and not kept; EventListItem works out the age from year.
      if (!parseDateTime(text)) {
        fail(QStringLiteral("\"birthday\" must be a date, not \"%1\"").arg(text));
      }
    } else if (k == "is_birthday") {
      isBirthday = isSet(value);
    } else if (k == "is_holiday") {
      isHoliday = isSet(value);
    } else if (k == "is_multi_day") {
      isMultiDay = isSet(value);
    }
    // "is_private", "is_all_day", "is_deleted", "is_recur", "changed_from_series" and
    // "recur_data" may hold anything; nothing else is read.
  }
}

}  // namespace nestbay
