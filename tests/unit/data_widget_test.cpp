// The widget record: strict reading, its map form and its copy.

#include "common/data_classes/data_widget.h"

#include <gtest/gtest.h>

namespace nestbay {
namespace {

TEST(DataWidgetLoad, Cases) {
  // A row gives the JSON, whether loading it must throw, and a check of the record afterwards. For
  // failing rows the check looks at what was kept up to the bad key.
  struct Case {
    const char* name;
    const char* json;
    bool fails;
    std::function<void(const DataWidget&)> check;
  };
  const Case cases[] = {
      {"defaults of an empty object", "{}", false, [](const DataWidget& w) { EXPECT_EQ(w, DataWidget()); }},
      {"font size as text", R"({"font_size_title":"1.5","font_size_body":"2"})", false,
       [](const DataWidget& w) {
         // Both sizes are sent as text here. A real number is accepted too, but the integer row
         // further down throws: 1.5 and "2" are fine while a bare 2 is not.
         EXPECT_EQ(w.fontSizeTitle, 1.5);
         EXPECT_EQ(w.fontSizeBody, 2.0);
       }},
      {"font size as real", R"({"font_size_title":1.5})", false,
       [](const DataWidget& w) { EXPECT_EQ(w.fontSizeTitle, 1.5); }},
      {"font size as integer", R"({"font_size_title":2})", true,
       [](const DataWidget& w) { EXPECT_EQ(w.fontSizeTitle, 1.0); }},
      {"font size text that is no number", R"({"font_size_body":"big"})", true, [](const DataWidget&) {}},
      {"is_deleted 1", R"({"is_deleted":1})", false, [](const DataWidget& w) { EXPECT_TRUE(w.isDeleted); }},
      {"is_deleted 1.0", R"({"is_deleted":1.0})", false, [](const DataWidget& w) { EXPECT_TRUE(w.isDeleted); }},
      {"is_deleted \"1\"", R"({"is_deleted":"1"})", false, [](const DataWidget& w) { EXPECT_TRUE(w.isDeleted); }},
      {"is_deleted true", R"({"is_deleted":true})", false, [](const DataWidget& w) { EXPECT_FALSE(w.isDeleted); }},
      {"is_deleted \"true\", 0, \"0\", null never fail", R"({"is_deleted":"true","is_deleted":0})", false,
       [](const DataWidget& w) { EXPECT_FALSE(w.isDeleted); }},
      {"keys differing in case are ignored", R"({"ID":5,"Width":3,"Color":"Red"})", false,
       [](const DataWidget& w) { EXPECT_EQ(w, DataWidget()); }},
      {"id as text", R"({"id":"5"})", true, [](const DataWidget& w) { EXPECT_EQ(w.id, 0); }},
      {"width as 3.0", R"({"width":3.0})", true, [](const DataWidget& w) { EXPECT_EQ(w.width, 0); }},
      {"data as an object", R"({"data":{"lists":[1]}})", true, [](const DataWidget& w) { EXPECT_EQ(w.data, "{}"); }},
      {"null is a type error", R"({"guid":null})", true, [](const DataWidget&) {}},
      {"partial load", R"({"id":7,"color":"Red","width":"x","height":2})", true,
       [](const DataWidget& w) {
         // Built from a default record so that one comparison covers all fields. The id and colour
         // come before the bad width and are kept; the height of 2 comes after it, so it must
         // still be the default.
         DataWidget expected;
         expected.id = 7;
         expected.color = QStringLiteral("Red");
         EXPECT_EQ(w, expected);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new record for each row, since loading updates in place and values from the row before
    // would stay.
    DataWidget record;
    if (c.fails) {
      EXPECT_ANY_THROW(record.loadData(Json::parse(c.json)));
    } else {
      EXPECT_NO_THROW(record.loadData(Json::parse(c.json)));
    }
    c.check(record);
  }
}

TEST(DataWidgetMap, AllTwentyKeysInOrderByteForByte) {
  // The whole text is compared, so a renamed key, a changed order or another number form fails.
  // The ".0" of the font sizes matters: loadData refuses an integer there, so a map that wrote 1
  // could not be read back.
  EXPECT_EQ(DataWidget().getMap().dump(),
            R"({"id":0,"guid":"","width":0,"height":0,"pos_top":0,"pos_left":0,"type":"","sub_type":"","data":"{}",)"
            R"("font_size_title":1.0,"font_size_body":1.0,"color":"Green","min_width":1,"min_height":1,"max_width":12,)"
            R"("max_height":4,"last_updated":"","last_updated_user_id":0,"is_deleted":false,"created_on":""})");
  // The constructor loads the object directly. The values are chosen in forms that the map must
  // change: a size as text, and a deleted flag as "1".
  const DataWidget loaded(Json::parse(
      R"({"id":3,"type":"bill","data":"{\"lists\":[4]}","font_size_title":"2","font_size_body":1.25,"is_deleted":"1"})"));
  const std::string map = loaded.getMap().dump();
  // The widget's data stays one escaped string and is not unfolded into a nested object, which
  // loadData would refuse.
  EXPECT_NE(map.find(R"("data":"{\"lists\":[4]}")"), std::string::npos) << map;
  // The text "2" was stored as a number and comes out as 2.0, while 1.25 passes through as it is.
  EXPECT_NE(map.find(R"("font_size_title":2.0,"font_size_body":1.25)"), std::string::npos) << map;
  // The flag is written as a JSON boolean, whatever form it was read from.
  EXPECT_NE(map.find(R"("is_deleted":true)"), std::string::npos) << map;
}

TEST(DataWidgetClone, CopiesEverythingButTheDeletedFlag) {
  // Apart from "data", the fields have values that differ from the defaults, so a field that
  // clone() forgot would make the copy unequal.
  DataWidget record(Json::parse(
      R"({"id":9,"guid":"g","width":3,"height":2,"pos_top":1,"pos_left":6,"type":"meals","sub_type":"s","data":"{}",)"
      R"("font_size_title":1.5,"font_size_body":"0.75","color":"Purple","min_width":2,"min_height":2,"max_width":6,)"
      R"("max_height":3,"last_updated":"2026-12-01","last_updated_user_id":4,"is_deleted":1,"created_on":"2026-01-01"})"));
  // Checked first, because a clear flag on the copy proves nothing unless the original has it set.
  ASSERT_TRUE(record.isDeleted);
  DataWidget copy = record.clone();
  EXPECT_FALSE(copy.isDeleted);
  // Set by hand to match the original, so that the comparison below tests all the other fields at
  // once.
  copy.isDeleted = true;
  EXPECT_EQ(copy, record);
}

}  // namespace
}  // namespace nestbay
