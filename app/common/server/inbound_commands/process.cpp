#include "common/server/inbound_commands/process.h"

#include "common/error.h"
#include "common/log.h"

namespace nestbay {

Task<void> processInboundCommand(Json command) {
  try {
    const auto action = command.find("action");
    if (action == command.end() || !action->is_string()) {
      fail(QStringLiteral("A command needs a text \"action\""));
    }
    log(QStringLiteral("Command received: ") + json::toQString(*action));
  } catch (const std::exception& e) {
    logError(e);
  }
  co_return;
}

}  // namespace nestbay
