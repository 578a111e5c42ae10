#pragma once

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
};

}  // namespace nestbay
