#pragma once

#include "common/time_source.h"

#include <QString>

namespace nestbay {

// Asks the service for the display record and chooses the screen from it: no user means
// registration, otherwise the board. Sent after every successful connection.
void getInitialData(const QString& guid);

// The start-up sequence began: until a display record has been taken, an answer that fails or
// does not come is asked for again while the link stays up, 10 s later, doubling up to 5 minutes.
void startupBegan();

constexpr milliseconds kFirstRecordRetry{10000};
constexpr milliseconds kLastRecordRetry{300000};

}  // namespace nestbay
