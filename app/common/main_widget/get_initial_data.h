#pragma once

#include <QString>

namespace nestbay {

// Asks the service for the display record and chooses the screen from it: no user means
// registration, otherwise the board. Sent after every successful connection.
void getInitialData(const QString& guid);

}  // namespace nestbay
