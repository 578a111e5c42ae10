#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace nestbay::service {

// An operator's board change that would leave the board inconsistent; the board is unchanged.
struct BoardError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The household's board as the companion app keeps it: widget records in the map form the
// display reads and writes back (every key, in its order), in board order, and the household's
// list shares that decide which lists those widgets may still show.
class Board {
 public:
  static constexpr int columns = 12;
  static constexpr int rows = 4;

  // Six widgets, one of each content type, filling the grid; see README.md.
  static Board sample(int userId);

  // A record with every key at the value the display gives a missing key.
  static nlohmann::ordered_json defaultWidget();

  const std::vector<nlohmann::ordered_json>& widgets() const { return m_widgets; }
  nlohmann::ordered_json widgetArray() const;
  const nlohmann::ordered_json* find(std::int64_t id) const;

  // Each change checks everything first, then applies it and returns the whole record as it
  // now stands (what a display must be sent); on BoardError nothing has changed.
  // `fields` may leave out "id" (the next free one is taken) and "guid" (a new one is made);
  // "type", "width" and "height" are required. "data" may be given as an object.
  nlohmann::ordered_json add(const nlohmann::ordered_json& fields);
  // `fields` names the widget by "id"; its other keys replace the record's.
  nlohmann::ordered_json update(const nlohmann::ordered_json& fields);
  // Places must lie on the grid: a move is what the companion app's editor can do.
  nlohmann::ordered_json move(std::int64_t id, int left, int top, std::optional<std::pair<int, int>> size);
  void remove(std::int64_t id);

  // List id and access code (1 and 2 allow the list, 0 does not), in the order shared.
  const std::vector<std::pair<std::int64_t, int>>& shares() const { return m_shares; }
  // The access code for a list; 0 for a list the household does not share.
  int access(std::int64_t listId) const;
  // Ends a share and takes the list out of every widget's "lists", as the display does on
  // "delete_share"; returns the ids of the widgets that named it.
  std::vector<std::int64_t> deleteShare(std::int64_t listId);

  // The list ids in a record's "data", when it holds an array "lists".
  static std::vector<std::int64_t> listsOf(const nlohmann::ordered_json& widget);

 private:
  std::vector<nlohmann::ordered_json>::iterator at(std::int64_t id);

  std::vector<nlohmann::ordered_json> m_widgets;
  std::vector<std::pair<std::int64_t, int>> m_shares;
};

}  // namespace nestbay::service
