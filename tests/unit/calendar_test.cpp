// The calendar content on virtual time with the fake channel: reading events, the day rule, the
// three day lists with their groups and item forms, the cakes, and the pushed event commands.

#include "content_fixture.h"
#include "local_zone.h"
#include "common/server/web_socket.h"
#include "packages/calendar/content_calendar.h"
#include "packages/calendar/data_event.h"
#include "packages/calendar/widgets/day_list.h"
#include "packages/calendar/widgets/list_item.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace nestbay {
namespace {

using testing::AppTest;
using testing::fixture;
using testing::LocalZone;
using Form = EventListItem::Form;

// tests/fixtures/calendar/three-days.json: events around Tuesday 15 December 2026. List 4 is
// Alexander's (user 7), list 5 Sam's (user 8), list 9 belongs to user 11, who has no user entry.
Json calendarDays() { return fixture(QStringLiteral("calendar/three-days.json")); }


// Each text is read through both "start" and "stop", so one table covers the two keys. An
// unreadable text raises no error here: the event keeps the time it was made.
TEST(DataEventTest, DatesAreReadAsLocalTimeUnlessZonedAndAnUnreadableOneKeepsTheCreationTime) {
  testing::VirtualTime time;
  const QDateTime made(QDate(2026, 12, 15), QTime(8, 0));
  // The clock has to stand still at a known time before an event is made. The unreadable texts are
  // expected to yield exactly this moment, which a running clock would miss.
  time.setNow(made);
  struct Case {
    const char* text;
    QDateTime expected;
  };
  const QDate day(2026, 12, 15);
  // Zoned texts are given here by their UTC instant: 09:30 at +02:00 is 07:30 UTC, and 09:30 at
  // -0530 is 15:00 UTC. The unreadable rows cover a wrong layout, a day and an hour that do not
  // exist, a wrong separator and an empty text.
  const Case cases[] = {
      {"2026-12-15 09:30:00", QDateTime(day, QTime(9, 30))},
      {"2026-12-15T09:30:00", QDateTime(day, QTime(9, 30))},
      {"2026-12-15T09:30", QDateTime(day, QTime(9, 30))},
      {"2026-12-15 09:30:00.250", QDateTime(day, QTime(9, 30, 0, 250))},
      {"2026-12-15", QDateTime(day, QTime(0, 0))},
      {"2026-12-15T09:30:00Z", QDateTime(day, QTime(9, 30), Qt::UTC)},
      {"2026-12-15T09:30:00+02:00", QDateTime(day, QTime(7, 30), Qt::UTC)},
      {"2026-12-15 09:30:00-0530", QDateTime(day, QTime(15, 0), Qt::UTC)},
      {"15/12/2026 09:30", made},
      {"2026-02-30 09:30:00", made},
      {"2026-12-15 25:00:00", made},
      {"2026-12-15X09:30:00", made},
      {"", made},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const DataEvent event(Json{{"start", c.text}, {"stop", c.text}});
    EXPECT_EQ(event.start, c.expected);
    EXPECT_EQ(event.stop, c.expected);
    // QDateTime compares instants, so the two checks above would also pass for a zoned time turned
    // into local time. The time spec is therefore compared apart, and just as local or not local,
    // which leaves open how a zone is kept.
    EXPECT_EQ(event.start.timeSpec() == Qt::LocalTime, c.expected.timeSpec() == Qt::LocalTime) << "local unless zoned";
  }
}

TEST(DataEventTest, FlagsAreSetByOneAndTrueInEitherFormOnly) {
  testing::VirtualTime time;
  struct Case {
    Json value;
    bool set;
  };
  // The accepted values are true, the number one (also as 1.0) and the exact texts "1" and "true".
  // Other spellings, other numbers, null and arrays count as not set and raise no error.
  const Case cases[] = {
      {true, true},   {1, true},  {"1", true},      {"true", true},         {1.0, true},
      {false, false}, {0, false}, {"0", false},     {"false", false},       {"TRUE", false},
      {"yes", false}, {2, false}, {nullptr, false}, {Json::array(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    for (const char* key : {"is_birthday", "is_holiday", "is_multi_day"}) {
      // Set first, so a value that does not count clears it.
      DataEvent event(Json{{key, true}});
      event.loadData(Json{{key, c.value}});
      // The key is wrapped in std::string because comparing two const char pointers with == would
      // compare addresses, not letters.
      const bool read = std::string(key) == "is_birthday"  ? event.isBirthday
                        : std::string(key) == "is_holiday" ? event.isHoliday
                                                           : event.isMultiDay;
      EXPECT_EQ(read, c.set) << key;
    }
  }
}

// The good keys around the faulty one show where reading stopped: "id" and "title" come before it
// and must be kept, "user_id" comes after it and must still be 0. A failed load thus leaves a
// partly filled event and is not rolled back.
TEST(DataEventTest, AValueOfTheWrongTypeStopsTheReadingAtItsKey) {
  testing::VirtualTime time;
  struct Case {
    const char* json;
    const char* error;  // the start of the error's text, or nullptr when the record reads
  };
  // The last row is the counterpart: a readable birthday, and keys such as "recur_data" and
  // "changed_from_series" holding odd types, must not stop the load, so "user_id" is reached.
  const Case cases[] = {
      {R"({"id": 5, "title": "Walk", "list_id": "4", "user_id": 7})", "\"list_id\""},
      {R"({"id": 5, "title": "Walk", "year": 1.5, "user_id": 7})", "\"year\""},
      {R"({"id": 5, "title": "Walk", "category": null, "user_id": 7})", "\"category\""},
      {R"({"id": 5, "title": "Walk", "start": 20261215, "user_id": 7})", "\"start\""},
      {R"({"id": 5, "title": "Walk", "utc_stop": false, "user_id": 7})", "\"utc_stop\""},
      {R"({"id": 5, "title": "Walk", "birthday": "someday", "user_id": 7})", "\"birthday\" must be a date"},
      {R"({"id": 5, "title": "Walk", "birthday": "1990-12-15", "is_recur": null, "recur_data": [1], "changed_from_series": "x", "object": "event", "user_id": 7})",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    DataEvent event;
    try {
      event.loadData(Json::parse(c.json));
      // Reaching this line means nothing was thrown, so a row that names an error fails here. A
      // failed expectation does not throw by default and so does not land in the catch below.
      EXPECT_EQ(c.error, nullptr) << "no error raised";
      EXPECT_EQ(event.userId, 7);
    } catch (const std::exception& e) {
      // This must be an ASSERT: a null error text would become an empty QString, every text starts
      // with that, and an unexpected exception would then pass the next check.
      ASSERT_NE(c.error, nullptr) << e.what();
      EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QString::fromUtf8(c.error))) << e.what();
      EXPECT_EQ(event.userId, 0) << "the keys after it are not read";
    }
    EXPECT_EQ(event.id, 5) << "the keys before it stay";
    EXPECT_EQ(event.title, "Walk");
  }
}

// The table fixes the edges of the rule. Without the flag an event has to lie inside one day, and
// a stop exactly on the next midnight already puts it outside. With the flag a day counts when the
// event began before that day's midnight and runs on into it, so the day it starts on is left out:
// today 00:00 to the day after at 12:00 gives days 1 and 2, not 0.
TEST(DayRuleTest, AnEventBelongsToTheDaysItTouchesAsTheRuleSays) {
  const QDate today(2026, 12, 15);
  // Builds a local time from a day offset: at(-1, 18) is 14 December 18:00 and at(1, 0) is the
  // midnight that ends today.
  auto at = [&today](int day, int hour, int minute = 0) { return QDateTime(today.addDays(day), QTime(hour, minute)); };
  struct Case {
    const char* name;
    QDateTime start;
    QDateTime stop;
    bool multiDay;
    QList<int> days;  // of today (0), tomorrow (1), the day after (2)
  };
  const Case cases[] = {
      {"within today", at(0, 9), at(0, 10, 30), false, {0}},
      {"midnight to midnight without the flag", at(0, 0), at(1, 0), false, {}},
      {"ends a second before midnight", at(0, 0), at(0, 23, 59).addSecs(59), false, {0}},
      {"yesterday 18:00 to tomorrow 10:00", at(-1, 18), at(1, 10), true, {0, 1}},
      {"today 00:00 to the day after 12:00", at(0, 0), at(2, 12), true, {1, 2}},
      {"multi-day inside one day", at(1, 9), at(1, 17), true, {}},
      {"multi-day ending right at midnight", at(-1, 12), at(1, 0), true, {}},
      {"multi-day over the whole window", at(-3, 0), at(5, 0), true, {0, 1, 2}},
      {"without the flag over two days", at(0, 22), at(1, 1), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataEvent event;
    // The fields are set directly, without loadData, so the rule is tested apart from the reading
    // of dates.
    event.start = c.start;
    event.stop = c.stop;
    event.isMultiDay = c.multiDay;
    QList<int> shown;
    // Asks for each day of the window separately. The days found are collected in rising order, so
    // they compare directly with the expected list.
    for (int k = 0; k < 3; ++k) {
      if (CalendarsDayListWidget::belongsToDay(event, QDateTime(today.addDays(k), QTime(0, 0)))) {
        shown << k;
      }
    }
    EXPECT_EQ(shown, c.days);
  }
}

TEST(DayRuleTest, ADayIsExactlyTwentyFourHoursLongAlsoOnAClockChange) {
  // The zone has to be in force before the first QDateTime below is made, since those are local
  // times and their distance in hours depends on it.
  const LocalZone zone("America/New_York");
  // 8 March 2026 has 23 hours: its 24 hours reach 01:00 on the 9th, so an event just after
  // midnight shows on both days.
  DataEvent early;
  early.start = QDateTime(QDate(2026, 3, 9), QTime(0, 30));
  early.stop = QDateTime(QDate(2026, 3, 9), QTime(0, 45));
  // From 00:00 on the 8th, 24 real hours end at 01:00 on the 9th because one hour was skipped.
  // 00:30 to 00:45 lies before that end, and also inside the 9th itself.
  EXPECT_TRUE(CalendarsDayListWidget::belongsToDay(early, QDateTime(QDate(2026, 3, 8), QTime(0, 0))));
  EXPECT_TRUE(CalendarsDayListWidget::belongsToDay(early, QDateTime(QDate(2026, 3, 9), QTime(0, 0))));
  // 1 November 2026 has 25 hours: its last hour belongs to no day's 24 hours.
  DataEvent late;
  late.start = QDateTime(QDate(2026, 11, 1), QTime(23, 30));
  late.stop = QDateTime(QDate(2026, 11, 1), QTime(23, 45));
  // With one hour repeated, 24 hours from midnight end at 23:00 on the same date. 23:30 is past
  // that end and still before the midnight of the 2nd, so both days refuse the event.
  EXPECT_FALSE(CalendarsDayListWidget::belongsToDay(late, QDateTime(QDate(2026, 11, 1), QTime(0, 0))));
  EXPECT_FALSE(CalendarsDayListWidget::belongsToDay(late, QDateTime(QDate(2026, 11, 2), QTime(0, 0))));
}

using CalendarFixture = testing::ContentFixture<ContentCalendar, CalendarsDayListWidget, EventListItem>;

// Holds the calendar's widget record and the shared steps. Tests that change the zone or the clock
// make a new content afterwards, so that it is built under the new setting.
class CalendarTest : public CalendarFixture {
 protected:
  // The data text names the lists 4, 5 and 9. It is sent along with the fetch, and it also decides
  // which pushed events concern this widget.
  CalendarTest()
      : CalendarFixture({.type = QStringLiteral("calendar"),
                         .color = QStringLiteral("Blue"),
                         .data = QStringLiteral("{\"lists\":[4,5,9]}"),
                         .object = QStringLiteral("calendar"),
                         .fetch = QStringLiteral("get_events_for_board")}) {}

  // Started, answered and every item open with its texts shown.
  void showDays(const Json& data = calendarDays()) {
    // Attaching is what sends the fetch, so it must come before the answer: without it there is no
    // request to reply to. The clock is then moved by hand, since on virtual time no fade or
    // opening happens by itself.
    content->setAttached(true);
    answerLatest(data);
    time.advance(milliseconds(750 + 760 + 1000));
  }


  // Gives the titles held by the events in list order, not the texts drawn. A birthday therefore
  // appears here under its bare title, without the ending its label adds.
  QStringList titles(int k) const {
    QStringList shown;
    for (ListItem* i : list(k)->items()) {
      shown << static_cast<EventListItem*>(i)->event().title;
    }
    return shown;
  }
};

// The clock is set late in the evening so that a day list starting from the present time, and not
// from midnight, would be noticed.
TEST_F(CalendarTest, ItFetchesWithoutAUserIdAndFillsTheDaysFromLocalMidnight) {
  time.setNow(QDateTime(QDate(2026, 12, 15), QTime(21, 45)));
  content->setAttached(true);
  EXPECT_FALSE(content->isVisible());
  ASSERT_EQ(fetchCount(), 1);
  // The whole request is compared as text, so an added key such as a user id would fail here.
  // "lists" carries the record's data as a string inside the JSON, hence the escaped quotes.
  EXPECT_EQ(
      json::dump(service.lastInner(QStringLiteral("calendar"), QStringLiteral("get_events_for_board"))),
      R"({"action":"get_events_for_board","object":"calendar","year":2026,"month":12,"day":15,"lists":"{\"lists\":[4,5,9]}"})");
  // The days are checked before any answer is given: they come from the clock and do not wait for
  // data.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(list(k)->day(), QDateTime(QDate(2026, 12, 15 + k), QTime(0, 0))) << k;
  }
  EXPECT_EQ(list(2)->header(), "Thursday, Dec 17, 2026");
  answerLatest(calendarDays());
  time.advance(milliseconds(750 + 760 + 10));
  EXPECT_TRUE(content->isVisible());
  EXPECT_EQ(titles(0), (QStringList{"Zoo Day", "Alexandra", "Breakfast", "Ski trip"}))
      << "holidays, then birthdays, then the rest, each by title";
  EXPECT_EQ(titles(1), (QStringList{"Christabellas", "Conference week", "Ski trip"}));
  EXPECT_EQ(titles(2), (QStringList{"International Day of Families", "Conference week", "Piano lesson"}))
      << "the later of two events with one id, in the earlier one's place";
  EXPECT_TRUE(item(0, 0)->isOpen());
}

TEST_F(CalendarTest, ADayWhoseMidnightTheClocksSkipStartsAtItsFirstValidTime) {
  struct Case {
    const char* zone;
    QDateTime now;
    int list;
    QString header;
    QTime start;
  };
  // In the first three rows the clocks jump from 00:00 to 01:00, so the day starts at 01:00, both
  // as today (list 0) and as tomorrow (list 1). New York jumps at 02:00 and keeps its midnight,
  // which shows that a clock change alone does not move the start.
  const Case cases[] = {
      {"America/Santiago", QDateTime(QDate(2026, 9, 6), QTime(9, 0)), 0, "Sunday, Sep 6, 2026", QTime(1, 0)},
      {"America/Santiago", QDateTime(QDate(2026, 9, 5), QTime(9, 0)), 1, "Sunday, Sep 6, 2026", QTime(1, 0)},
      {"Africa/Cairo", QDateTime(QDate(2026, 4, 24), QTime(9, 0)), 0, "Friday, Apr 24, 2026", QTime(1, 0)},
      {"America/New_York", QDateTime(QDate(2026, 3, 8), QTime(9, 0)), 0, "Sunday, Mar 8, 2026", QTime(0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.header.toStdString());
    // The zone lives for one pass of the loop. It is set before the clock and the content, as both
    // work with local times.
    const LocalZone zone(c.zone);
    time.setNow(c.now);
    content = std::make_unique<ContentCalendar>(&holder);
    content->setAttached(true);
    // The event's date is taken from the list under test, so the same answer serves the rows for
    // today and for tomorrow.
    const QString date = list(c.list)->day().date().toString(Qt::ISODate);
    Json data = Json::parse(
        R"({"events":[], "lists":[{"list":{"id":4,"user_id":7},"user":{"id":7,"name":"Robin","profile_image":"r.png"}}]})");
    data["events"].push_back({{"id", 1},
                              {"title", "Dentist"},
                              {"start", (date + " 10:00:00").toStdString()},
                              {"stop", (date + " 11:00:00").toStdString()},
                              {"list_id", 4},
                              {"user_id", 7}});
    answerLatest(data);
    time.advance(milliseconds(750 + 760 + 10));
    // Checked first because a local time inside a skipped hour can make an invalid QDateTime, and
    // the checks after it would say little about the cause.
    ASSERT_TRUE(list(c.list)->day().isValid());
    EXPECT_EQ(list(c.list)->day().time(), c.start);
    EXPECT_EQ(list(c.list)->header(), c.header);
    EXPECT_EQ(titles(c.list), QStringList{"Dentist"});
  }
}

TEST_F(CalendarTest, EachFormShowsItsTexts) {
  showDays();
  struct Shown {
    int day;
    int index;
    Form form;
    const char* owner;
    const char* title;
    const char* second;  // location, or a birthday's age
    const char* times;
    const char* description;
  };
  // The rows give day, place in the list, form and texts. Owner names are cut to seven letters
  // with no ellipsis, and the owner of list 9, who has no user entry, reads "Unknown". Same-day
  // times show hours alone, while multi-day ones also carry month and day.
  const Shown shown[] = {
      {0, 1, Form::Birthday, "Sam", "Alexandra's Birthday", "[36 year(s) old]", "", ""},
      {0, 2, Form::SameDay, "Alexand", "Breakfast", "Cafe", "9:00 AM-10:30 AM", "with Sam"},
      {0, 3, Form::MultiDay, "Alexand", "Ski trip", "", "12/14 6:00 PM-12/16 10:00 AM", ""},
      {1, 0, Form::Birthday, "Alexand", "Christabella's Birthday", "[26 year(s) old]", "", ""},
      {1, 1, Form::MultiDay, "Sam", "Conference...", "", "12/15 12:00 AM-12/17 12:00 PM", ""},
      {2, 2, Form::SameDay, "Unknown", "Piano lesson", "Music school", "5:00 PM-6:15 PM", ""},
  };
  for (const Shown& s : shown) {
    SCOPED_TRACE(s.title);
    EventListItem* i = item(s.day, s.index);
    EXPECT_EQ(i->form(), s.form);
    EXPECT_EQ(i->ownerName()->shownText(), s.owner);
    EXPECT_EQ(i->title()->shownText(), s.title);
    // A birthday shows its age where the other forms show a location, so the column is read from a
    // different label by form.
    EXPECT_EQ(s.form == Form::Birthday ? i->age()->shownText() : i->location()->shownText(), s.second);
    EXPECT_EQ(i->times()->shownText(), s.times);
    EXPECT_EQ(i->description()->shownText(), s.description);
    EXPECT_EQ(i->boxColor(), QColor::fromRgba(0xFF2A70E5)) << "the darker shade of the blue fill";
    EXPECT_TRUE(i->holidayTitle().isEmpty());
    EXPECT_FALSE(i->hasFailed());
  }
  EXPECT_EQ(item(0, 2)->identity(), "vkEventsDayListEventId1");
  EXPECT_EQ(item(0, 1)->picture(), QUrl("https://client.test/images/sam.png"));

  // Holidays are drawn in this fixed brown, not in a shade of the widget's own blue as the other
  // forms are.
  const QColor brown(0x79, 0x55, 0x48);
  EXPECT_EQ(item(0, 0)->form(), Form::Holiday);
  EXPECT_EQ(item(0, 0)->holidayTitle(), "Zoo Day");
  EXPECT_EQ(item(0, 0)->boxColor(), brown);
  EXPECT_EQ(item(2, 0)->holidayTitle(), "International Day...") << "cut to 17 with the ellipsis";
  EXPECT_EQ(item(2, 0)->title()->shownText(), "") << "a holiday has no owner column texts";
}

TEST_F(CalendarTest, AHugeTitleIsBoundedBeforeItReachesTheScreen) {
  Json data = calendarDays();
  // The lower-case x sorts after "Ski trip", so the event moves from place 2 to place 3 of today's
  // list. The id check below makes sure the right item is looked at.
  data["events"][0]["title"] = std::string(100000, 'x');
  // 199 letters and one accented letter make 200 characters but 201 bytes in UTF-8. Shown whole,
  // they prove that the limit counts characters and not bytes.
  data["events"][0]["description"] = std::string(199, 'd') + "\u00e9";
  showDays(data);
  ASSERT_EQ(list(0)->items().size(), 4);
  EventListItem* breakfast = item(0, 3);
  ASSERT_EQ(breakfast->event().id, 1) << "last of the others by title now";
  EXPECT_EQ(breakfast->title()->shownText(), QString(200, 'x') + "...");
  EXPECT_EQ(breakfast->description()->shownText().size(), 200) << "200 characters are shown whole";
}

TEST_F(CalendarTest, TheAgeCountsFromThePresentYearAtEachDrawing) {
  // Ten seconds before the new year. showDays takes 2510 ms, which leaves the clock at
  // 23:59:52.51, still in 2026. The 10 s added later lead to 00:00:02.51 in 2027.
  time.setNow(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 50)));
  content = std::make_unique<ContentCalendar>(&holder);
  Json data = calendarDays();
  // The birthday is moved to 1 January, so it is first in tomorrow's list and then in today's,
  // with no new answer in between.
  data["events"][1]["start"] = "2027-01-01 00:00:00";
  data["events"][1]["stop"] = "2027-01-01 23:59:59";
  showDays(data);
  ASSERT_EQ(titles(1), QStringList{"Alexandra"});
  EXPECT_EQ(item(1, 0)->age()->shownText(), "[36 year(s) old]") << "tomorrow's list counts from this year";
  // Past midnight the date check fades the content out and moves the days at once; before the
  // answer the birthday is today's and counts from 2027.
  time.advance(milliseconds(10000));
  ASSERT_EQ(list(0)->header(), "Friday, Jan 1, 2027");
  ASSERT_EQ(titles(0), QStringList{"Alexandra"});
  // One year more than before, from the same event data: the age is worked out when drawn and not
  // stored at loading.
  EXPECT_EQ(item(0, 0)->age()->shownText(), "[37 year(s) old]");
}

TEST_F(CalendarTest, ZonedTimesAreShownInLocalTime) {
  const LocalZone zone("America/New_York");
  time.setNow(QDateTime(QDate(2026, 12, 15), QTime(8, 0)));
  content = std::make_unique<ContentCalendar>(&holder);
  Json data = calendarDays();
  // The stop is written with the date of the 16th, but 02:30 at +02:00 is 00:30 UTC and so 19:30
  // on the 15th in New York. The start, 14:00 UTC, is 09:00 there. The form and the day both
  // follow local time, so this is a same-day event.
  data["events"] = Json::array({Json{{"id", 40},
                                     {"title", "Call"},
                                     {"start", "2026-12-15T14:00:00Z"},
                                     {"stop", "2026-12-16T02:30:00+02:00"},
                                     {"list_id", 4}}});
  showDays(data);
  ASSERT_EQ(titles(0), QStringList{"Call"});
  EXPECT_EQ(item(0, 0)->form(), Form::SameDay);
  EXPECT_EQ(item(0, 0)->times()->shownText(), "9:00 AM-7:30 PM");
}

TEST_F(CalendarTest, AnEventThatCannotBeReadStopsItsDaysLoadThere) {
  Json data = calendarDays();
  data["events"][0]["birthday"] = "not a date";  // "Breakfast", third by title
  showDays(data);
  // The events are read by title and grouped afterwards. "Zoo Day" leads the finished list as a
  // holiday but is read after "Breakfast", so it is missing here.
  EXPECT_EQ(titles(0), (QStringList{"Alexandra"})) << "the items before it stay";
  // Tomorrow's titles, "Christabellas" and those after it, sort behind "Breakfast", so nothing was
  // loaded for that day before the stop.
  EXPECT_TRUE(titles(1).isEmpty()) << "every day reads the events in the same order and stops there";
  EXPECT_FALSE(logs.starting(QStringLiteral("\"birthday\" must be a date")).isEmpty());
  EXPECT_TRUE(content->isVisible()) << "and the program goes on";

  // A title that is not a text: the events stay in the answer's order and the load stops at it.
  data = calendarDays();
  // With a title that cannot be compared, the answer's own order decides what is read before the
  // fault. The three events loaded by then are still grouped, with the holiday first.
  data["events"][4]["title"] = 5;  // "Ski trip"
  content = std::make_unique<ContentCalendar>(&holder);
  showDays(data);
  EXPECT_EQ(titles(0), (QStringList{"Zoo Day", "Alexandra", "Breakfast"}));
  EXPECT_FALSE(logs.starting(QStringLiteral("\"title\" must be a text")).isEmpty());
}

// Two ways of refreshing are told apart: one with a fade and a single fetch after it, and one that
// fetches at once and leaves the content in view.
TEST_F(CalendarTest, ASeriesCommandFadesAndFetchesOnceAnyOtherFetchesThreeTimesWithoutAFade) {
  showDays();
  const int before = fetchCount();
  push("event", R"({"id": 5, "is_recur": 1, "recur_id": 3, "object": "event", "action": "update"})");
  EXPECT_FALSE(content->isVisible()) << "faded out at once";
  // The fetch waits for the fade to end, so nothing is sent until 750 ms have passed.
  EXPECT_EQ(fetchCount(), before);
  time.advance(milliseconds(750));
  EXPECT_EQ(fetchCount(), before + 1);
  EXPECT_TRUE(content->isVisible());

  struct Case {
    const char* data;
    int fetches;
  };
  // What makes a series command is "is_recur" as the number 1. The text "1" takes the other way,
  // and so do the actions with "series" in their names. An unknown action, another object or a
  // list the record does not name causes no fetch.
  const Case cases[] = {
      {R"({"id": 5, "object": "event", "action": "update"})", 3},
      {R"({"id": 5, "is_recur": "1", "object": "event", "action": "update"})", 3},
      {R"({"id": 5, "object": "event", "action": "update_series"})", 3},
      {R"({"id": 5, "object": "event", "action": "delete"})", 3},
      {R"({"id": 5, "object": "event", "action": "delete_series"})", 3},
      {R"({"id": 2, "object": "event", "action": "delete_birthday"})", 3},
      {R"({"id": 11, "recur_id": 0, "object": "event", "action": "add"})", 3},
      {R"({"id": 11, "recur_id": 4, "object": "event", "action": "add"})", 3},
      {R"({"id": 11, "is_birthday": "1", "object": "event", "action": "add"})", 3},
      {R"({"id": 11, "object": "event", "action": "rename"})", 0},
      // An event of a list the widget does not name (another member's) is not fetched for.
      {R"({"id": 12, "list_id": 30, "recur_id": 0, "object": "event", "action": "add"})", 0},
      {R"({"id": 12, "list_id": 9, "recur_id": 0, "object": "event", "action": "add"})", 3},
      {R"({"id": 11, "object": "bill", "action": "update"})", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    // The count is read anew for each row, as the fetches of earlier rows add up.
    const int start = fetchCount();
    push("event", c.data);
    EXPECT_EQ(fetchCount(), start + c.fetches);
    EXPECT_TRUE(content->isVisible()) << "no fade";
    time.advance(milliseconds(1));
    EXPECT_TRUE(content->isVisible());
  }
  // The errors for values of a wrong type contain the word "must", so no such line in the log
  // means that none of the commands above failed in reading.
  EXPECT_TRUE(logs.lines().filter("must").isEmpty()) << logs.lines().join('\n').toStdString();
}

TEST_F(CalendarTest, ACommandsFetchReplacesTheItemsInPlace) {
  showDays();
  // The item pointers are kept, not the titles, so the comparison below notices both an item made
  // anew and a changed order.
  const QList<ListItem*> today = list(0)->items();
  ASSERT_TRUE(titles(0).contains("Breakfast"));
  Json renamed = calendarDays();
  // "Brunch" sorts to the same place as "Breakfast", between "Alexandra" and "Ski trip", so the
  // order of the items stays as it was.
  renamed["events"][0]["title"] = "Brunch";
  // The number of requests sent so far is also the index of the next one, which lets each of the
  // three be answered by its place.
  const std::size_t sent = service.requests().size();
  push("event", R"({"id": 1, "object": "event", "action": "update"})");
  ASSERT_EQ(service.requests().size(), sent + 3);
  for (std::size_t i = sent; i < sent + 3; ++i) {
    service.answer(i, renamed);
  }
  // Through the answers' wait and load the days are never empty and their items are not made anew.
  for (int step = 0; step < 30; ++step) {
    // Thirty steps of 100 ms watch 3 s of loading. A check at the end alone would miss a list that
    // is emptied and filled again in between.
    time.advance(milliseconds(100));
    ASSERT_EQ(list(0)->items(), today) << step;
  }
  EXPECT_TRUE(titles(0).contains("Brunch"));
  EXPECT_TRUE(content->isVisible());
}

TEST_F(CalendarTest, AnItemWhoseFormChangesIsTheSameItemInARowMadeAnew) {
  showDays();
  // Finds the row by title, as it changes when the event moves to another group. Gives -1 when the
  // title is not in today's list.
  const auto rowOf = [this](const QString& title) {
    for (int row = 0; row < list(0)->rowCount(); ++row) {
      if (item(0, row)->event().title == title) {
        return row;
      }
    }
    return -1;
  };
  const int row = rowOf(QStringLiteral("Breakfast"));
  ASSERT_GE(row, 0);
  EventListItem* breakfast = item(0, row);
  // Reads the form through the model's role and not from the item, since the role is what a view
  // picks its delegate by.
  const auto form = [this](int at) { return list(0)->data(list(0)->index(at), DayListWidget::FormRole).toInt(); };
  EXPECT_EQ(form(row), static_cast<int>(EventListItem::Form::SameDay));
  int removed = 0;
  int inserted = 0;
  // Connected after the first load, so the counters see nothing but the rows touched by the update
  // below.
  QObject::connect(list(0), &QAbstractItemModel::rowsRemoved, [&removed] { ++removed; });
  QObject::connect(list(0), &QAbstractItemModel::rowsInserted, [&inserted] { ++inserted; });
  Json data = calendarDays();
  data["events"][0]["is_holiday"] = 1;  // Breakfast becomes a holiday: drawn in another form
  content->updateData(*holder.record());
  time.advance(milliseconds(750));
  answerLatest(data);
  time.advance(milliseconds(750 + 750));
  // The row is looked up again: as a holiday "Breakfast" moves to the first group and, by title,
  // ahead of "Zoo Day".
  const int now = rowOf(QStringLiteral("Breakfast"));
  ASSERT_GE(now, 0);
  // The same pointer as before: the row is removed and inserted, but the item behind it lives on.
  EXPECT_EQ(item(0, now), breakfast) << "the item keeps its state";
  EXPECT_EQ(form(now), static_cast<int>(EventListItem::Form::Holiday));
  EXPECT_EQ(removed, 1) << "its row alone is made anew, for the chooser to pick the holiday's delegate";
  EXPECT_EQ(inserted, 1);
}

TEST_F(CalendarTest, AFailedCommandIsLoggedAsOneLineAndTheLaterDaysDoNotSeeIt) {
  showDays();
  const int before = fetchCount();
  // "recur_id" is missing, a text, or missing beside a birthday flag given as true. The flag does
  // not stand in for it here, while "is_birthday": "1" in the series test above needs no
  // "recur_id".
  for (const char* bad : {R"({"id": 11, "object": "event", "action": "add"})",
                          R"({"id": 11, "recur_id": "2", "object": "event", "action": "add"})",
                          R"({"id": 11, "is_birthday": true, "object": "event", "action": "add"})"}) {
    logs.clear();
    push("event", bad);
    // The whole log is compared, so the same error repeated by the later day lists would fail
    // here.
    EXPECT_EQ(logs.lines(), QStringList{"An added event needs a number \"recur_id\""}) << bad;
  }
  EXPECT_EQ(fetchCount(), before);

  // A user command inside an event message that fails in the first list: logged, and the other
  // lists keep their items unchanged.
  logs.clear();
  // The user id is sent as a text here. With the number 8, as in the next test, the same command
  // is carried out.
  push("event", R"({"object": "user", "action": "name_changed", "userId": "8", "name": "Samuel"})");
  EXPECT_EQ(logs.lines().size(), 1);
  EXPECT_EQ(content->dayData()["lists"][1]["user"]["name"], "Sam");
}

TEST_F(CalendarTest, UserAndShareCommandsReachTheDaysOnlyInsideEventMessages) {
  showDays();
  const char* rename = R"({"object": "user", "action": "name_changed", "userId": 8, "name": "Samuel"})";
  // The command itself is valid. It is the outer action that keeps it from the days, which the
  // same text shows when sent as "event" further down.
  for (const char* topAction : {"user", "bill", "meal"}) {
    push(topAction, rename);
  }
  Json message = Json{{"type", "command"}, {"data", Json::parse(rename)}};
  content->processCommand(message);  // no top-level "action" at all
  time.advance(milliseconds(1000));
  EXPECT_EQ(item(0, 1)->ownerName()->shownText(), "Sam");
  EXPECT_EQ(content->dayData()["lists"][1]["user"]["name"], "Sam");

  push("event", rename);
  time.advance(milliseconds(1000));
  EXPECT_EQ(item(0, 1)->ownerName()->shownText(), "Samuel") << "Sam recorded the birthday on Sam's list";
  // Tomorrow's second item is "Conference week", so the new name reaches the other day lists too,
  // and not just the birthday.
  EXPECT_EQ(item(1, 1)->ownerName()->shownText(), "Samuel");

  push("event", R"({"object": "user", "action": "profile_picture_updated", "userId": 7, "picture": "alex-2.webp"})");
  // The bare file name in the command becomes an address under the images folder, and the picture
  // changes with no time passing and no fetch.
  EXPECT_EQ(item(0, 2)->picture(), QUrl("https://client.test/images/alex-2.webp"));

  push("list", R"({"object": "list", "action": "delete_share", "list_id": 5})");
  EXPECT_EQ(titles(0).size(), 4) << "outside an event message";
  // Ending the share of list 5 takes its events out of the days: "Alexandra" from today and
  // "Conference week" from tomorrow.
  push("event", R"({"object": "list", "action": "delete_share", "list_id": 5})");
  EXPECT_EQ(titles(0), (QStringList{"Zoo Day", "Breakfast", "Ski trip"}));
  EXPECT_EQ(titles(1), (QStringList{"Christabellas", "Ski trip"}));
}

TEST_F(CalendarTest, TheCakesPulseEverySecondOnlyWhileShown) {
  showDays();
  EventListItem* birthday = item(0, 1);
  ASSERT_EQ(birthday->form(), Form::Birthday);
  CakeFader* cake = birthday->leftCake();
  ASSERT_NE(cake, nullptr);
  ASSERT_NE(birthday->rightCake(), nullptr);
  EXPECT_EQ(item(0, 2)->leftCake(), nullptr) << "only birthdays have cakes";
  EXPECT_EQ(cake->color(), list(0)->textColor());

  // Not shown: it stays hidden and keeps no timer.
  time.advance(milliseconds(3000));
  // The number of timers with no cake attached is the base for the later counts: one more while
  // the cake is shown, the same number again once it is detached or gone.
  const int timers = time.pendingTimers();
  EXPECT_TRUE(cake->isHidden());
  EXPECT_FALSE(cake->isPulsing());

  cake->setAttached(true);
  EXPECT_FALSE(cake->isHidden()) << "first drawn fully visible";
  EXPECT_EQ(cake->opacity(), 0) << "and fading in from nothing";
  EXPECT_EQ(time.pendingTimers(), timers + 1);
  // Beat by beat for 20 s: the flag switches at the first step at or after each second (a step is
  // every other beat), and the drawn opacity is never more than a step behind a fade that turns
  // exactly at each second and runs linearly over it.
  const qreal stepShare = qreal(CakeFader::kStep.count()) / CakeFader::kFade.count();
  QList<qint64> switches;
  QList<bool> flags;
  qint64 at = 0;
  while (at < 20000) {
    const bool before = cake->isHidden();
    time.advance(Beat::kInterval);
    at += Beat::kInterval.count();
    if (cake->isHidden() != before) {
      switches << at;
      flags << cake->isHidden();
    }
    const qint64 second = at / 1000;
    const qreal into = qreal(at % 1000) / 1000;
    // The ideal line goes up in even seconds and down in odd ones: 0.5 at 500 ms, 0.75 at 1250 ms
    // and 0 again at 2000 ms.
    const qreal ideal = second % 2 == 0 ? into : 1 - into;  // visible in even seconds
    ASSERT_LE(std::abs(cake->opacity() - ideal), stepShare + 1e-9) << "at " << at << " ms";
  }
  ASSERT_EQ(switches.size(), 20);
  // Switch k belongs to second k and may come late by less than one step, never early. As the
  // window is counted from 1000 * k and not from the switch before, small delays cannot add up.
  for (int k = 1; k <= 20; ++k) {
    EXPECT_GE(switches[k - 1], 1000 * k);
    EXPECT_LT(switches[k - 1], 1000 * k + CakeFader::kStep.count()) << "a period of 2 s";
    EXPECT_EQ(flags[k - 1], k % 2 == 1) << "hidden after odd seconds";
  }
  // Detaching ends the timer and leaves the cake in the state it had, which 5 s more do not
  // change.
  cake->setAttached(false);
  const bool still = cake->isHidden();
  time.advance(milliseconds(5000));
  EXPECT_EQ(cake->isHidden(), still);
  EXPECT_EQ(time.pendingTimers(), timers);

  // The birthday is gone with the next answer, and its cakes with it.
  cake->setAttached(true);
  // A QPointer turns null when its object is deleted, so the deletion can be checked without
  // touching a dead pointer.
  QPointer<CakeFader> gone(cake);
  Json data = calendarDays();
  data["events"][1]["is_birthday"] = 0;
  content->updateData(*holder.record());
  time.advance(milliseconds(750));
  answerLatest(data);
  time.advance(milliseconds(750 + 760 + 1000 + 500));
  // Objects released with deleteLater are deleted when their event is delivered. No event loop
  // runs in this test, so those events have to be sent by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
  // The cake was attached when its birthday went away, so its timer was running and has to end
  // with it.
  EXPECT_EQ(time.pendingTimers(), timers) << "no cake timer is left";
  for (int k = 0; k < 3; ++k) {
    for (ListItem* i : list(k)->items()) {
      auto* event = static_cast<EventListItem*>(i);
      // "Christabellas" is the one birthday left, so cakes must exist on that item and on no
      // other, in all three lists.
      EXPECT_EQ(event->leftCake() != nullptr, event->event().title == "Christabellas")
          << event->event().title.toStdString();
    }
  }
}

// Goes through the factory as the program would, with nothing but the type set in the record: this
// text alone has to select the calendar's class and its QML source.
TEST_F(CalendarTest, TheCalendarTypeGetsTheCalendarContent) {
  auto record = std::make_shared<DataWidget>();
  record->type = QStringLiteral("calendar");
  RecordHolder h;
  h.setRecord(record);
  std::unique_ptr<ContentView> view(WidgetContent::getWidget(&h, nullptr));
  EXPECT_NE(qobject_cast<ContentCalendar*>(view.get()), nullptr);
  EXPECT_TRUE(view->viewSource().toString().endsWith("ContentCalendar.qml"));
}

}  // namespace
}  // namespace nestbay
