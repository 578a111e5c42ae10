// Reading the display record: types checked key by key, in the record's own order.

#include "common/data_classes/data_display.h"

#include <gtest/gtest.h>

namespace nestbay {
namespace {

// One record text with its expected outcome. The check also runs after a failed load, because a
// load that stops keeps the fields it had read before the bad key.
struct Case {
  const char* name;
  const char* json;
  bool fails;
  std::function<void(const DataDisplay&)> check;
};

TEST(DataDisplayLoad, Cases) {
  const Case cases[] = {
      {"defaults", "{}", false,
       [](const DataDisplay& d) {
         EXPECT_EQ(d.id, 0);
         EXPECT_EQ(d.name, "");
         EXPECT_FALSE(d.showTitle);
         // Not zero: a record without a title size shows it at normal scale. The next check is the
         // other default that is not empty, the palette word "Blue".
         EXPECT_EQ(d.fontSizeTitle, 1.0);
         EXPECT_EQ(d.backgroundColor, "Blue");
         EXPECT_EQ(d.nightModeStart, "00:00:00");
         EXPECT_EQ(d.nightModeStop, "00:00:00");
         EXPECT_EQ(d.userId, 0);
       }},
      {"full record", R"({"id":12,"guid":"g","name":"Kitchen","show_title":1,"font_size_title":"1.5",
         "show_time_date":"1","is_doing_random_bg_color":0,"background_color":"4280361249",
         "night_mode_enabled":1,"night_mode_start":"22:00:00","night_mode_stop":"06:30:00","user_id":7,
         "text_color":"White","time_date_format":"x","last_updated":"2026-12-01","last_updated_user_id":7,
         "is_deleted":1,"created_on":"2026-01-01","unknown":[1]})",
       false,
       [](const DataDisplay& d) {
         // The text above also has keys this check does not look at, among them "unknown" with an
         // array. Keys the record does not know must not stop the load.
         EXPECT_EQ(d.id, 12);
         EXPECT_EQ(d.name, "Kitchen");
         EXPECT_TRUE(d.showTitle);
         // The size is sent as text and stored as a number.
         EXPECT_EQ(d.fontSizeTitle, 1.5);
         EXPECT_TRUE(d.showTimeDate);
         EXPECT_FALSE(d.isDoingRandomBgColor);
         // Kept as the text it came in; loading does not turn it into a colour.
         EXPECT_EQ(d.backgroundColor, "4280361249");
         EXPECT_TRUE(d.nightModeEnabled);
         EXPECT_EQ(d.nightModeStart, "22:00:00");
         EXPECT_EQ(d.nightModeStop, "06:30:00");
         EXPECT_EQ(d.userId, 7);
       }},
      {"booleans only from 1 and \"1\"",
       R"({"show_title":true,"show_time_date":"true","is_doing_random_bg_color":"0","night_mode_enabled":null})", false,
       [](const DataDisplay& d) {
         // Just the number 1 and the text "1" switch a flag on. JSON true, "true", "0" and null
         // all read as off and raise no error, so here a null is accepted where other keys refuse
         // it.
         EXPECT_FALSE(d.showTitle);
         EXPECT_FALSE(d.showTimeDate);
         EXPECT_FALSE(d.isDoingRandomBgColor);
         EXPECT_FALSE(d.nightModeEnabled);
       }},
      {"font size as a number stops the load", R"({"name":"A","font_size_title":1.5,"user_id":3})", true,
       [](const DataDisplay& d) {
         // Shows where the load stopped: the name comes before the bad font size and is stored,
         // the size keeps its default of 1.0, and the user id after it is not read.
         EXPECT_EQ(d.name, "A");
         EXPECT_EQ(d.fontSizeTitle, 1.0);
         EXPECT_EQ(d.userId, 0);
       }},
      {"font size text that is no number", R"({"font_size_title":"big"})", true,
       [](const DataDisplay& d) { EXPECT_EQ(d.fontSizeTitle, 1.0); }},
      {"a null stops the load even where nothing is stored", R"({"id":4,"last_updated":null,"name":"B"})", true,
       [](const DataDisplay& d) {
         // "last_updated" has no field of its own here, yet its type is still checked. The id
         // before it is kept and the name after it is lost.
         EXPECT_EQ(d.id, 4);
         EXPECT_EQ(d.name, "");
       }},
      {"an id as text", R"({"id":"5"})", true, [](const DataDisplay& d) { EXPECT_EQ(d.id, 0); }},
      {"a real user id", R"({"user_id":2.0})", true, [](const DataDisplay& d) { EXPECT_EQ(d.userId, 0); }},
      {"a name as number", R"({"user_id":2,"name":5})", true, [](const DataDisplay& d) { EXPECT_EQ(d.userId, 2); }},
      {"a negative user id", R"({"user_id":-3})", false, [](const DataDisplay& d) { EXPECT_EQ(d.userId, -3); }},
  };
  for (const Case& c : cases) {
    // Adds the row's name to failures, including those raised inside the check function, whose own
    // messages do not name the row.
    SCOPED_TRACE(c.name);
    DataDisplay record;
    // Parsed outside the checks below, so a mistake in a row's text cannot pass for the expected
    // load failure.
    const Json object = Json::parse(c.json);
    if (c.fails) {
      EXPECT_ANY_THROW(record.loadData(object));
    } else {
      EXPECT_NO_THROW(record.loadData(object));
    }
    c.check(record);
  }
}

// A second load on the same record changes the keys it is given and resets nothing. The second
// object has just show_title, so the name and user id of the first must still be there.
TEST(DataDisplayLoad, UpdatesInPlaceKeepingWhatTheObjectDoesNotName) {
  DataDisplay record;
  record.loadData(Json::parse(R"({"name":"First","user_id":3})"));
  record.loadData(Json::parse(R"({"show_title":"1"})"));
  EXPECT_EQ(record.name, "First");
  EXPECT_EQ(record.userId, 3);
  EXPECT_TRUE(record.showTitle);
}

}  // namespace
}  // namespace nestbay
