/*
 * Cuts Qt's application version text at its first plus sign.
 */
#include "common/package_info.h"

#include <QCoreApplication>

namespace nestbay {

QString versionText() { return QCoreApplication::applicationVersion().section(QLatin1Char('+'), 0, 0); }

}  // namespace nestbay
