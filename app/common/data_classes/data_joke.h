#pragma once

#include "common/json.h"

#include <QString>

namespace nestbay {

// One joke as the service sends it. A "single" joke is all set-up; any other type, the empty one
// included, has a punch line.
struct DataJoke {
  QString category;
  QString type;
  QString setup;
  QString delivery;

  DataJoke() = default;
  // The defaults, then loadData of the object (null leaves the defaults).
  explicit DataJoke(const Json& object);

  // Visits the object's keys in their order; a value of the wrong type raises an error. The
  // service's bookkeeping keys ("id", "apiId", "lang", "flags") are checked but not kept.
  void loadData(const Json& object);

  bool isSingle() const { return type == QLatin1String("single"); }
  bool operator==(const DataJoke&) const = default;
};

}  // namespace nestbay
