#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <string>

namespace nestbay::service {

class Board;

// The name the board pushes give as the companion app the display answers to.
inline constexpr const char* boardSender = "reference-service";

// {"type":"command","action":ACTION, ...further keys in their order}.
nlohmann::ordered_json command(const std::string& action,
                               const nlohmann::ordered_json& further = nlohmann::ordered_json::object());

// A content change: {"type":"command","action":TOP_ACTION,"data":{...data,"object":OBJECT,"action":ACTION}}.
nlohmann::ordered_json itemCommand(const std::string& topAction, const std::string& object, const std::string& action,
                                   nlohmann::ordered_json data);

// The whole board, to replace the display's own: "widgets" is the JSON text of the records.
nlohmann::ordered_json saveWidgetsCommand(const Board& board, int userId);

// One part of a board change set ("add", "update" or "delete"), as a "widgets" command whose
// "data" is the JSON text of {KEY: elements}.
nlohmann::ordered_json widgetsCommand(const std::string& key, const nlohmann::ordered_json& elements);

inline QString frameText(const nlohmann::ordered_json& frame) { return QString::fromStdString(frame.dump()); }

}  // namespace nestbay::service
