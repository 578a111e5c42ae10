/*
 * Builds date and time texts from the fields of a QDateTime, choosing the form by an exact match
 * on the key. Each public method turns away an invalid time first, then passes the date or time
 * part to small helpers that several forms share.
 */
#include "common/date_time.h"

#include <QLocale>

#include <utility>

namespace nestbay {
namespace {

// Built once at the first call and shared, so month, day and AM/PM names do not follow the system
// locale.
const QLocale& english() {
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Pads each part with zeros, so 5 March 2026 gives 2026-03-05.
QString isoDate(const QDate& d) {
  return QStringLiteral("%1-%2-%3")
      .arg(d.year(), 4, 10, QLatin1Char('0'))
      .arg(twoDigits(d.month()), twoDigits(d.day()));
}

// The day is left unpadded here: Mar 5, 2026.
QString monthDayYear(const QDate& d) {
  return QStringLiteral("%1 %2, %3")
      .arg(english().monthName(d.month(), QLocale::ShortFormat))
      .arg(d.day())
      .arg(d.year(), 4, 10, QLatin1Char('0'));
}

QString clock24(const QTime& t) {
  return QStringLiteral("%1:%2:%3").arg(twoDigits(t.hour()), twoDigits(t.minute()), twoDigits(t.second()));
}

// Hour 1 to 12 and the day half, for the 12-hour forms.
std::pair<int, QString> clock12(const QTime& t) {
  // Hours 0 and 12 both leave a remainder of 0 and must read as 12: 00:30 is 12 AM, 12:30 is 12
  // PM, and 21:00 is 9 PM.
  const int hour = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
  return {hour, t.hour() < 12 ? english().amText() : english().pmText()};
}

}  // namespace

QString DTime::getDateString(const QDateTime& time, const QString& key) {
  if (!time.isValid()) {
    return {};
  }
  const QDate d = time.date();
  if (key == QLatin1String("YYYY-MM-DD") || key == QLatin1String("YYYY-MM-DD ")) {
    return isoDate(d);
  }
  if (key == QLatin1String("mm-DD-YYYY")) {
    return monthDayYear(d);
  }
  // Differs from the key before it only in the case of one letter, so the comparison has to stay
  // case-sensitive.
  if (key == QLatin1String("mM-DD-YYYY")) {
    return english().dayName(d.dayOfWeek(), QLocale::LongFormat) + QStringLiteral(", ") + monthDayYear(d);
  }
  if (key == QLatin1String("M/d")) {
    return QStringLiteral("%1/%2").arg(d.month()).arg(d.day());
  }
  return {};
}

QString DTime::getTimeString(const QDateTime& time, const QString& key) {
  if (!time.isValid()) {
    return {};
  }
  const QTime t = time.time();
  if (key == QLatin1String("H:i:s")) {
    return clock24(t);
  }
  if (key == QLatin1String("h:m:s a")) {
    const auto [hour, half] = clock12(t);
    // The hour is turned into text so that one arg call can take all four parts; that overload
    // accepts only strings.
    return QStringLiteral("%1:%2:%3 %4").arg(QString::number(hour), twoDigits(t.minute()), twoDigits(t.second()), half);
  }
  if (key == QLatin1String("h:m a")) {
    const auto [hour, half] = clock12(t);
    return QStringLiteral("%1:%2 %3").arg(QString::number(hour), twoDigits(t.minute()), half);
  }
  return {};
}

QString DTime::getDbDateTimeString(const QDateTime& time) {
  if (!time.isValid()) {
    return {};
  }
  // Zero-padded from year down to second, so for four-digit years in one time zone these texts
  // sort in time order.
  return isoDate(time.date()) + QLatin1Char(' ') + clock24(time.time());
}

}  // namespace nestbay
