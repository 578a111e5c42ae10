#pragma once

#include "common/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace nestbay {

// One calendar event as the service sends it: an ordinary event, one that runs over several days,
// a holiday or a birthday. The service's other members (UTC copies, series data, reminders, flags
// for private and all-day events) are checked for their type and not kept.
struct DataEvent {
  qint64 id = 0;
  QDateTime start;  // the time the record is made until a readable "start" arrives
  QDateTime stop;
  QString title;
  QString description;
  bool isBirthday = false;
  bool isHoliday = false;
  QString location;
  bool isMultiDay = false;
  qint64 listId = 0;
  qint64 userId = 0;
  qint64 year = 0;  // a birthday's year of birth

  DataEvent();
  explicit DataEvent(const Json& object);

  // Visits the object's keys in their order; the first value of the wrong type (null included)
  // raises an error, the keys before it staying applied. Keys outside the record are ignored.
  void loadData(const Json& object);

  // An ISO 8601 date or date-time, date and time apart by "T" or a blank, local unless it names a
  // zone ("Z" or an offset); a date alone is its local midnight. Nothing for any other text.
  static std::optional<QDateTime> parseDateTime(const QString& text);
  // The service's flags here: set for 1, "1", true and "true", clear for anything else.
  static bool isSet(const Json& value);
};

}  // namespace nestbay
