#pragma once

#include "common/json.h"
#include "common/task.h"

namespace nestbay {

// Handles one command pushed by the service: the first row whose action matches runs, and the
// commands that answer send their reply. The link starts it without waiting for it.
Task<void> processInboundCommand(Json command);

// A reply to a command, keys in the order the service reads them. `deviceKey` names the member
// that carries the device to answer ("returnDeviceId" or "return_device_id").
Json commandReply(const Json& command, const char* action, const char* deviceKey, Json data,
                  const QString& displayId = QString());

}  // namespace nestbay
