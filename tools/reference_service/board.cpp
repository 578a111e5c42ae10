/*
 * Keeps a board in memory as JSON widget records, together with the household's shared lists and
 * their access levels. Operator input for new and changed widgets passes through one table of
 * known keys and types, and anything outside it is refused with a BoardError. Changes are built on
 * a copy or checked first, so a refused order leaves the board as it was. Ending a share touches
 * both halves: the share goes, and the list's id is taken out of every widget's settings.
 */
#include "board.h"

#include "common/json.h"

#include <QUuid>

#include <algorithm>
#include <array>
#include <string_view>

namespace nestbay::service {

using nlohmann::ordered_json;

namespace {

// Chooses the check and the stored form in setField. Settings is a JSON object kept as text, and
// Real also accepts whole numbers.
enum class Kind { Integer, Text, Settings, Real, Boolean };

// A new widget key needs an entry here, or setField refuses it, and a value in defaultWidget if
// each record is to have it.
struct Key {
  const char* name;
  Kind kind;
};

// The record's keys in the order of its map form.
constexpr std::array<Key, 20> widgetKeys{{
    {"id", Kind::Integer},          {"guid", Kind::Text},
    {"width", Kind::Integer},       {"height", Kind::Integer},
    {"pos_top", Kind::Integer},     {"pos_left", Kind::Integer},
    {"type", Kind::Text},           {"sub_type", Kind::Text},
    {"data", Kind::Settings},       {"font_size_title", Kind::Real},
    {"font_size_body", Kind::Real}, {"color", Kind::Text},
    {"min_width", Kind::Integer},   {"min_height", Kind::Integer},
    {"max_width", Kind::Integer},   {"max_height", Kind::Integer},
    {"last_updated", Kind::Text},   {"last_updated_user_id", Kind::Integer},
    {"is_deleted", Kind::Boolean},  {"created_on", Kind::Text},
}};

[[noreturn]] void refuse(const std::string& why) { throw BoardError(why); }

// Stores `value` under `key` in the form the map form has, or refuses it. Strict, so that
// whatever the operator types, the board only ever holds records a display can load.
void setField(ordered_json& record, const std::string& key, const ordered_json& value) {
  const auto it = std::find_if(widgetKeys.begin(), widgetKeys.end(), [&](const Key& k) { return key == k.name; });
  if (it == widgetKeys.end())
    refuse("unknown widget key \"" + key + "\"");
  // Always throws, so the code after a failed check is not reached.
  auto wrong = [&](const char* wanted) { refuse("\"" + key + "\" must be " + wanted + ", got " + value.type_name()); };
  switch (it->kind) {
    case Kind::Integer:
      if (!value.is_number_integer())
        wrong("an integer");
      // The library counts unsigned numbers as integers too. One above INT64_MAX, such as
      // 9223372036854775808, would turn negative in the conversion below.
      if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        refuse("\"" + key + "\" is too large");
      record[key] = value.get<std::int64_t>();
      break;
    case Kind::Text:
      if (!value.is_string())
        wrong("a text");
      record[key] = value;
      break;
    // An object {"lists":[4]} is stored as the text of that object. A text is parsed only to check
    // it and is then stored exactly as typed.
    case Kind::Settings: {
    // Typing an object is easier than escaping one; the record holds it as a JSON text.
      if (value.is_object()) {
        record[key] = value.dump();
        break;
      }
      if (!value.is_string())
        wrong("an object or a JSON text of one");
      const ordered_json settings = nestbay::json::tryParse(value.get<std::string>());
      if (settings.is_discarded() || !settings.is_object())
        refuse("\"data\" must hold a JSON object");
      record[key] = value;
      break;
    }
    case Kind::Real:
      if (!value.is_number())
        wrong("a number");
      // A whole number is converted, so 1 is stored as 1.0 and the key holds a floating-point
      // value throughout.
      record[key] = value.get<double>();
      break;
    case Kind::Boolean:
      if (!value.is_boolean())
        wrong("true or false");
      record[key] = value;
      break;
  }
}

// Works on its own copy of the record. If a later field is refused, the fields already set are
// lost with the copy and the caller's record is unchanged.
ordered_json withFields(ordered_json record, const ordered_json& fields) {
  for (const auto& [key, value] : fields.items())
    setField(record, key, value);
  return record;
}

void requireObject(const ordered_json& fields) {
  if (!fields.is_object())
    refuse(std::string("a widget must be a JSON object, got ") + fields.type_name());
}

// Only the fields that differ between the samples; the rest come from defaultWidget or are set
// alike in Board::sample.
struct SampleWidget {
  std::int64_t id;
  const char* guid;
  const char* type;
  int left, top, width, height;
  const char* color;
  const char* data;
  double titleSize;
};

// Two rows of three, with widths that differ so a wrong column unit shows; the bills and the
// calendar share list 4, and the calendar still names list 15, which the user may no longer see.
constexpr std::array<SampleWidget, 6> sampleWidgets{{
    {11, "3f6d2a81-7c4e-4b1a-9d35-0e8f2c7b6a11", "calendar", 0, 0, 5, 2, "Blue", R"({"lists":[4,15]})", 1.0},
    {12, "8b2e4c90-1d7a-4f3e-a6c2-5d9b0e1f7a12", "weather", 5, 0, 3, 2, "Yellow",
     R"({"address":"12 Harbour Lane","city":"Harbourtown","displayName":"Harbourtown","latitude":45.52,"longitude":-122.68,"office":"HBR","x":42,"y":17})",
     1.0},
    {13, "c47a1e5d-2b8f-4d6c-8e19-7a3f5b2d0c13", "bill", 8, 0, 4, 2, "Green", R"({"lists":[4]})", 1.25},
    {14, "e15b9f3a-6c2d-4a7e-b804-2d6e9c1a5f14", "meals", 0, 2, 4, 2, "Red", R"({"lists":[12,13,14]})", 1.0},
    {15, "0a9c7e2f-5b1d-4e8a-9f63-4c2b8d7e1a15", "whiteboard", 4, 2, 5, 2, "White", R"({"lists":[9,17]})", 1.0},
    {16, "6d3f8b1c-9e4a-4c2d-a7f5-1b0e6a9c3d16", "jokes", 9, 2, 3, 2, "Purple",
     R"({"nsfw":true,"religious":false,"political":false,"racist":false,"sexist":false,"explicit":true})", 1.5},
}};

// Pairs of list id and access level. List 15 is present with level 0, which access reports just as
// it does a list that is missing.
constexpr std::array<std::pair<std::int64_t, int>, 7> sampleShares{
    {{4, 2}, {9, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 0}, {17, 1}}};

}  // namespace

// The keys stand in the same order as in widgetKeys, and ordered_json keeps that order when a
// record is written out.
ordered_json Board::defaultWidget() {
  return ordered_json{{"id", 0},
                      {"guid", ""},
                      {"width", 0},
                      {"height", 0},
                      {"pos_top", 0},
                      {"pos_left", 0},
                      {"type", ""},
                      {"sub_type", ""},
                      {"data", "{}"},
                      {"font_size_title", 1.0},
                      {"font_size_body", 1.0},
                      {"color", "Green"},
                      {"min_width", 1},
                      {"min_height", 1},
                      {"max_width", 12},
                      {"max_height", 4},
                      {"last_updated", ""},
                      {"last_updated_user_id", 0},
                      {"is_deleted", false},
                      {"created_on", ""}};
}

// Fills the records directly, without setField, so the sample table itself must hold values of the
// right types. The user given becomes the last to have updated each widget.
Board Board::sample(int userId) {
  Board board;
  for (const SampleWidget& w : sampleWidgets) {
    ordered_json record = defaultWidget();
    record["id"] = w.id;
    record["guid"] = w.guid;
    record["width"] = w.width;
    record["height"] = w.height;
    record["pos_top"] = w.top;
    record["pos_left"] = w.left;
    record["type"] = w.type;
    record["data"] = w.data;
    record["font_size_title"] = w.titleSize;
    record["color"] = w.color;
    record["min_width"] = 2;
    record["last_updated"] = "2026-12-01 09:00:00";
    record["last_updated_user_id"] = userId;
    record["created_on"] = "2026-01-05 18:30:00";
    board.m_widgets.push_back(std::move(record));
  }
  board.m_shares.assign(sampleShares.begin(), sampleShares.end());
  return board;
}

ordered_json Board::widgetArray() const {
  ordered_json array = ordered_json::array();
  for (const auto& widget : m_widgets)
    array.push_back(widget);
  return array;
}

// The iterator allows changes in place and is good only until a widget is added or removed.
std::vector<ordered_json>::iterator Board::at(std::int64_t id) {
  return std::find_if(m_widgets.begin(), m_widgets.end(), [id](const ordered_json& w) { return w.at("id") == id; });
}

// The pointer leads into the widget vector, so it must not be kept across an add or a remove. Null
// means there is no such widget.
const ordered_json* Board::find(std::int64_t id) const {
  for (const auto& widget : m_widgets) {
    if (widget.at("id") == id)
      return &widget;
  }
  return nullptr;
}

ordered_json Board::add(const ordered_json& fields) {
  requireObject(fields);
  // Without this check the defaults would remain: an empty type and a size of 0 by 0.
  for (const char* required : {"type", "width", "height"}) {
    if (!fields.contains(required))
      refuse(std::string("a new widget needs \"") + required + "\"");
  }
  // Every field is checked before the id is looked at, so the id read below is known to be an
  // integer.
  ordered_json record = withFields(defaultWidget(), fields);
  if (fields.contains("id")) {
    if (find(record.at("id").get<std::int64_t>()))
      refuse("widget " + record.at("id").dump() + " is already on the board");
  } else {
    // The sample ids run from 11 to 16, so the next widget gets 17; on an empty board the first
    // gets 1. An id becomes free again if the highest widget is removed.
    std::int64_t highest = 0;
    for (const auto& widget : m_widgets)
      highest = std::max(highest, widget.at("id").get<std::int64_t>());
    record["id"] = highest + 1;
  }
  if (!fields.contains("guid"))
    record["guid"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  m_widgets.push_back(record);
  return record;
}

// Changes only the keys given and returns the whole record. The new record is complete before it
// replaces the old one, so one bad field cancels the update.
ordered_json Board::update(const ordered_json& fields) {
  requireObject(fields);
  if (!fields.contains("id"))
    refuse("an update names its widget by \"id\"");
  // The id is checked on a scratch record first, so a wrong type gives the usual message instead
  // of a failure in the search.
  ordered_json probe = defaultWidget();
  setField(probe, "id", fields.at("id"));
  const auto it = at(probe.at("id").get<std::int64_t>());
  if (it == m_widgets.end())
    refuse("no widget " + probe.at("id").dump() + " on the board");
  *it = withFields(*it, fields);
  return *it;
}

// Without a size the widget keeps its own. All four values are checked before the first is
// written, so a refused move changes nothing.
ordered_json Board::move(std::int64_t id, int left, int top, std::optional<std::pair<int, int>> size) {
  const auto it = at(id);
  if (it == m_widgets.end())
    refuse("no widget " + std::to_string(id) + " on the board");
  const int width = size ? size->first : it->at("width").get<int>();
  const int height = size ? size->second : it->at("height").get<int>();
  // A widget may touch the edge: width 4 at column 8 ends at 12 and fits, but at column 9 it ends
  // at 13 and is refused. Only the grid's edges are tested, not the places of other widgets.
  if (left < 0 || top < 0 || width < 1 || height < 1 || left + width > columns || top + height > rows)
    refuse("a " + std::to_string(width) + "x" + std::to_string(height) + " widget at column " + std::to_string(left) +
           ", row " + std::to_string(top) + " does not fit the 12 x 4 grid");
  (*it)["pos_left"] = left;
  (*it)["pos_top"] = top;
  (*it)["width"] = width;
  (*it)["height"] = height;
  return *it;
}

void Board::remove(std::int64_t id) {
  const auto it = at(id);
  if (it == m_widgets.end())
    refuse("no widget " + std::to_string(id) + " on the board");
  m_widgets.erase(it);
}

// A result of 0 means either that the list is not shared or that it is shared with level 0.
int Board::access(std::int64_t listId) const {
  const auto it = std::find_if(m_shares.begin(), m_shares.end(), [listId](const auto& s) { return s.first == listId; });
  return it == m_shares.end() ? 0 : it->second;
}

// Returns the ids of the widgets whose settings changed, in board order. An unknown list is
// refused before anything is altered.
std::vector<std::int64_t> Board::deleteShare(std::int64_t listId) {
  const auto share =
      std::find_if(m_shares.begin(), m_shares.end(), [listId](const auto& s) { return s.first == listId; });
  if (share == m_shares.end())
    refuse("the household does not share list " + std::to_string(listId));
  m_shares.erase(share);

  std::vector<std::int64_t> changed;
  for (auto& widget : m_widgets) {
    ordered_json settings = nestbay::json::tryParse(widget.at("data").get<std::string>());
    // Widgets without a "lists" array, such as the weather, are left alone.
    if (!settings.is_object() || !settings.contains("lists") || !settings.at("lists").is_array())
      continue;
    auto& lists = settings.at("lists");
    const auto before = lists.size();
    // In the sample, ending list 4 turns the calendar's [4,15] into [15] and the bill widget's [4]
    // into an empty array, so 11 and 13 are returned. The widgets themselves stay on the board.
    lists.erase(std::remove(lists.begin(), lists.end(), ordered_json(listId)), lists.end());
    // An unchanged widget keeps its settings text exactly as it was, since writing it out again
    // could alter the spacing.
    if (lists.size() == before)
      continue;
    widget["data"] = settings.dump();
    changed.push_back(widget.at("id").get<std::int64_t>());
  }
  return changed;
}

// Missing or unreadable settings give an empty result rather than an error, and entries that are
// not integers are skipped.
std::vector<std::int64_t> Board::listsOf(const ordered_json& widget) {
  std::vector<std::int64_t> ids;
  const ordered_json settings = nestbay::json::tryParse(widget.value("data", "{}"));
  if (!settings.is_object() || !settings.contains("lists") || !settings.at("lists").is_array())
    return ids;
  for (const auto& id : settings.at("lists"))
    if (id.is_number_integer())
      ids.push_back(id.get<std::int64_t>());
  return ids;
}

}  // namespace nestbay::service
