#pragma once

#include "common/json.h"
#include "common/task.h"

namespace nestbay {

// Handles one command pushed by the service. The link starts it without waiting for it.
Task<void> processInboundCommand(Json command);

}  // namespace nestbay
