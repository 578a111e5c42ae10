// What the day-list contents share: the darker shade, whose name and picture an item shows, where
// pictures come from, and reading a bill.

#include "app_test.h"
#include "packages/bills/data_bill.h"
#include "packages/common/day_list/day_list_support.h"

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::AppTest;
using namespace day_list;

// Checks the helpers behind day-list items and the loading of a DataBill, using literal colours
// and JSON. listOwnerId and getUserNameProfile search the same array, the first by list id and the
// second by user id. No match gives a default value, while a malformed entry met during the search
// throws. The picture and bill tests rely on shared state, the settings and the test clock, which
// they set before making their calls.
class DayListSupportTest : public AppTest {};

TEST_F(DayListSupportTest, DarkerShadeTakes26FromEachChannelDownToZeroAndKeepsAlpha) {
  // Red 0x69 is 105, less 26 is 79 or 0x4F; green goes from 0xF0 to 0xD6 and blue from 0xAE to
  // 0x94.
  EXPECT_EQ(darkerShade(QColor::fromRgba(0xFF69F0AE)), QColor::fromRgba(0xFF4FD694));
  EXPECT_EQ(darkerShade(QColor::fromRgba(0x8A000000)), QColor::fromRgba(0x8A000000));
  EXPECT_EQ(darkerShade(QColor::fromRgba(0xB3FFFFFF)), QColor::fromRgba(0xB3E5E5E5));
  // Red 0x19 is 25 and stops at 0 instead of wrapping round; blue 0x1A is exactly 26; green 0x20
  // is 32 and leaves 6.
  EXPECT_EQ(darkerShade(QColor::fromRgba(0xFF19201A)), QColor::fromRgba(0xFF000600));
}

TEST_F(DayListSupportTest, OwnerNameAndPictureComeFromTheListsArray) {
  const Json lists = Json::parse(R"([
    {"list": {"id": 4, "user_id": 7}, "user": {"id": 7, "name": "Robin", "profile_image": "robin.webp"}},
    {"list": {"id": 5, "user_id": 9}, "user": null},
    {"list": {"id": 4, "user_id": 8}, "user": {"id": 8, "name": "Sam", "profile_image": "sam.png"}}
  ])");
  EXPECT_EQ(listOwnerId(lists, 4), 7) << "the first entry of the list";
  EXPECT_EQ(listOwnerId(lists, 5), 9);
  // 0 stands for "no such list", so it cannot serve as a real owner id.
  EXPECT_EQ(listOwnerId(lists, 6), 0);
  EXPECT_EQ(getUserNameProfile(lists, 8).name, "Sam");
  const UserNameProfile unknown = getUserNameProfile(lists, 9);
  EXPECT_EQ(unknown.name, "Unknown Name") << "owns a list but has no user entry";
  EXPECT_EQ(unknown.profileImage, "profile-unknown.webp");

  // The broken entry comes before the matching one, and the search throws there instead of
  // skipping it.
  EXPECT_ANY_THROW(listOwnerId(Json::parse(R"([{"user": {"id": 7}}, {"list": {"id": 4, "user_id": 7}}])"), 4))
      << "an entry without its list object";
  EXPECT_ANY_THROW(getUserNameProfile(Json::parse(R"([{"user": {"id": 7, "name": 3, "profile_image": "a"}}])"), 7));
}

TEST_F(DayListSupportTest, APictureAddressStaysInsideTheImagesFolder) {
  Settings s = settings();
  s.clientBaseUrl = QStringLiteral("https://client.test/");
  setSettings(s);
  EXPECT_EQ(getProfileImage("robin.webp"), QUrl("https://client.test/images/robin.webp"));
  EXPECT_EQ(getProfileImage("a b.png").toEncoded(), "https://client.test/images/a%20b.png");
  // The slash is percent-encoded, so the text remains one path segment below images instead of
  // climbing out of it.
  EXPECT_EQ(getProfileImage("../secret").toEncoded(), "https://client.test/images/..%2Fsecret");
  EXPECT_EQ(getProfileImage("x?y#z").path(), "/images/x?y#z") << "one name, not a query";
  // Dots are not percent-encoded, so "." and ".." would still act as path steps; like the empty
  // name, they give an empty address.
  for (const char* none : {"", ".", ".."}) {
    EXPECT_TRUE(getProfileImage(QString::fromLatin1(none)).isEmpty()) << none;
  }
}

TEST_F(DayListSupportTest, ABillIsReadKeyByKeyUntilAValueOfTheWrongType) {
  // The clock is set before a bill is made, because dateDue takes the current day as its default.
  time.setNow(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
  const DataBill fresh;
  EXPECT_EQ(fresh.dateDue, "2026-12-15") << "due today unless told";
  EXPECT_EQ(fresh.payments, "[]");

  // The balance arrives as text and its outer spaces are ignored. The "x" in amount_due, the null
  // is_recur and the unknown key extra do not stop the load.
  const DataBill full(Json::parse(R"({"id": 12, "name": "Rent", "date_due": "2026-12-16", "balance_forward": " 12.5 ",
    "paid_status": 3, "payments": "[1]", "list_id": 4, "recur_id": 9, "user_id": 7, "amount_due": "x", "memo": "",
    "is_recur": null, "category_id": 1, "object": "bill", "action": "add", "extra": null})"));
  EXPECT_EQ(full.id, 12);
  EXPECT_EQ(full.name, "Rent");
  EXPECT_EQ(full.dateDue, "2026-12-16");
  EXPECT_EQ(full.balanceForward, 12.5);
  EXPECT_EQ(full.paidStatus, 3);
  EXPECT_EQ(full.payments, "[1]");
  EXPECT_EQ(full.listId, 4);
  EXPECT_EQ(full.recurId, 9);
  EXPECT_EQ(full.userId, 7);

  struct Case {
    const char* json;
    qint64 id;      // what was read before the bad key
    QString name;
  };
  // Keys are read in the order written. In the fourth row name precedes the bad memo and is kept,
  // while id follows it and stays 0. The third row shows that 1.0 is not accepted as an id.
  const Case cases[] = {
      {R"({"id": 1, "name": null, "list_id": 4})", 1, ""},
      {R"({"id": 1, "name": "a", "balance_forward": 12.5, "list_id": 4})", 1, "a"},
      {R"({"name": "a", "id": 1.0})", 0, "a"},
      {R"({"name": "a", "memo": 3, "id": 2})", 0, "a"},
      {R"({"name": "a", "category_id": "1", "id": 2})", 0, "a"},
  };
  for (const Case& c : cases) {
    DataBill bill;
    EXPECT_ANY_THROW(bill.loadData(Json::parse(c.json))) << c.json;
    EXPECT_EQ(bill.id, c.id) << c.json;
    EXPECT_EQ(bill.name, c.name) << c.json;
    EXPECT_EQ(bill.listId, 0) << "keys after the bad one are not read: " << c.json;
  }
  for (const char* amount : {"nan", "inf", "", "1,5"}) {
    // Starting from 7 shows that an unreadable amount sets the balance to 0 and does not leave the
    // old one.
    DataBill bill(Json{{"balance_forward", "7"}});
    bill.loadData(Json{{"balance_forward", amount}});
    EXPECT_EQ(bill.balanceForward, 0) << amount;
  }
  EXPECT_ANY_THROW(DataBill(Json::parse("[]")));
}

}  // namespace
}  // namespace nestbay
