#pragma once

#include "common/json.h"

#include <QString>

namespace nestbay {

// The display's settings as the service sends them.
struct DataDisplay {
  qint64 id = 0;
  QString name;
  bool showTitle = false;
  double fontSizeTitle = 1.0;
  bool showTimeDate = false;
  bool isDoingRandomBgColor = false;
  QString backgroundColor = QStringLiteral("Blue");  // an ARGB integer as text; the default is no colour
  bool nightModeEnabled = false;
  QString nightModeStart = QStringLiteral("00:00:00");
  QString nightModeStop = QStringLiteral("00:00:00");
  qint64 userId = 0;

  // Visits the object's keys in their order; a value of the wrong type raises an error at its key,
  // the keys before it staying applied.
  void loadData(const Json& object);
};

}  // namespace nestbay
