#pragma once

#include "control_orders.h"
#include "display_service.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace nestbay::service {

// The household's whiteboard lists: list 9, Morgan's, with strokes drawn by Morgan (red) and Alex
// (blue), and list 17, Alex's, which nobody has drawn on yet. Displays fetch one list at a time
// with "get_whiteboard_data_for_board"; the operator draws and clears with orders that push the
// matching commands.
class Whiteboards {
 public:
  Whiteboards();

  // {"items": [the list's drawings], "list": {"id", "type", "user_id"}, "user": the owner}; a list
  // the household does not have answers with no items and list type 0. Throws FieldError for a
  // request without an integer "list_id".
  nlohmann::ordered_json answer(const nlohmann::ordered_json& request) const;

  // Appends entries (a JSON array of point entries and nulls) to a list's last drawing; returns
  // the text the "add" command carries. Throws FieldError, changing nothing, for an unknown list
  // or entries that are not an array of objects and nulls.
  std::string draw(std::int64_t listId, const nlohmann::ordered_json& entries);
  void clear(std::int64_t listId);

  // A stroke for the demo: a pen and a zigzag across the middle of the drawing, then the end.
  static nlohmann::ordered_json sampleStroke(std::uint32_t color, int row);

 private:
  struct List {
    int type;
    std::int64_t owner;
    nlohmann::ordered_json items = nlohmann::ordered_json::array();  // as the display reads them
  };
  List& at(std::int64_t listId);

  std::map<std::int64_t, List> m_lists;
};

// "get_whiteboard_data_for_board" on "friend".
void addWhiteboardRequests(DisplayService& displays, Whiteboards& whiteboards);

// whiteboard-add LIST_ID [ENTRIES], whiteboard-clear LIST_ID. `sendToAll` pushes a frame to every
// display and says how many got it.
void addWhiteboardOrders(ControlOrders& orders, Whiteboards& whiteboards, std::function<int(const QString&)> sendToAll);

}  // namespace nestbay::service
