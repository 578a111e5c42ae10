#pragma once

#include "common/data_classes/data_widget.h"
#include "common/json.h"
#include "common/main_widget/board_widget/board_widget.h"

#include <QString>

namespace nestbay::testing {

// Where the board keeps its tiles among the preferences.
inline const QString kBoardKey = QString::fromLatin1(BoardWidget::kPrefsKey);

// A bills tile's stored record, 3 x 2 at column `left` of the top row.
inline QString widgetJson(qint64 id, const QString& data = QStringLiteral("{}"), int left = 0) {
  DataWidget w;
  w.id = id;
  w.type = QStringLiteral("bill");
  w.width = 3;
  w.height = 2;
  w.posLeft = left;
  w.data = data;
  return json::dump(w.getMap());
}

}  // namespace nestbay::testing
