/*
 * Holds one shared set of board measures; the setters emit changed only when a value differs, so
 * repeating a value costs the views nothing.
 */
#include "common/board.h"

#include <QJSEngine>

namespace nestbay {

BoardMetrics& BoardMetrics::instance() {
  static BoardMetrics metrics;
  return metrics;
}

BoardMetrics* BoardMetrics::create(QQmlEngine*, QJSEngine*) {
  // Without this an engine would own the static object and could delete it.
  QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
  return &instance();
}

void BoardMetrics::setGrid(int columnWidth, int rowHeight) {
  if (columnWidth != columnWidth_ || rowHeight != rowHeight_) {
    columnWidth_ = columnWidth;
    rowHeight_ = rowHeight;
    Q_EMIT changed();
  }
}

void BoardMetrics::setOpacity(qreal opacity) {
  if (opacity != opacity_) {
    opacity_ = opacity;
    Q_EMIT changed();
  }
}

void BoardMetrics::setFontSize(qreal fontSize) {
  if (fontSize != fontSize_) {
    fontSize_ = fontSize;
    Q_EMIT changed();
  }
}

void BoardMetrics::reset() {
  columnWidth_ = 0;
  rowHeight_ = 0;
  opacity_ = 1.0;
  fontSize_ = 14;
  // Emitted once, after all the values are set, so views never see a mix of old and new.
  Q_EMIT changed();
}

}  // namespace nestbay
