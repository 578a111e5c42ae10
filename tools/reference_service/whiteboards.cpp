/*
 * Keeps the whiteboard lists in memory, answers displays that fetch one, and lets operator orders
 * draw on or clear them. Each list holds items in the form they are sent, with the drawing stored
 * as JSON text inside the item, so draw() has to parse, extend and serialise it again. A drawing
 * is a flat array of strokes: a pen entry, its points, then null. The orders change the stored
 * list first and push to the displays only if that succeeded, so a later fetch includes what was
 * pushed.
 */
#include "whiteboards.h"

#include "commands.h"
#include "json_fields.h"
#include "order_arguments.h"


#include <array>
#include <cmath>

namespace nestbay::service {

using nlohmann::ordered_json;

namespace {

// The type both lists report; answer() uses 0 for a list that does not exist, so this must not
// become 0.
constexpr int whiteboardListType = 5;

struct Person {
  std::int64_t id;
  const char* name;
  const char* picture;
};

constexpr std::array<Person, 2> people{{{7, "Morgan", "morgan.webp"}, {8, "Alex", "alex.png"}}};

// An unknown id falls back to the first entry, so the order of `people` matters: person(9) gives
// Morgan. The reference stays valid because the array has static lifetime.
const Person& person(std::int64_t id) {
  for (const Person& p : people)
    if (p.id == id)
      return p;
  return people[0];
}

ordered_json userObject(const Person& p) {
  return ordered_json{{"id", p.id}, {"name", p.name}, {"profile_image", p.picture}};
}

// Opens a stroke. The width is sent as text, so 6 becomes "6.000000", while the colour is a plain
// number: 0xFFE53935 is 4293212469, too large for a signed 32-bit integer.
ordered_json pen(std::uint32_t color, double width) {
  return ordered_json{
      {"type", "data"}, {"strokeWidth", std::to_string(width)}, {"color", color}, {"x", 0.0}, {"y", 0.0}};
}

// Taking doubles is what keeps the fraction: 170 is written as 170.0.
ordered_json point(double x, double y) {
  // The companion app writes coordinates with a fraction.
  return ordered_json{{"type", "point"}, {"x", x}, {"y", y}};
}

// A house in red and a sun in blue: something a person recognises on the screenshot.
ordered_json morganHouse() {
  ordered_json d = ordered_json::array();
  d.push_back(pen(0xFFE53935u, 6));
  for (auto [x, y] :
       std::array<std::pair<double, double>, 6>{{{80, 420}, {80, 260}, {200, 150}, {320, 260}, {320, 420}, {80, 420}}})
    d.push_back(point(x + 0.5, y + 0.5));
  // The null ends the outline; without it the door would continue the same stroke.
  d.push_back(nullptr);
  d.push_back(pen(0xFFE53935u, 4));
  for (auto [x, y] : std::array<std::pair<double, double>, 4>{{{170, 420}, {170, 330}, {230, 330}, {230, 420}}})
    d.push_back(point(x, y));
  d.push_back(nullptr);
  return d;
}

ordered_json alexSun() {
  ordered_json d = ordered_json::array();
  d.push_back(pen(0xFF1E88E5u, 5));
  // Steps of 15 degrees around (370, 110) with radius 40. The 25th point, i = 24, falls on the
  // first again at (410, 110), which closes the circle.
  for (int i = 0; i <= 24; ++i) {
    const double a = i * 3.14159265358979 / 12;
    d.push_back(point(370 + 40 * std::cos(a), 110 + 40 * std::sin(a)));
  }
  d.push_back(nullptr);
  return d;
}

// Both "user" and "data" are JSON serialised into a string, not nested objects. Code that changes
// a drawing must keep "data" a string, since draw() reads it as one.
ordered_json item(std::int64_t id, std::int64_t listId, const Person& by, const ordered_json& drawing) {
  return ordered_json{{"id", id},
                      {"list_id", listId},
                      {"user_id", by.id},
                      {"user", userObject(by).dump()},
                      {"data", drawing.dump()},
                      {"created_on", "2026-12-01 09:00:00"}};
}

}  // namespace

// Alex's item is last on list 9, so strokes added there by draw() join Alex's drawing. List 17
// starts without items.
Whiteboards::Whiteboards() {
  List kitchen{whiteboardListType, 7};
  kitchen.items.push_back(item(301, 9, person(7), morganHouse()));
  kitchen.items.push_back(item(302, 9, person(8), alexSun()));
  m_lists.emplace(9, kitchen);
  m_lists.emplace(17, List{whiteboardListType, 8});
}

// Gives draw() and clear() their FieldError for an unknown list before they change anything.
// answer() does its own lookup because it has a reply for that case.
Whiteboards::List& Whiteboards::at(std::int64_t listId) {
  const auto it = m_lists.find(listId);
  if (it == m_lists.end())
    throw FieldError("the household has no whiteboard list " + std::to_string(listId));
  return it->second;
}

ordered_json Whiteboards::answer(const ordered_json& request) const {
  const std::int64_t listId = integerField(request, "list_id");
  const auto it = m_lists.find(listId);
  if (it == m_lists.end())
    return ordered_json{{"items", ordered_json::array()}, {"list", {{"id", listId}, {"type", 0}}}, {"user", nullptr}};
  const List& list = it->second;
  return ordered_json{{"items", list.items},
                      {"list", {{"id", listId}, {"type", list.type}, {"user_id", list.owner}}},
                      {"user", userObject(person(list.owner))}};
}

// Checks everything before touching the list, so refused entries leave no trace, not even a new
// empty item. Returns just the new entries as text, not the whole drawing.
std::string Whiteboards::draw(std::int64_t listId, const ordered_json& entries) {
  List& list = at(listId);
  if (!entries.is_array())
    throw FieldError("the entries must be a JSON array");
  for (const auto& e : entries)
    if (!e.is_null() && !e.is_object())
      throw FieldError("every entry must be an object or null, got " + e.dump());
  // The first stroke on an empty list needs an item to go into; it is created in the owner's name,
  // with id 417 for list 17.
  if (list.items.empty())
    list.items.push_back(item(400 + listId, listId, person(list.owner), ordered_json::array()));
  ordered_json& last = list.items.back();
  ordered_json drawing = ordered_json::parse(last.at("data").get<std::string>());
  for (const auto& e : entries)
    drawing.push_back(e);
  last["data"] = drawing.dump();
  return entries.dump();
}

// Empties the drawings but keeps the items with their ids and authors. The text must remain a JSON
// array, because draw() appends to it.
void Whiteboards::clear(std::int64_t listId) {
  List& list = at(listId);
  for (auto& i : list.items)
    i["data"] = "[]";
}

ordered_json Whiteboards::sampleStroke(std::uint32_t color, int row) {
  ordered_json d = ordered_json::array();
  d.push_back(pen(color, 8));
  // Rows 0 to 3 lie at 300, 325, 350 and 375; row 4 is back at 300.
  const double y = 300 + 25 * (row % 4);
  // Nine points from x = 40 to x = 410, alternately 15 below and above the row's line: (40, 315),
  // (86.25, 285) and so on for row 0.
  for (int i = 0; i <= 8; ++i)
    d.push_back(point(40 + i * 46.25, y + ((i % 2) ? -15.0 : 15.0)));
  d.push_back(nullptr);
  return d;
}

// The handler holds a reference, so `whiteboards` must outlive its use by `displays`.
void addWhiteboardRequests(DisplayService& displays, Whiteboards& whiteboards) {
  displays.addRequestHandler("friend", "get_whiteboard_data_for_board",
                             [&whiteboards](const Request& request) { return whiteboards.answer(request.inner); });
}

void addWhiteboardOrders(ControlOrders& orders, Whiteboards& whiteboards,
                         std::function<int(const QString&)> sendToAll) {
  // Holds its own copy of sendToAll, and each order copies `push`, because the orders run after
  // this function has returned. The whiteboards are held by reference and must still exist then.
  auto push = [sendToAll](const char* action, ordered_json data) {
    return pushedTo(sendToAll(frameText(itemCommand("whiteboard", "whiteboard", action, std::move(data)))));
  };
  orders.add(
      QStringLiteral("whiteboard-add"),
      QStringLiteral(
          "whiteboard-add LIST_ID [ENTRIES]  draw on a whiteboard (a sample stroke unless given) and push \"add\""),
      [&whiteboards, push](const QString& argument) {
        // Counts sample strokes across all lists. Colours repeat after 3 and rows after 4, so the
        // same pair returns after 12 strokes. The count advances even if draw() then refuses the
        // list.
        static int strokes = 0;
        std::int64_t listId = 0;
        ordered_json entries;
        std::string text;
        try {
          OrderArguments args(QStringLiteral("whiteboard-add"), QStringLiteral("LIST_ID [ENTRIES]"), argument);
          listId = args.number("a list id");
          const QString given = args.restIfAny();
          if (given.isEmpty()) {
            const std::uint32_t colors[] = {0xFF43A047u, 0xFF8E24AAu, 0xFFFB8C00u};
            entries = Whiteboards::sampleStroke(colors[strokes % 3], strokes);
            ++strokes;
          } else {
            // Parsing without exceptions returns a discarded value for bad JSON; it is turned into
            // a FieldError because that is the only type caught below.
            entries = ordered_json::parse(given.toStdString(), nullptr, false);
            if (entries.is_discarded())
              throw FieldError("the entries are not JSON");
          }
          text = whiteboards.draw(listId, entries);
        } catch (const FieldError& error) {
          return Reply::refused(QString::fromUtf8(error.what()));
        }
        return Reply::ok(QStringLiteral("%1 entries on list %2; %3")
                             .arg(entries.size())
                             .arg(listId)
                             .arg(push("add", {{"list_id", listId}, {"data", text}})));
      });
  // end() runs before clear(), so a throw from it leaves the list as it was. The pushed data is
  // "{}", although the stored drawings become "[]".
  orders.add(QStringLiteral("whiteboard-clear"),
             QStringLiteral("whiteboard-clear LIST_ID  wipe a whiteboard and push \"clear\""),
             [&whiteboards, push](const QString& argument) {
               std::int64_t listId = 0;
               try {
                 OrderArguments args(QStringLiteral("whiteboard-clear"), QStringLiteral("LIST_ID"), argument);
                 listId = args.number("a list id");
                 args.end();
                 whiteboards.clear(listId);
               } catch (const FieldError& error) {
                 return Reply::refused(QString::fromUtf8(error.what()));
               }
               // The companion app sends the list id as a text here.
               return Reply::ok(QStringLiteral("list %1 cleared; %2")
                                    .arg(listId)
                                    .arg(push("clear", {{"list_id", std::to_string(listId)}, {"data", "{}"}})));
             });
}

}  // namespace nestbay::service
