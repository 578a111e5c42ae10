#pragma once

#include <QDateTime>
#include <QString>

namespace nestbay {

// The date and time texts the board shows and sends to the service. The keys are our own names,
// not formatter patterns, and are compared exactly; an unknown key gives the empty text. Names are
// English (United States) whatever the machine's locale, and the value's own calendar fields are
// used as they are (a UTC value is written in UTC). An invalid value gives the empty text.
class DTime {
 public:
  // "YYYY-MM-DD" (also with a trailing blank) 2026-12-15, "mm-DD-YYYY" Dec 15, 2026,
  // "mM-DD-YYYY" Tuesday, Dec 15, 2026, "M/d" 12/15.
  static QString getDateString(const QDateTime& time, const QString& key);
  // "H:i:s" 21:05:03, "h:m:s a" 9:05:03 PM, "h:m a" 9:05 PM.
  static QString getTimeString(const QDateTime& time, const QString& key);
  // "YYYY-MM-DD H:i:s", the form date-times take on the wire.
  static QString getDbDateTimeString(const QDateTime& time);
};

}  // namespace nestbay
