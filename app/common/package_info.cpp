#include "common/package_info.h"

#include <QCoreApplication>

namespace nb {

QString versionText() { return QCoreApplication::applicationVersion().section(QLatin1Char('+'), 0, 0); }

}  // namespace nb
