/*
 * Builds the JSON frames pushed to displays: every builder here ends in command(), and both board
 * builders pass their widgets as serialized JSON text rather than as nested JSON.
 */
#include "commands.h"

#include "board.h"

namespace nestbay::service {

using nlohmann::ordered_json;

ordered_json command(const std::string& action, const ordered_json& further) {
  ordered_json frame{{"type", "command"}, {"action", action}};
  // A further key called "type" or "action" replaces the value set above but keeps its leading
  // position.
  for (const auto& [key, value] : further.items())
    frame[key] = value;
  return frame;
}

ordered_json itemCommand(const std::string& topAction, const std::string& object, const std::string& action,
                         ordered_json data) {
  data["object"] = object;
  data["action"] = action;
  return command(topAction, {{"data", data}});
}

ordered_json saveWidgetsCommand(const Board& board, int userId) {
  return command("save_widgets",
                 {{"userId", userId}, {"return_device_id", boardSender}, {"widgets", board.widgetArray().dump()}});
}

ordered_json widgetsCommand(const std::string& key, const ordered_json& elements) {
  return command("widgets", {{"data", ordered_json{{key, elements}}.dump()}});
}

}  // namespace nestbay::service
