#include "common/offline_board.h"

#include <QByteArray>
#include <QtGlobal>

namespace nestbay {

bool offlineBoardEnabled() { return qgetenv("NESTBAY_OFFLINE_BOARD").trimmed() != "0"; }

}  // namespace nestbay
