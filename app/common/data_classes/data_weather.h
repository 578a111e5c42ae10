#pragma once

#include "common/json.h"

#include <QString>

namespace nestbay {

// The weather for one place as the service sends it, every value already a text to show.
// Temperatures arrive as numbers or texts; "-1000" marks a missing low or high.
struct DataWeather {
  static inline const QString kNoTime = QStringLiteral("1970-01-01 00:00:00");
  static inline const QString kMissingTemp = QStringLiteral("-1000");

  QString icon;
  QString maxTemp;
  QString minTemp;
  QString currentTemp;
  QString shortDesc;
  QString longDesc;
  QString sunrise = kNoTime;
  QString sunset = kNoTime;

  DataWeather() = default;
  // The defaults, then loadData of the object (null leaves the defaults).
  explicit DataWeather(const Json& object);

  // Visits the object's keys in their order; a value of the wrong type raises an error.
  void loadData(const Json& object);

  bool operator==(const DataWeather&) const = default;
};

}  // namespace nestbay
