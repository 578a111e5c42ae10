#pragma once

#include "common/json.h"

#include <QString>

namespace nestbay {

// One tile of the board as the service describes it; positions and sizes are whole grid units.
struct DataWidget {
  qint64 id = 0;
  QString guid;
  qint64 width = 0;
  qint64 height = 0;
  qint64 posTop = 0;
  qint64 posLeft = 0;
  QString type;
  QString subType;
  QString data = QStringLiteral("{}");  // a JSON text with the content's own settings
  double fontSizeTitle = 1.0;
  double fontSizeBody = 1.0;
  QString color = QStringLiteral("Green");
  qint64 minWidth = 1;
  qint64 minHeight = 1;
  qint64 maxWidth = 12;
  qint64 maxHeight = 4;
  QString lastUpdated;
  qint64 lastUpdatedUserId = 0;
  bool isDeleted = false;
  QString createdOn;

  DataWidget() = default;
  // The defaults, then loadData of the object (null leaves the defaults).
  explicit DataWidget(const Json& object);

  // Visits the object's keys in their order; the first value of the wrong type raises an error,
  // the fields stored before it keeping their new values.
  void loadData(const Json& object);
  // All twenty keys in their fixed order; font sizes always with a fraction, so they load again.
  Json getMap() const;
  DataWidget clone() const { return DataWidget(getMap()); }

  bool operator==(const DataWidget&) const = default;
};

}  // namespace nestbay
