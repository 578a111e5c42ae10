#pragma once

#include <QString>

namespace nestbay {

// The device identifier: created on the first run, kept in the preference store for ever after.
class GUID {
 public:
  static constexpr auto kPrefsKey = "guid";

  // Reads the stored identifier, or creates and stores a new one; sets deviceGuid().
  static QString getGuid();

  static QString getGuidFromPrefs();
  static QString createNewGuid();
  static void saveGuid(const QString& guid);
};

}  // namespace nestbay
