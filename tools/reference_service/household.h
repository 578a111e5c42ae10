#pragma once

#include "board.h"

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace nestbay::service {

// The sample household the service plays: its user, the devices it owns, a display number
// for every device the service has met during this run, and its board.
class Household {
 public:
  static constexpr int userId = 7;
  static constexpr int unknownUserId = 0;

  explicit Household(const std::vector<std::string>& knownDevices = {});

  // Makes `guid` one of the household's displays; false when it already was.
  bool know(const std::string& guid);
  bool isKnown(const std::string& guid) const;

  // A device keeps the number it was first given for the whole run, also when it becomes known.
  int displayNumber(const std::string& guid);

  // The display record as the display reads it; user id 0 for a device of no household.
  nlohmann::ordered_json displayRecord(const std::string& guid);

  // Settings the operator changed for one display, laid over its record from then on.
  // Throws FieldError, changing nothing, for a key the record lacks, one that says whose
  // display it is, or a value of another kind than the record holds.
  static void checkSettings(const nlohmann::ordered_json& settings);
  void changeSettings(const std::string& guid, const nlohmann::ordered_json& settings);

  Board& board() { return m_board; }

  // A device identifier as the display makes them: a lower-case version-4 UUID.
  static bool isDeviceId(const std::string& text);

 private:
  std::string nameFor(const std::string& guid) const;
  static nlohmann::ordered_json baseRecord(int number, const std::string& guid, const std::string& name, int owner);

  std::vector<std::string> m_known;  // in the order they joined, which picks their names
  std::set<std::string> m_knownSet;
  std::map<std::string, int> m_numbers;
  int m_nextNumber = 101;
  std::map<std::string, nlohmann::ordered_json> m_settings;
  Board m_board = Board::sample(userId);
};

}  // namespace nestbay::service
