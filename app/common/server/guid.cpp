/*
 * Supplies the device identifier from the preference store, or makes a random UUID and stores it;
 * both ways also set deviceGuid(). A missing, non-text or empty stored value counts as no
 * identifier.
 */
#include "common/server/guid.h"

#include "common/globals.h"
#include "common/prefs.h"

#include <QUuid>

namespace nestbay {

QString GUID::getGuid() {
  const QString stored = getGuidFromPrefs();
  if (stored.isEmpty()) {
    const QString created = createNewGuid();
    saveGuid(created);
    return created;
  }
  deviceGuid() = stored;
  return stored;
}

QString GUID::getGuidFromPrefs() { return prefs().getString(QString::fromLatin1(kPrefsKey)).value_or(QString()); }

QString GUID::createNewGuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

void GUID::saveGuid(const QString& guid) {
  // Stored first: if this raises, deviceGuid() keeps its old value.
  prefs().setString(QString::fromLatin1(kPrefsKey), guid);
  deviceGuid() = guid;
}

}  // namespace nestbay
