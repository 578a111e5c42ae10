// The bills content on virtual time with the fake channel: fetching, the three day lists and their
// items, the date roll-over, and the pushed bill, user and share commands.

#include "content_fixture.h"
#include "local_zone.h"
#include "common/server/web_socket.h"
#include "packages/bills/content_bills.h"
#include "packages/bills/widgets/day_list.h"
#include "packages/bills/widgets/list_item.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace nestbay {
namespace {

using testing::AppTest;
using testing::fixture;
using testing::LocalZone;

// tests/fixtures/bills/three-days.json: the household's bills around Tuesday 15 December 2026.
// List 4 is Robin's (user 7), list 5 Sam's (user 8); Robin recorded every bill, also those on
// Sam's list. Today: rent, Water (paid), Internet service; tomorrow: Phone and Gym (series 9, Gym
// with a payment); the day after: Insurance (series 9, paid); and an old bill outside the window.
Json billDays() { return fixture(QStringLiteral("bills/three-days.json")); }


using BillsFixture = testing::ContentFixture<ContentBills, BillsDayListWidget, BillListItem>;

// Drives one bills content, held by the base fixture, through a fake service and virtual time. The
// record is green and names lists 4 and 5, and the tests lean on both: the colours they expect
// follow from the green, and the list numbers go out with each fetch and decide which pushed bills
// are taken in.
class BillsTest : public BillsFixture {
 protected:
  BillsTest()
      : BillsFixture({.type = QStringLiteral("bill"),
                      .color = QStringLiteral("Green"),
                      .data = QStringLiteral("{\"lists\":[4,5]}"),
                      .object = QStringLiteral("bill"),
                      .fetch = QStringLiteral("get_bills_for_board")}) {}

  // Answers the fetch of that number (0 for the first) with this "data".
  void answer(int fetch, const Json& data) {
    // The number counts the bill fetches sent so far from 0, so a test can answer an older fetch
    // after a newer one; answerLatest() cannot do that.
    service.answerNth(QStringLiteral("bill"), QStringLiteral("get_bills_for_board"), static_cast<std::size_t>(fetch),
                      data);
  }

  // Started, answered with the sample days and every item open.
  void showSampleDays() {
    // The waits add up to 2510 ms: 750 until the answer is used, 760 until the items open, and
    // 1000 for changes that take a second to settle. Tests that set the clock near midnight must
    // count this time in.
    content->setAttached(true);
    answerLatest(billDays());
    time.advance(milliseconds(750 + 760 + 1000));
  }

  // A "bill" command.
  using BillsFixture::push;
  // This overload would hide the base's two-argument push, which it calls itself; the using line
  // above keeps that one visible.
  void push(const char* data) { push("bill", data); }

  // Gives the full names in row order, not the cut texts on screen. An item that is closing is
  // still a row and still counted until it leaves a second later.
  QStringList names(int k) const {
    QStringList shown;
    for (ListItem* i : list(k)->items()) {
      shown << static_cast<BillListItem*>(i)->bill().name;
    }
    return shown;
  }

  // Counts instead of searching, so a bill stored twice shows up as 2. A bill without an id
  // compares as null and matches no number.
  int storedCount(qint64 id) const {
    int n = 0;
    for (const Json& bill : content->dayData()["bills"]) {
      n += bill.value("id", Json()) == Json(id) ? 1 : 0;
    }
    return n;
  }
};

// Follows one content from its first fetch to open items. Counted from the answer, it is visible
// at 750 ms, has its items at 1500 ms and opens them at 1510 ms; the checks 1 ms before a limit
// pin each moment from both sides.
TEST_F(BillsTest, ANewContentFadesOutFetchesAndOpensItsItemsOnTime) {
  content->setAttached(true);
  EXPECT_FALSE(content->isVisible()) << "faded out at once";
  ASSERT_EQ(fetches().size(), 1);
  // The whole text is compared, so the order of the members counts too. "lists" carries the
  // record's data as a text inside the JSON, not as an object, and the date comes from the virtual
  // clock.
  EXPECT_EQ(
      json::dump(fetches()[0]),
      R"({"action":"get_bills_for_board","object":"bill","year":2026,"month":12,"day":15,"lists":"{\"lists\":[4,5]}","user_id":7})");
  const QStringList headers{"Tuesday, Dec 15, 2026", "Wednesday, Dec 16, 2026", "Thursday, Dec 17, 2026"};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(list(k)->header(), headers[k]);
    EXPECT_TRUE(list(k)->items().isEmpty()) << "before any answer the list shows \"<None>\"";
  }

  time.advance(milliseconds(2000));
  DayListWidget* before = list(0);
  answerLatest(billDays());
  time.advance(milliseconds(749));
  EXPECT_FALSE(content->isVisible());
  time.advance(milliseconds(1));
  EXPECT_TRUE(content->isVisible()) << "750 ms after the answer";
  EXPECT_EQ(list(0), before) << "the lists live as long as the content";
  EXPECT_TRUE(list(0)->items().isEmpty());

  time.advance(milliseconds(750));
  // Capitals sort before small letters, so "rent" comes after "Water".
  ASSERT_EQ(names(0), (QStringList{"Internet service", "Water", "rent"}));
  EXPECT_FALSE(item(0, 0)->isOpen());
  time.advance(milliseconds(9));
  EXPECT_FALSE(item(0, 0)->isOpen());
  time.advance(milliseconds(1));
  for (int k = 0; k < 3; ++k) {
    for (ListItem* i : list(k)->items()) {
      EXPECT_TRUE(i->isOpen()) << "opening 760 ms after the fade-in";
    }
  }
  EXPECT_EQ(names(1), (QStringList{"Gym", "Phone"}));
  EXPECT_EQ(names(2), (QStringList{"Insurance"}));
  EXPECT_EQ(fetches().size(), 1) << "no other fetch while the date holds";
}

TEST_F(BillsTest, ARedrawKeepsOpenItemsOpenAndANewRecordReachesTheListsWithTheNextAnswer) {
  showSampleDays();
  BillListItem* rent = item(0, 2);
  // A changed copy goes in through updateData(), so the holder's own record is replaced by the
  // content and not edited behind its back.
  DataWidget changed = *holder.record();
  changed.color = QStringLiteral("Blue");
  content->updateData(changed);
  // The fade redraws the content, which reloads every list from the day data.
  EXPECT_FALSE(content->isVisible());
  EXPECT_EQ(item(0, 2), rent) << "the same identity keeps its item";
  EXPECT_TRUE(rent->isOpen());
  EXPECT_EQ(rent->backgroundColor(), QColor::fromRgba(0xFF69F0AE)) << "the lists keep the record they were made with";
  EXPECT_EQ(holder.record()->color, "Blue");
  time.advance(milliseconds(750));
  EXPECT_TRUE(content->isVisible()) << "faded in again before the answer";
  // The fetch that follows a new record goes out when its fade-out ends, 750 ms after
  // updateData(), whereas a newly attached content asks at once.
  ASSERT_EQ(fetches().size(), 2);
  EXPECT_EQ(fetches()[1]["lists"], "{\"lists\":[4,5]}");

  answerLatest(billDays());
  time.advance(milliseconds(750));
  // The text colour follows the fill: white on this blue, black on the green the sample starts
  // with.
  EXPECT_EQ(list(0)->textColor(), QColor(Qt::white));
  time.advance(milliseconds(760));
  EXPECT_EQ(item(0, 2)->backgroundColor(), QColor::fromRgba(0xFF448AFF));
  EXPECT_TRUE(item(0, 2)->isOpen()) << "new lists, new items, opening again";
}

TEST_F(BillsTest, AtMidnightTheHeadersMoveAtOnceAndTheNewDaysAreAskedFor) {
  time.setNow(QDateTime(QDate(2026, 12, 15), QTime(23, 59, 50)));
  showSampleDays();
  // The clock started 10 s before midnight and showSampleDays() used 2510 ms of that, so this
  // stops exactly on midnight, before the change of date has been noticed.
  time.advance(milliseconds(10000 - 2510));
  ASSERT_EQ(now().time(), QTime(0, 0));
  ASSERT_EQ(fetches().size(), 1);
  // The check runs every 3 s: midnight is noticed within 3 s of it.
  time.advance(milliseconds(2999));
  ASSERT_EQ(fetches().size(), 2);
  EXPECT_EQ(fetches()[1]["day"], 16);
  EXPECT_FALSE(content->isVisible());
  // The day data at hand already holds the new today and tomorrow; the day after waits for the answer.
  EXPECT_EQ(list(0)->header(), "Wednesday, Dec 16, 2026");
  EXPECT_EQ(list(2)->header(), "Friday, Dec 18, 2026");
  // These come from the first answer, which covered 15 to 17 December: what was tomorrow's list is
  // now today's. Nothing is known yet for the 18th, so the third list is empty.
  EXPECT_EQ(names(0), (QStringList{"Gym", "Phone"}));
  EXPECT_EQ(item(0, 1)->dotColor(), QColor(0xFF, 0xEB, 0x3B)) << "due today now";
  EXPECT_EQ(names(1), (QStringList{"Insurance"}));
  EXPECT_TRUE(names(2).isEmpty());

  Json next = billDays();
  next["bills"].push_back(Json::parse(
      R"({"id":40,"name":"Gas","date_due":"2026-12-18","balance_forward":"20","paid_status":0,"payments":"[]","list_id":4,"recur_id":0,"user_id":7})"));
  answerLatest(next);
  time.advance(milliseconds(750 + 760));
  EXPECT_EQ(names(2), (QStringList{"Gas"}));
}

// Midnight falls inside showSampleDays() here: it starts 2 s before and takes 2510 ms. The 3 s
// that follow take in a date check, which sends the second fetch.
TEST_F(BillsTest, AMidnightFetchThatFailsMovesTheHeadersAndIsAskedAgainUntilAnswered) {
  time.setNow(QDateTime(QDate(2026, 12, 15), QTime(23, 59, 58)));
  showSampleDays();
  time.advance(milliseconds(3000));
  ASSERT_EQ(fetches().size(), 2);
  // Taken after the lists have moved on a day. The comparisons below are of pointers, so they show
  // that neither the failed nor the later good answer replaces the item.
  BillListItem* gym = item(0, 0);
  ASSERT_EQ(gym->bill().name, "Gym");
  // A null answer counts as a failure, but like a good one it is looked at 750 ms after it
  // arrives; the 30 s wait starts from there.
  answerLatest(Json());
  time.advance(milliseconds(750));
  EXPECT_TRUE(content->isVisible());
  EXPECT_EQ(list(0)->header(), "Wednesday, Dec 16, 2026") << "not yesterday's header";
  EXPECT_EQ(item(0, 0), gym) << "the items on screen stay";
  time.advance(milliseconds(30000 - 1));
  EXPECT_EQ(fetches().size(), 2);
  time.advance(milliseconds(1));
  ASSERT_EQ(fetches().size(), 3) << "asked again 30 s after the failure";
  EXPECT_EQ(fetches()[2]["day"], 16);
  Json next = billDays();
  next["bills"].push_back(Json::parse(
      R"({"id":40,"name":"Gas","date_due":"2026-12-18","balance_forward":"20","paid_status":0,"payments":"[]","list_id":4,"recur_id":0,"user_id":7})"));
  answerLatest(next);
  time.advance(milliseconds(750 + 760 + 1000));
  EXPECT_EQ(names(2), (QStringList{"Gas"}));
  EXPECT_EQ(item(0, 0), gym) << "an item that stays is not made anew";
  time.advance(milliseconds(60 * 60 * 1000));
  EXPECT_EQ(fetches().size(), 3) << "an answered fetch is not asked again";
}

// The wait doubles from 30 s and is capped: after 480 s would come 960, which becomes 900 and
// stays there. One good answer sets it back to 30 s.
TEST_F(BillsTest, AnUnansweredFirstFetchIsAskedAgainAtDoublingWaitsUpToFifteenMinutes) {
  content->setAttached(true);
  ASSERT_EQ(fetches().size(), 1);
  // Each fetch times out after 5 s and is taken as failed 750 ms later.
  const int waits[] = {30, 60, 120, 240, 480, 900, 900};
  for (int wait : waits) {
    SCOPED_TRACE(wait);
    const auto before = fetches().size();
    // One round is the 5 s time-out, the 750 ms before the failure is taken up and the wait
    // itself. For the first round that is 35750 ms, checked 1 ms before and on the spot.
    time.advance(milliseconds(5000 + 750 + wait * 1000 - 1));
    EXPECT_EQ(fetches().size(), before);
    time.advance(milliseconds(1));
    EXPECT_EQ(fetches().size(), before + 1);
  }
  EXPECT_TRUE(content->isVisible());
  answerLatest(billDays());
  time.advance(milliseconds(750 + 760));
  EXPECT_EQ(names(0), (QStringList{"Internet service", "Water", "rent"}));

  // A later failure starts again from 30 s.
  content->updateData(*holder.record());
  time.advance(milliseconds(750));
  // Counted after the fetch that updateData() caused has gone out, so the one more expected below
  // can come from the retry alone.
  const auto sent = fetches().size();
  answerLatest(Json());
  time.advance(milliseconds(750 + 30000));
  EXPECT_EQ(fetches().size(), sent + 1);
  EXPECT_EQ(names(0), (QStringList{"Internet service", "Water", "rent"})) << "the items stay meanwhile";
}


// The three days are the dates of now, now + 24 h and now + 48 h, not calendar days counted on.
// Around a clock change a date can therefore be skipped or come twice.
TEST_F(BillsTest, TheDaysAreExactlyTwentyFourHoursApartAcrossAClockChange) {
  const LocalZone zone("America/New_York");
  struct Case {
    const char* name;
    QDateTime start;
    QStringList days;
  };
  // On 8 March New York skips an hour: 23:30 on the 7th plus 24 h is 00:30 on the 9th, so the 8th
  // has no list. On 1 November an hour repeats: 00:30 plus 24 h is 23:30 of the same day, which
  // fills two lists.
  const Case cases[] = {
      {"before midnight ahead of a 23-hour day",
       QDateTime(QDate(2026, 3, 7), QTime(23, 30)),
       {"2026-03-07", "2026-03-09", "2026-03-10"}},
      {"after midnight on a 25-hour day",
       QDateTime(QDate(2026, 11, 1), QTime(0, 30)),
       {"2026-11-01", "2026-11-01", "2026-11-02"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    time.setNow(c.start);
    // A content of its own for each case, since the days are worked out from the clock at the time
    // it is attached.
    ContentBills bills(&holder);
    bills.setAttached(true);
    QStringList days;
    for (int k = 0; k < 3; ++k) {
      days << bills.dayList(k)->dayText();
    }
    EXPECT_EQ(days, c.days);
  }
}

TEST_F(BillsTest, ATimeOutWritesNoDataThenTwoErrorsAndKeepsThePreviousDays) {
  showSampleDays();
  content->updateData(*holder.record());
  time.advance(milliseconds(750));
  ASSERT_EQ(fetches().size(), 2);
  // Emptied once the fetch is on its way, so that the lines counted below come from the time-out
  // alone.
  logs.clear();
  time.advance(milliseconds(5000));
  EXPECT_EQ(logs.lines(), QStringList{"NO DATA"}) << "at once, for the empty text after \"TIMEOUT\"";
  time.advance(milliseconds(750));
  const QStringList errors = logs.starting(QStringLiteral("Not a JSON text"));
  EXPECT_EQ(errors.size(), 2) << logs.lines().join('\n').toStdString();
  // Five lines in all: "NO DATA" at the time-out, then two lines for each of the two errors 750 ms
  // later.
  EXPECT_EQ(logs.lines().size(), 1 + 2 * 2) << "each error is its text and where it was raised";
  EXPECT_TRUE(content->isVisible());
  EXPECT_EQ(names(0), (QStringList{"Internet service", "Water", "rent"}));
  time.advance(milliseconds(30000 - 1));
  EXPECT_EQ(fetches().size(), 2) << "one retry for the two failed calls, 30 s later";
  time.advance(milliseconds(1));
  EXPECT_EQ(fetches().size(), 3);
}

TEST_F(BillsTest, AnswersOfTheWrongKindAreErrorsAndTheLastAnswerToArriveWins) {
  showSampleDays();
  // Each of these parses as JSON but is not an object, not even the text that holds "{}". They
  // give one error each, unlike the two of a time-out, and leave the days on screen alone.
  for (const char* wrong : {"null", "\"{}\"", "[]", "3"}) {
    content->updateData(*holder.record());
    time.advance(milliseconds(750));
    logs.clear();
    answerLatest(Json::parse(wrong));
    time.advance(milliseconds(750));
    EXPECT_EQ(logs.starting(QStringLiteral("Expected a JSON object")).size(), 1) << wrong;
    EXPECT_EQ(names(0).size(), 3) << "the days stay";
  }
  // Two fetches at once; the later one is answered first, the earlier one's answer arrives last.
  content->updateData(*holder.record());
  time.advance(milliseconds(750));
  content->updateData(*holder.record());
  time.advance(milliseconds(750));
  const int later = static_cast<int>(fetches().size()) - 1;
  Json one = billDays();
  one["bills"] = Json::array({one["bills"][1]});
  answer(later, one);
  time.advance(milliseconds(750 + 760));
  EXPECT_EQ(names(0), QStringList{"Water"});
  answer(later - 1, billDays());
  time.advance(milliseconds(750 + 760));
  EXPECT_EQ(names(0), (QStringList{"Internet service", "Water", "rent"}));
}

// Names compare unit by unit, with no regard to language: "W" (0x57) comes before "r" (0x72), "z"
// (0x7A) before "é" (0xE9), and a name before a longer one that starts with it. The emoji begins
// with the unit 0xD83D, below 0xFF21.
TEST_F(BillsTest, BillsSortByUtf16UnitsAndOneThatCannotBeSortedLeavesTheRestUnsorted) {
  struct Case {
    QStringList names;
    QStringList sorted;
  };
  const Case cases[] = {
      {{"rent", "Water"}, {"Water", "rent"}},
      {{"ab", "a", ""}, {"", "a", "ab"}},
      {{"z", QString::fromUtf8("\u00e9")}, {"z", QString::fromUtf8("\u00e9")}},
      // UTF-16 puts a surrogate pair (an emoji) before U+FF21, where code points would not.
      {{QString::fromUtf8("\uff21"), QString::fromUtf8("\U0001F600")},
       {QString::fromUtf8("\U0001F600"), QString::fromUtf8("\uff21")}},
  };
  for (const Case& c : cases) {
    Json bills = Json::array();
    for (const QString& name : c.names) {
      bills.push_back({{"name", name.toStdString()}});
    }
    BillsDayListWidget::sortBillsList(bills);
    QStringList sorted;
    for (const Json& bill : bills) {
      sorted << json::toQString(bill["name"]);
    }
    EXPECT_EQ(sorted, c.sorted) << c.names.join(',').toStdString();
  }
  // A name that is not a text makes the sort throw. The array must then still be in its old order,
  // so a half-sorted list never reaches the caller.
  Json broken = Json::parse(R"([{"name":"b"},{"name":2},{"name":"a"}])");
  EXPECT_ANY_THROW(BillsDayListWidget::sortBillsList(broken));
  EXPECT_EQ(broken[0]["name"], "b") << "left as it came";
}

// The owner shown is the list's, not whoever recorded the bill: Water is on Sam's list. Names
// longer than ten characters are cut to ten plus "...", and a minus sign stands after the dollar
// sign. The dot is green for a paid bill on any day, yellow for an unpaid one due today and brown
// for an unpaid one due later.
TEST_F(BillsTest, ItemsShowTheOwnerTheCutNameTheAmountAndThePaymentDot) {
  showSampleDays();
  struct Shown {
    int day;
    int index;
    const char* owner;
    const char* name;
    const char* amount;
    QColor dot;
  };
  const QColor green(0x4C, 0xAF, 0x50), yellow(0xFF, 0xEB, 0x3B), brown(0x79, 0x55, 0x48);
  const Shown shown[] = {
      {0, 0, "Robin", "Internet s...", "$-3.00", yellow},
      {0, 1, "Sam", "Water", "$12.50", green},
      {0, 2, "Robin", "rent", "$950.00", yellow},
      {1, 0, "Robin", "Gym", "$30.00", brown},
      {1, 1, "Sam", "Phone", "$0.00", brown},
      {2, 0, "Robin", "Insurance", "$80.00", green},
  };
  for (const Shown& s : shown) {
    SCOPED_TRACE(s.name);
    BillListItem* i = item(s.day, s.index);
    EXPECT_EQ(i->ownerName()->shownText(), s.owner);
    EXPECT_EQ(i->billName()->shownText(), s.name);
    EXPECT_EQ(i->amount()->shownText(), s.amount);
    EXPECT_EQ(i->dotColor(), s.dot);
    EXPECT_FALSE(i->hasFailed());
  }
  EXPECT_EQ(item(0, 0)->identity(), "vkBillsDayListBillId3");
  EXPECT_EQ(item(0, 1)->picture(), QUrl("https://client.test/images/sam.png"));
  EXPECT_EQ(item(0, 0)->boxColor(), QColor::fromRgba(0xFF4FD694)) << "the darker shade of the green fill";
  EXPECT_EQ(list(0)->headerColor(), QColor::fromRgba(0xFF4FD694));
  EXPECT_EQ(list(0)->textColor(), QColor(Qt::black));
}

// Each of the three lists handles the command for itself and all share one set of day data.
// Today's list closes its item, tomorrow's makes a new one, and the stored bill must still be
// there once with its new date.
TEST_F(BillsTest, AnUpdateMovingABillToTomorrowLeavesOneItemInTomorrowsList) {
  showSampleDays();
  BillListItem* rent = item(0, 2);
  push(R"({"id": 1, "name": "rent", "date_due": "2026-12-16", "balance_forward": "950", "paid_status": 0,
           "payments": "[]", "list_id": 4, "recur_id": 0, "user_id": 7, "object": "bill", "action": "update"})");
  EXPECT_FALSE(rent->isOpen()) << "today's item closes";
  // The closing item stays a row for 1000 ms, so for that time the bill stands in two lists. Code
  // that looks for a bill by its rows must allow for this.
  EXPECT_EQ(names(0), (QStringList{"Internet service", "Water", "rent"})) << "and leaves a second later";
  EXPECT_EQ(names(1), (QStringList{"Gym", "Phone", "rent"}));
  EXPECT_EQ(names(2), (QStringList{"Insurance"}));
  EXPECT_EQ(storedCount(1), 1) << "the third list stored it again in place of the one just added";
  for (const Json& bill : content->dayData()["bills"]) {
    if (bill["id"] == 1) {
      EXPECT_EQ(bill["date_due"], "2026-12-16");
    }
  }
  time.advance(milliseconds(9));
  EXPECT_FALSE(item(1, 2)->isOpen());
  time.advance(milliseconds(1));
  EXPECT_TRUE(item(1, 2)->isOpen()) << "tomorrow's new item opens";
  // With the 9 and 1 ms before, this completes the second after which the closed item leaves.
  time.advance(milliseconds(990));
  EXPECT_EQ(names(0), (QStringList{"Internet service", "Water"}));
  EXPECT_EQ(names(1), (QStringList{"Gym", "Phone", "rent"}));
}

TEST_F(BillsTest, AnUpdateOnTheSameDayKeepsTheItemOpenAndFadesItsTexts) {
  showSampleDays();
  BillListItem* water = item(0, 1);
  push(R"({"id": 2, "name": "Water and sewer", "date_due": "2026-12-15", "balance_forward": "20", "paid_status": 0,
           "list_id": 5, "user_id": 7, "object": "bill", "action": "update"})");
  EXPECT_EQ(item(0, 1), water);
  EXPECT_TRUE(water->isOpen());
  // text() is the new value at once, cut to ten characters, while the screen is still fading the
  // old one out. Tests that want what is on screen read shownText() after a wait.
  EXPECT_EQ(water->billName()->text(), "Water and ...");
  EXPECT_FALSE(water->billName()->isVisible()) << "the changed text fades out first";
  EXPECT_EQ(water->dotColor(), QColor(0xFF, 0xEB, 0x3B));
  // An update for a bill no list shows, due inside the window, opens a new item on its day.
  push(R"({"id": 40, "name": "Tax", "date_due": "2026-12-17", "balance_forward": "5", "list_id": 4, "user_id": 7,
           "object": "bill", "action": "update"})");
  EXPECT_EQ(names(2), (QStringList{"Insurance", "Tax"}));
}

// A series may put bills on several days, so the command's own bill is not added; the days are
// fetched again, three times, and the answers bring the bills. An add with "recur_id" 0 is a
// single bill and goes in directly, with no fetch.
TEST_F(BillsTest, AnAddOfASeriesFetchesThreeTimesWithoutAFade) {
  showSampleDays();
  push(R"({"id": 50, "name": "Loan", "date_due": "2026-12-15", "recur_id": 12, "object": "bill", "action": "add"})");
  EXPECT_EQ(fetches().size(), 4);
  EXPECT_TRUE(content->isVisible());
  EXPECT_EQ(names(0).size(), 3) << "nothing added directly";

  // A missing, null or text "recur_id" says neither series nor single bill. Such an add is
  // dropped: no item, nothing stored and no fetch.
  for (
      const char* bad :
      {R"({"id": 51, "name": "Loan", "date_due": "2026-12-15", "object": "bill", "action": "add"})",
       R"({"id": 51, "name": "Loan", "date_due": "2026-12-15", "recur_id": null, "object": "bill", "action": "add"})",
       R"({"id": 51, "name": "Loan", "date_due": "2026-12-15", "recur_id": "1", "object": "bill", "action": "add"})"}) {
    push(bad);
    EXPECT_EQ(names(0).size(), 3) << bad;
    EXPECT_EQ(storedCount(51), 0) << bad;
  }
  EXPECT_EQ(fetches().size(), 4);

  push(
      R"({"id": 52, "name": "Dentist", "date_due": "2026-12-16", "recur_id": 0, "list_id": 5, "object": "bill", "action": "add"})");
  EXPECT_EQ(names(1), (QStringList{"Dentist", "Gym", "Phone"}));
  EXPECT_EQ(storedCount(52), 1);
  EXPECT_EQ(content->dayData()["bills"].back()["action"], "add") << "stored as it came";
}

// With no answer yet there are no days to change. Even the add, which with "recur_id" 0 would
// otherwise go straight in, must leave the day data an empty object.
TEST_F(BillsTest, CommandsBeforeTheFirstAnswerChangeNothing) {
  content->setAttached(true);
  for (const char* action : {"add", "update", "delete", "delete_series"}) {
    const std::string command =
        std::string(
            R"({"id": 1, "name": "rent", "date_due": "2026-12-15", "recur_id": 0, "object": "bill", "action": ")") +
        action + "\"}";
    push(command.c_str());
  }
  EXPECT_EQ(json::dump(content->dayData()), "{}");
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(list(k)->items().isEmpty());
  }
}

// Series 9 is Gym (id 5, with a payment) and Insurance (id 6, paid but with no payments recorded).
// What protects a bill is its payments, not its paid state, and only a JSON true lifts that: 1 and
// "true" count as not given.
TEST_F(BillsTest, DeleteSeriesRemovesBillsWithPaymentsOnlyWhenIncludePaymentsIsTrue) {
  struct Case {
    const char* include;  // the member's JSON, or nullptr when absent
    QStringList tomorrow;
  };
  // clang-format off
  const Case cases[] = {
      {"true", {}},
      {nullptr, {"Gym"}},
      {"1", {"Gym"}},
      {"\"true\"", {"Gym"}},
      {"false", {"Gym"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.include ? c.include : "absent");
    // The previous case deleted bills from the day data, so each case starts with a new content
    // and a fresh answer.
    content = std::make_unique<ContentBills>(&holder);
    showSampleDays();
    // Left without its closing brace so that the optional member can be added; the brace follows
    // when it is pushed.
    std::string command = R"({"recur_id": 9, "object": "bill", "action": "delete_series")";
    if (c.include) {
      command += std::string(R"(, "include_payments": )") + c.include;
    }
    push((command + "}").c_str());
    time.advance(milliseconds(1000));
    EXPECT_EQ(names(1), c.tomorrow);
    EXPECT_TRUE(names(2).isEmpty()) << "Insurance, paid and without payments, goes in every case";
    EXPECT_EQ(storedCount(5), c.tomorrow.isEmpty() ? 0 : 1);
    EXPECT_EQ(storedCount(4) + storedCount(6), 0);
    EXPECT_EQ(names(0).size(), 3) << "other bills stay";
  }
}

// The id is enough: no date or list is needed to find the bill. It goes from the day data at once,
// while its item closes and stays a row for exactly 1000 ms.
TEST_F(BillsTest, DeleteClosesEveryItemOfTheBillTogether) {
  showSampleDays();
  push(R"({"id": 3, "object": "bill", "action": "delete"})");
  EXPECT_FALSE(item(0, 0)->isOpen());
  EXPECT_EQ(storedCount(3), 0);
  time.advance(milliseconds(999));
  EXPECT_EQ(names(0).size(), 3);
  time.advance(milliseconds(1));
  EXPECT_EQ(names(0), (QStringList{"Water", "rent"}));
}

TEST_F(BillsTest, UserChangesFollowTheRecordUserNotTheListOwner) {
  showSampleDays();
  // Wraps the data in the envelope of a user command and hands it to the content directly, since
  // push() here sends bill commands.
  auto user = [this](const char* data) {
    Json message = Json::object();
    message["type"] = "command";
    message["action"] = "user";
    message["data"] = Json::parse(data);
    content->processCommand(message);
  };
  // Sam owns list 5 but recorded none of the bills.
  user(R"({"object": "user", "action": "name_changed", "userId": 8, "name": "Samuel"})");
  time.advance(milliseconds(1000));
  EXPECT_EQ(item(0, 1)->ownerName()->shownText(), "Sam");
  EXPECT_EQ(content->dayData()["lists"][1]["user"]["name"], "Sam");

  user(R"({"object": "user", "action": "name_changed", "userId": 7, "name": "Robin B."})");
  user(R"({"object": "user", "action": "profile_picture_updated", "userId": 7, "picture": "robin-2.webp"})");
  time.advance(milliseconds(1000));
  EXPECT_EQ(item(0, 0)->ownerName()->shownText(), "Robin B.");
  EXPECT_EQ(item(2, 0)->picture(), QUrl("https://client.test/images/robin-2.webp"));
  EXPECT_EQ(content->dayData()["lists"][0]["user"]["name"], "Robin B.");

  // A user command of the wrong shape is dropped whole.
  user(R"({"object": "user", "action": "name_changed", "userId": "7", "name": "X"})");
  EXPECT_EQ(content->dayData()["lists"][0]["user"]["name"], "Robin B.");
  // The log is not cleared in this test, so the count of one also shows that the commands before
  // it were taken and not dropped.
  EXPECT_EQ(logs.starting(QStringLiteral("A day list dropped a command")).size(), 1);
}

// The bills of an ended share go at once, without the second that a deleted bill's item takes to
// close: no time passes before the names are read.
TEST_F(BillsTest, AShareEndedInsideABillCommandTakesItsBillsAway) {
  showSampleDays();
  push(R"({"object": "bill", "action": "delete_share", "list_id": 5})");
  EXPECT_EQ(names(0), (QStringList{"Internet service", "rent"}));
  EXPECT_EQ(names(1), (QStringList{"Gym"}));
  push(R"({"object": "bill", "action": "delete_share", "list_id": "4"})");
  EXPECT_EQ(names(0).size(), 2) << "a text never matches";
}

// A day's items are made in sorted order and the load stops at the first bill it cannot read.
// Internet service comes before Water and is kept, rent comes after and is not made. The other
// days load on their own and are complete.
TEST_F(BillsTest, ABalanceSentAsANumberStopsThatDaysLoadThereAndTheRestGoesOn) {
  Json broken = billDays();
  broken["bills"][1]["balance_forward"] = 12.5;  // "Water", second of today's
  content->setAttached(true);
  answerLatest(broken);
  time.advance(milliseconds(750 + 760));
  EXPECT_EQ(names(0), (QStringList{"Internet service"})) << "the items before it stay";
  EXPECT_EQ(names(1), (QStringList{"Gym", "Phone"}));
  EXPECT_EQ(names(2), (QStringList{"Insurance"}));
  EXPECT_FALSE(logs.starting(QStringLiteral("\"balance_forward\" must be a text")).isEmpty());
  push(
      R"({"id": 60, "name": "Gas", "date_due": "2026-12-16", "balance_forward": 3, "object": "bill", "action": "update"})");
  EXPECT_EQ(names(1), (QStringList{"Gym", "Phone"})) << "a command carrying such a bill fails";
}

// The content may go while its fetch is under way. The link keeps the request and its time-out,
// and an answer that comes later must not reach the content that is gone.
TEST_F(BillsTest, ADiscardedContentStopsAndIgnoresLateAnswers) {
  const int before = time.pendingTimers();
  content->setAttached(true);
  content.reset();
  EXPECT_EQ(time.pendingTimers(), before + 1) << "only the request's time-out, which the link owns";
  EXPECT_NO_FATAL_FAILURE(answerLatest(billDays()));
  // Long enough for several of the 3 s date checks and for the 5 s time-out, had any of them still
  // led to a fetch.
  time.advance(milliseconds(10000));
  EXPECT_EQ(fetches().size(), 1) << "no date check runs any more";
}

// The view keeps a delegate per row: only real changes reach it as row changes, and an empty day
// (never filled) reloads as safely as a full one.
TEST_F(BillsTest, ABillMovedToAnEarlierDayStaysInTheDayDataOnce) {
  showSampleDays();
  // Insurance moves from the day after to today: today's list takes it before the day after's
  // list lets its item go.
  push(
      R"({"object":"bill","action":"update","id":6,"name":"Insurance","date_due":"2026-12-15","balance_forward":"80","paid_status":3,"payments":"[]","list_id":4,"recur_id":9,"user_id":7})");
  time.advance(milliseconds(1000));
  EXPECT_EQ(names(0), (QStringList{"Insurance", "Internet service", "Water", "rent"}));
  EXPECT_TRUE(names(2).isEmpty());
  EXPECT_EQ(storedCount(6), 1);
  // Reloading the lists from the day data shows whether the bill is really stored under its new
  // day, or only the items on screen were right.
  content->updateData(*holder.record());  // a redraw reads the day data again
  time.advance(milliseconds(750));
  EXPECT_EQ(names(0), (QStringList{"Insurance", "Internet service", "Water", "rent"}));
  EXPECT_TRUE(names(2).isEmpty());
}

// The record names lists 4 and 5, and a pushed bill is held against them before it is shown or
// stored. Otherwise an update for an unknown bill opens a new item, so updates need the check as
// much as adds do.
TEST_F(BillsTest, ABillOfAListTheWidgetDoesNotNameIsNotShown) {
  showSampleDays();
  // List 9 is another member's: neither an add nor an update of one of its bills shows here.
  push(
      R"({"object":"bill","action":"add","id":50,"name":"Secret","date_due":"2026-12-15","balance_forward":"5","paid_status":0,"payments":"[]","list_id":9,"recur_id":0,"user_id":9})");
  push(
      R"({"object":"bill","action":"update","id":51,"name":"Private","date_due":"2026-12-16","balance_forward":"5","paid_status":0,"payments":"[]","list_id":9,"recur_id":0,"user_id":9})");
  EXPECT_EQ(names(0), (QStringList{"Internet service", "Water", "rent"}));
  EXPECT_EQ(names(1), (QStringList{"Gym", "Phone"}));
  EXPECT_EQ(storedCount(50) + storedCount(51), 0);
  // A bill of a named list moved onto another member's list leaves the screen.
  push(
      R"({"object":"bill","action":"update","id":1,"name":"rent","date_due":"2026-12-15","balance_forward":"950","paid_status":0,"payments":"[]","list_id":9,"recur_id":0,"user_id":7})");
  time.advance(milliseconds(1000));
  EXPECT_EQ(names(0), (QStringList{"Internet service", "Water"}));
}

// An answer is used 750 ms after it arrives and replaces the day data. A command applied in
// between would be wiped out with the old data, so it is held back and applied on top of the new
// days.
TEST_F(BillsTest, ACommandWhileAnAnswerWaitsIsAppliedAfterIt) {
  showSampleDays();
  content->updateData(*holder.record());
  time.advance(milliseconds(750));
  answerLatest(billDays());
  time.advance(milliseconds(300));  // inside the 750 ms before the answer is used
  push(
      R"({"object":"bill","action":"add","id":60,"name":"Alarm","date_due":"2026-12-15","balance_forward":"9","paid_status":0,"payments":"[]","list_id":4,"recur_id":0,"user_id":7})");
  // The 450 ms complete the answer's 750; the items are then made after 750 ms and open 10 ms
  // later.
  time.advance(milliseconds(450 + 750 + 10));
  EXPECT_EQ(names(0), (QStringList{"Alarm", "Internet service", "Water", "rent"}));
  EXPECT_EQ(storedCount(60), 1);
  EXPECT_TRUE(item(0, 0)->isOpen());
}

// The column is 1100 high and the page 400, so the last offset is 1100 - 400 = 700. A step is 300,
// which keeps 100 of the old page in view: 0, 300, 600, then 700 in place of 900, then the top
// again.
TEST_F(BillsTest, ATallColumnPagesEveryTenSecondsWithAFadeAndAShortOneStaysAtTheTop) {
  showSampleDays();
  content->setPageHeight(400);
  content->setColumnHeight(1100);
  struct Step {
    int atMs;
    qreal offset;
    bool shown;
  };
  // Out over the whole beats within 375 ms (four, as the view's fade takes), the step on the last
  // of them, in again; the last page ends at the column's end, then the top.
  const Step steps[] = {{9999, 0, true},     {10000, 0, false},  {10319, 0, false},  {10320, 300, true},
                        {20000, 300, false}, {20320, 600, true}, {30320, 700, true}, {40320, 0, true}};
  int at = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.atMs);
    // The times in the table count from the start of paging, so each round advances by the
    // difference to the one before.
    time.advance(milliseconds(step.atMs - at));
    at = step.atMs;
    EXPECT_EQ(content->pageOffset(), step.offset);
    EXPECT_EQ(content->isPageShown(), step.shown);
  }
  time.advance(milliseconds(10000));
  EXPECT_EQ(content->pageOffset(), 300);
  content->setColumnHeight(390);  // the column shrank below the tile
  EXPECT_EQ(content->pageOffset(), 0);
  time.advance(milliseconds(60000));
  EXPECT_EQ(content->pageOffset(), 0);
  EXPECT_TRUE(content->isPageShown());
}

// Columns that page on one board fade in the same beats: they step on one clock, and one that
// starts paging while another does keeps its top at least 10 s, to the clock's next tick but one.
TEST_F(BillsTest, PagingColumnsStepTogetherOnOneClock) {
  showSampleDays();
  content->setPageHeight(400);
  content->setColumnHeight(1100);
  // The second column starts 4 s into the first one's interval. The tick at 10 s would leave its
  // top up for 6 s, too short, so it sits that one out and first steps at 20 s, after 16 s.
  time.advance(milliseconds(4000));
  ContentBills other(&holder);
  other.setPageHeight(400);
  other.setColumnHeight(1100);
  time.advance(milliseconds(6000));
  EXPECT_FALSE(content->isPageShown()) << "the first steps 10 s after it began to page";
  EXPECT_TRUE(other.isPageShown()) << "6 s after it began: it holds its top";
  time.advance(milliseconds(10000));
  EXPECT_FALSE(content->isPageShown());
  EXPECT_FALSE(other.isPageShown()) << "in the same instant";
  // Past the 320 ms of the fade-out, so both offsets have changed: the second step for the first
  // column, the first for the other.
  time.advance(milliseconds(400));
  EXPECT_EQ(content->pageOffset(), 600);
  EXPECT_EQ(other.pageOffset(), 300);

  other.setColumnHeight(390);  // it stops paging; the first goes on alone
  time.advance(milliseconds(9600));
  EXPECT_FALSE(content->isPageShown());
  EXPECT_TRUE(other.isPageShown());
  EXPECT_EQ(other.pageOffset(), 0);
}

// Counts a day list's row changes as the view hears them.
struct RowChanges {
  // The slots capture this, so a counter must stay where it was built for as long as its list may
  // change rows. Inserts keep the first row of each signal; the other changes are only counted.
  explicit RowChanges(DayListWidget* list) {
    QObject::connect(list, &QAbstractItemModel::rowsInserted,
                     [this](const QModelIndex&, int first, int) { insertedAt.append(first); });
    QObject::connect(list, &QAbstractItemModel::rowsRemoved, [this] { ++removed; });
    QObject::connect(list, &QAbstractItemModel::rowsMoved, [this] { ++moved; });
    QObject::connect(list, &QAbstractItemModel::modelReset, [this] { ++reset; });
  }
  QList<int> insertedAt;
  int removed = 0;
  int moved = 0;
  int reset = 0;
};

// The view keeps a delegate per row: only real changes reach it as row changes, and an empty day
// (never filled) reloads as safely as a full one.
TEST_F(BillsTest, RowsChangeOnlyWhereItemsComeGoOrMove) {
  showSampleDays();
  DayListWidget* empty = list(2);
  Json noneAfter = billDays();
  noneAfter["bills"].erase(5);  // Insurance, the day after's only bill
  // Connected before the answer without Insurance comes, so the one removal is counted. The
  // redraws after it must add nothing: an empty day has no rows to take out or put in.
  RowChanges emptyRows(empty);
  content->updateData(*holder.record());
  time.advance(milliseconds(750));
  answerLatest(noneAfter);
  time.advance(milliseconds(750 + 750 + 1000));
  ASSERT_EQ(empty->rowCount(), 0);
  EXPECT_EQ(emptyRows.removed, 1);
  for (int redraw = 0; redraw < 2; ++redraw) {
    content->updateData(*holder.record());  // fades out and in: reloads of an empty day
    time.advance(milliseconds(750));
  }
  EXPECT_EQ(empty->rowCount(), 0);
  EXPECT_EQ(emptyRows.removed, 1);
  EXPECT_TRUE(emptyRows.insertedAt.isEmpty());

  DayListWidget* today = list(0);
  RowChanges rows(today);
  push(
      R"({"object":"bill","action":"add","id":30,"name":"Alarm","date_due":"2026-12-15","balance_forward":"9","paid_status":0,"payments":"[]","list_id":4,"recur_id":0,"user_id":7})");
  EXPECT_EQ(rows.insertedAt, QList<int>{0}) << "sorted in at its place";
  EXPECT_EQ(names(0), (QStringList{"Alarm", "Internet service", "Water", "rent"}));
  // Renamed to sort last: one move, nothing made anew.
  push(
      R"({"object":"bill","action":"update","id":30,"name":"zoo","date_due":"2026-12-15","balance_forward":"9","paid_status":0,"payments":"[]","list_id":4,"recur_id":0,"user_id":7})");
  // A new name that changes the sort place must reach the view as a move. A removal and an insert
  // would give the same names but make the view drop the delegate and build another.
  EXPECT_EQ(rows.moved, 1);
  EXPECT_EQ(names(0), (QStringList{"Internet service", "Water", "rent", "zoo"}));
  time.advance(milliseconds(1000));
  content->updateData(*holder.record());
  time.advance(milliseconds(750));
  // A redraw with the same bills matches the items by identity and sends no row changes, so the
  // insert of "Alarm" is still the only one.
  EXPECT_EQ(rows.insertedAt.size(), 1);
  EXPECT_EQ(rows.removed + rows.reset + emptyRows.reset, 0);
  EXPECT_EQ(today->data(today->index(3), DayListWidget::ItemRole).value<QObject*>(), item(0, 3));
  // Four rows are left, so index 4 lies past the end and gives an invalid value, not an item.
  EXPECT_FALSE(today->data(today->index(4), DayListWidget::ItemRole).isValid());
}

// The record's type text alone picks the class here; nothing else is set. With no parent given,
// the test takes ownership of the view through the unique_ptr.
TEST_F(BillsTest, TheBillTypeGetsTheBillsContent) {
  auto record = std::make_shared<DataWidget>();
  record->type = QStringLiteral("bill");
  RecordHolder h;
  h.setRecord(record);
  std::unique_ptr<ContentView> view(WidgetContent::getWidget(&h, nullptr));
  EXPECT_NE(qobject_cast<ContentBills*>(view.get()), nullptr);
  EXPECT_TRUE(view->viewSource().toString().endsWith("ContentBills.qml"));
}

}  // namespace
}  // namespace nestbay
