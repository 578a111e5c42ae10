// Date and time texts by their fixed keys.

#include "common/date_time.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace nestbay {
namespace {

// Pins the exact texts that DTime returns for a small set of literal keys. Tables of time, key and
// expected text run through getDateString and getTimeString, while getDbDateTimeString, which
// takes no key, is checked on its own. The fixture makes German the process-wide default locale
// during a test, so the English names and AM/PM marks expected cannot come from that default.
// Other cases cover UTC, a named zone, a fixed offset and an invalid value. Times built here are
// local unless a zone is passed.
QDateTime at(int y, int mo, int d, int h, int mi, int s, Qt::TimeSpec zone = Qt::LocalTime) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), zone);
}

// One row for either table; an empty expected text means the function under test does not know the
// key.
struct KeyCase {
  QDateTime time;
  const char* key;
  const char* expected;
};

class DTimeTest : public ::testing::Test {
 protected:
  // The machine's default is C; a helper that leaned on it would show here.
  DTimeTest() : saved_(QLocale()) { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
  // The default locale belongs to the whole process, so it is put back before the next test runs.
  ~DTimeTest() override { QLocale::setDefault(saved_); }

 private:
  // Filled in the initialiser list, before the constructor body changes the default; read any
  // later, it would hold German.
  QLocale saved_;
};

// Keys act as names, not patterns: "mm-DD-YYYY" gives "Dec 15, 2026" and "mM-DD-YYYY" adds the
// weekday. One space after YYYY-MM-DD is accepted, but two spaces or a leading one are not, so
// trimming the key would break rows here.
TEST_F(DTimeTest, DateStringsByKey) {
  const QDateTime dec15 = at(2026, 12, 15, 9, 5, 3);  // a Tuesday
  // One-digit month and day show where padding applies: 2026-01-05 keeps its zeros, 1/5 and Jan 5
  // have none.
  const QDateTime jan5 = at(2026, 1, 5, 23, 59, 59);   // a Monday
  const KeyCase cases[] = {
      {dec15, "YYYY-MM-DD", "2026-12-15"},
      {dec15, "YYYY-MM-DD ", "2026-12-15"},
      {dec15, "mm-DD-YYYY", "Dec 15, 2026"},
      {dec15, "mM-DD-YYYY", "Tuesday, Dec 15, 2026"},
      {dec15, "M/d", "12/15"},
      {jan5, "YYYY-MM-DD", "2026-01-05"},
      {jan5, "mm-DD-YYYY", "Jan 5, 2026"},
      {jan5, "mM-DD-YYYY", "Monday, Jan 5, 2026"},
      {jan5, "M/d", "1/5"},
      {at(2027, 3, 7, 0, 0, 0), "mM-DD-YYYY", "Sunday, Mar 7, 2027"},
      {at(2028, 2, 29, 12, 0, 0), "mM-DD-YYYY", "Tuesday, Feb 29, 2028"},
      {at(2026, 9, 5, 12, 0, 0), "mm-DD-YYYY", "Sep 5, 2026"},
      {at(987, 6, 1, 12, 0, 0), "YYYY-MM-DD", "0987-06-01"},
      // Keys are compared exactly.
      {dec15, "yyyy-MM-dd", ""},
      {dec15, " YYYY-MM-DD", ""},
      {dec15, "YYYY-MM-DD  ", ""},
      {dec15, "mm-dd-yyyy", ""},
      {dec15, "m/d", ""},
      {dec15, "H:i:s", ""},
      {dec15, "", ""},
  };
  for (const KeyCase& c : cases) {
    // Rows carry no name, so a failure prints the time and the key, quoted to make stray spaces
    // visible.
    EXPECT_EQ(DTime::getDateString(c.time, QString::fromUtf8(c.key)), c.expected)
        << c.time.toString(Qt::ISODate).toStdString() << " \"" << c.key << '"';
  }
}

// On the 12-hour clock, hours 0 and 12 both show as 12: 0:30 is "12:30 AM" and 13:00 is "1:00 PM".
// Minutes and seconds keep two digits although the key has single letters.
TEST_F(DTimeTest, TimeStringsByKey) {
  const QDateTime morning = at(2026, 12, 15, 9, 5, 3);
  const QDateTime evening = at(2026, 12, 15, 21, 5, 3);
  const KeyCase cases[] = {
      {morning, "H:i:s", "09:05:03"},
      {evening, "H:i:s", "21:05:03"},
      {morning, "h:m:s a", "9:05:03 AM"},
      {evening, "h:m:s a", "9:05:03 PM"},
      {morning, "h:m a", "9:05 AM"},
      {evening, "h:m a", "9:05 PM"},
      {at(2026, 1, 1, 0, 30, 0), "h:m a", "12:30 AM"},
      {at(2026, 1, 1, 0, 0, 0), "h:m:s a", "12:00:00 AM"},
      {at(2026, 1, 1, 0, 0, 0), "H:i:s", "00:00:00"},
      {at(2026, 1, 1, 12, 0, 0), "h:m:s a", "12:00:00 PM"},
      {at(2026, 1, 1, 11, 59, 59), "h:m:s a", "11:59:59 AM"},
      {at(2026, 1, 1, 12, 59, 0), "h:m a", "12:59 PM"},
      {at(2026, 1, 1, 13, 0, 0), "h:m a", "1:00 PM"},
      {at(2026, 1, 1, 23, 59, 59), "h:m:s a", "11:59:59 PM"},
      {morning, "h:m:s A", ""},
      {morning, "HH:mm:ss", ""},
      {morning, "h:m  a", ""},
      {morning, "YYYY-MM-DD", ""},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(DTime::getTimeString(c.time, QString::fromUtf8(c.key)), c.expected)
        << c.time.toString(Qt::ISODate).toStdString() << " \"" << c.key << '"';
  }
}

TEST_F(DTimeTest, WireDateTimeJoinsDateAndTime) {
  EXPECT_EQ(DTime::getDbDateTimeString(at(2026, 12, 15, 9, 5, 3)), "2026-12-15 09:05:03");
  EXPECT_EQ(DTime::getDbDateTimeString(at(2026, 1, 5, 21, 0, 0)), "2026-01-05 21:00:00");
}

TEST_F(DTimeTest, TheValuesOwnFieldsAreUsedWithoutZoneConversion) {
  // 23:30 UTC on 31 December is already the next year east of Greenwich; the UTC fields count.
  const QDateTime utc = at(2026, 12, 31, 23, 30, 0, Qt::UTC);
  EXPECT_EQ(DTime::getDbDateTimeString(utc), "2026-12-31 23:30:00");
  EXPECT_EQ(DTime::getDateString(utc, QStringLiteral("mM-DD-YYYY")), "Thursday, Dec 31, 2026");
  // 08:30 in Tokyo is 23:30 UTC on 31 December, so a conversion to UTC would change both the date
  // and the hour.
  const QDateTime tokyo(QDate(2027, 1, 1), QTime(8, 30, 0), QTimeZone("Asia/Tokyo"));
  EXPECT_EQ(DTime::getDbDateTimeString(tokyo), "2027-01-01 08:30:00");
  EXPECT_EQ(DTime::getTimeString(tokyo, QStringLiteral("h:m a")), "8:30 AM");
  const QDateTime offset(QDate(2026, 6, 1), QTime(18, 0, 0), Qt::OffsetFromUTC, -7 * 3600);
  EXPECT_EQ(DTime::getTimeString(offset, QStringLiteral("h:m:s a")), "6:00:00 PM");
}

TEST_F(DTimeTest, AnInvalidValueGivesEmptyTexts) {
  // A default-constructed QDateTime is invalid. The keyed functions answer it as they do an
  // unknown key, so a caller cannot tell the two apart by the text.
  const QDateTime invalid;
  EXPECT_EQ(DTime::getDateString(invalid, QStringLiteral("mM-DD-YYYY")), "");
  EXPECT_EQ(DTime::getTimeString(invalid, QStringLiteral("H:i:s")), "");
  EXPECT_EQ(DTime::getDbDateTimeString(invalid), "");
}

}  // namespace
}  // namespace nestbay
