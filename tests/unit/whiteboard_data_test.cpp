// Whiteboard records: drawing entries, whiteboards as fetched, the widget's list ids.

#include "packages/whiteboards/whiteboard_data.h"

#include <gtest/gtest.h>

#include <functional>

namespace nestbay {
namespace {

// Each row loads its JSON into a fresh point, and its check runs whether or not the load threw. A
// failing row can therefore also pin which fields were stored before the throw.
TEST(WhiteboardPointLoad, Cases) {
  struct Case {
    const char* name;
    const char* json;
    bool fails;
    std::function<void(const WhiteboardPointData&)> check;
  };
  const Case cases[] = {
      {"x as the integer 12 stays 0", R"({"x":12})", false, [](const auto& p) { EXPECT_EQ(p.x, 0); }},
      {"x as 12.0 is 12", R"({"x":12.0})", false, [](const auto& p) { EXPECT_EQ(p.x, 12); }},
      {"x as the text \"12\" is 12", R"({"x":"12"})", false, [](const auto& p) { EXPECT_EQ(p.x, 12); }},
      {"an exponent counts as a fraction", R"({"y":1.5e2,"strokeWidth":"2.5"})", false,
       [](const auto& p) {
         EXPECT_EQ(p.y, 150);
         EXPECT_EQ(p.strokeWidth, 2.5);
       }},
      {"a text that is no number fails", R"({"x":"left"})", true, [](const auto&) {}},
      {"colour: integer as ARGB", R"({"type":"data","color":4294901760})", false,
       [](const auto& p) {
         // 4294901760 is 0xFFFF0000, a value above the signed 32-bit range that must arrive
         // unchanged.
         EXPECT_EQ(p.color, 0xFFFF0000u);
         EXPECT_EQ(p.kind(), WhiteboardPointData::Kind::Data);
       }},
      {"colour: a negative integer keeps its low 32 bits", R"({"color":-16776961})", false,
       [](const auto& p) { EXPECT_EQ(p.color, 0xFF0000FFu); }},
      {"colour as a real fails", R"({"color":4294901760.0})", true, [](const auto& p) { EXPECT_EQ(p.color, 0u); }},
      {"colour as a text fails", R"({"color":"4294901760"})", true, [](const auto&) {}},
      {"type must be a text", R"({"type":1})", true, [](const auto&) {}},
      {"an unknown type is kept but neither point nor pen", R"({"type":"erase"})", false,
       [](const auto& p) {
         EXPECT_EQ(p.type, "erase");
         // An unknown type does not make the load throw: the text is stored as it came and kind()
         // reports Other.
         EXPECT_EQ(p.kind(), WhiteboardPointData::Kind::Other);
       }},
      {"keys before an error stay", R"({"type":"point","x":4.0,"color":"red","y":5.0})", true,
       [](const auto& p) {
         EXPECT_EQ(p.kind(), WhiteboardPointData::Kind::Point);
         EXPECT_EQ(p.x, 4);
         // The load stops at "color", so x, which stands before it in the text, is stored, while y
         // after it keeps its initial 0.
         EXPECT_EQ(p.y, 0);
       }},
      {"other keys are ignored", R"({"pressure":"high","X":1.0})", false,
       [](const auto& p) { EXPECT_EQ(p, WhiteboardPointData()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WhiteboardPointData point;
    if (c.fails) {
      // Parsing happens inside the macro too, but the JSON of the failing rows is well formed, so
      // the exception comes from loadData.
      EXPECT_ANY_THROW(point.loadData(Json::parse(c.json)));
    } else {
      EXPECT_NO_THROW(point.loadData(Json::parse(c.json)));
    }
    c.check(point);
  }
}

// All three loads go into one point. The first stores fractions that differ from the defaults, so
// a later load that reset or overwrote a field would show. An integer, null, an object, a boolean
// and an array are each passed over without an exception, and a key that is absent changes nothing
// either.
TEST(WhiteboardPointLoad, ValuesThatAreNeitherRealNorTextLeaveTheFieldAsItWas) {
  WhiteboardPointData point;
  point.loadData(Json::parse(R"({"x":3.5,"y":4.5,"strokeWidth":6.5})"));
  point.loadData(Json::parse(R"({"x":12,"y":null,"strokeWidth":{"a":1}})"));
  point.loadData(Json::parse(R"({"x":true,"y":[1.0]})"));
  EXPECT_EQ(point.x, 3.5);
  EXPECT_EQ(point.y, 4.5);
  EXPECT_EQ(point.strokeWidth, 6.5);
}

TEST(WhiteboardDataLoad, OwnerAndDrawingFromTheirJsonTexts) {
  WhiteboardData board;
  // "user" and "data" are texts that themselves hold JSON, hence the escaped quotes: loading the
  // board parses them a second time.
  board.loadData(Json::parse(R"({"id":3,"list_id":9,"user_id":1,
      "user":"{\"id\":2,\"name\":\"Mia\",\"profile_image\":\"mia.webp\",\"email\":\"x\"}",
      "data":"[{\"type\":\"data\",\"color\":4278190335,\"strokeWidth\":\"5\"},{\"type\":\"point\",\"x\":1.5,\"y\":\"2\"},null]",
      "created_on":"2026-12-01"})"));
  EXPECT_EQ(board.id, 3);
  EXPECT_EQ(board.listId, 9);
  EXPECT_EQ(board.userId, 2);  // the owner object's id comes after "user_id"
  EXPECT_EQ(board.name, "Mia");
  EXPECT_EQ(board.picture, "mia.webp");
  // An assertion rather than an expectation, because the lines below index entries 0 to 2.
  ASSERT_EQ(board.points.size(), 3u);
  EXPECT_EQ(board.points[0]->color, 0xFF0000FFu);
  EXPECT_EQ(board.points[0]->strokeWidth, 5);
  EXPECT_EQ(board.points[1]->x, 1.5);
  EXPECT_EQ(board.points[1]->y, 2);
  // A null entry keeps its place as an empty optional, so the entries around it keep their
  // positions and the size is 3, not 2.
  EXPECT_FALSE(board.points[2].has_value());
}

// Null is accepted inside the owner object and leaves the fields alone, whereas null for the
// board's own "id" throws (see the last row of the next test).
TEST(WhiteboardDataLoad, NullOwnerFieldsKeepTheDefaults) {
  WhiteboardData board;
  board.loadData(Json::parse(R"({"user":"{\"id\":null,\"name\":null,\"profile_image\":null}"})"));
  EXPECT_EQ(board.userId, 0);
  EXPECT_EQ(board.name, "");
  EXPECT_EQ(board.picture, "profile-unknown.webp");
}

// Loading is not all or nothing: what was read before the bad key stays in the board. The same
// holds inside "data", where the point and the null ahead of the 7 remain, giving 2 entries.
TEST(WhiteboardDataLoad, WrongTypesStopAtTheirKey) {
  struct Case {
    const char* name;
    const char* json;
    std::function<void(const WhiteboardData&)> check;
  };
  const Case cases[] = {
      {"list id as a text", R"({"id":4,"list_id":"9","user_id":1})",
       [](const auto& b) {
         EXPECT_EQ(b.id, 4);
         EXPECT_EQ(b.listId, 0);
         // "user_id" follows the bad "list_id", so it is not reached and stays 0.
         EXPECT_EQ(b.userId, 0);
       }},
      {"user as an object instead of a text", R"({"user":{"name":"Mia"}})",
       [](const auto& b) { EXPECT_EQ(b.name, ""); }},
      {"user text that is not an object", R"({"user":"[1]"})", [](const auto&) {}},
      {"owner name as a number", R"({"user":"{\"name\":5}"})", [](const auto&) {}},
      {"data as an array instead of a text", R"({"data":[null]})",
       [](const auto& b) { EXPECT_TRUE(b.points.empty()); }},
      {"data text that is not JSON", R"({"data":"[{"})", [](const auto& b) { EXPECT_TRUE(b.points.empty()); }},
      {"a number among the entries keeps the entries before it",
       R"({"data":"[{\"type\":\"point\"},null,7,{\"type\":\"point\"}]"})",
       [](const auto& b) { EXPECT_EQ(b.points.size(), 2u); }},
      {"null for an integer", R"({"id":null})", [](const auto&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WhiteboardData board;
    EXPECT_ANY_THROW(board.loadData(Json::parse(c.json)));
    c.check(board);
  }
}

// Settings that are empty, malformed, not an object, or without an array under "lists" give an
// empty array instead of an exception. The elements are neither sorted nor checked, so the text
// "x" stays among the ids.
TEST(WhiteboardLists, FromTheWidgetSettings) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"lists":[7,9]})", "[7,9]"},
      {R"({"other":1,"lists":[9,7,"x"]})", R"([9,7,"x"])"},
      {"", "[]"},
      {"not json", "[]"},
      {"[7,9]", "[]"},
      {"{}", "[]"},
      {R"({"lists":null})", "[]"},
      {R"({"lists":"[7]"})", "[]"},
      {R"({"lists":{"a":7}})", "[]"},
  };
  for (const auto& [settings, expected] : cases) {
    // Comparing the dumped text pins the order and the type of each element: 7 and "7" would
    // differ.
    EXPECT_EQ(getListsFromVN(QString::fromUtf8(settings)).dump(), expected) << settings;
  }
}

}  // namespace
}  // namespace nestbay
