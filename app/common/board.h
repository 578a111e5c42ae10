#pragma once

#include <QQmlEngine>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// The board's shared measures: one grid column and row in logical pixels, the board's opacity
// (dimmed at night) and the heading font size tiles scale from.
class BoardMetrics : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Board)
  QML_SINGLETON
  Q_PROPERTY(int columnWidth READ columnWidth NOTIFY changed)
  Q_PROPERTY(int rowHeight READ rowHeight NOTIFY changed)
  Q_PROPERTY(qreal opacity READ opacity NOTIFY changed)
  Q_PROPERTY(qreal fontSize READ fontSize NOTIFY changed)

 public:
  static BoardMetrics& instance();
  static BoardMetrics* create(QQmlEngine*, QJSEngine*);

  int columnWidth() const { return columnWidth_; }
  int rowHeight() const { return rowHeight_; }
  qreal opacity() const { return opacity_; }
  qreal fontSize() const { return fontSize_; }

  void setGrid(int columnWidth, int rowHeight);
  void setOpacity(qreal opacity);
  void setFontSize(qreal fontSize);
  void reset();

 Q_SIGNALS:
  void changed();

 private:
  // Not default-constructible, so QML takes the one instance from `create` instead of making its own.
  BoardMetrics() = default;

  // Zero until the board has measured its area: tiles made before that start at the corner.
  int columnWidth_ = 0;
  int rowHeight_ = 0;
  qreal opacity_ = 1.0;
  qreal fontSize_ = 14;
};

inline int boardColumnWidth() { return BoardMetrics::instance().columnWidth(); }
inline int boardRowHeight() { return BoardMetrics::instance().rowHeight(); }
inline qreal boardOpacity() { return BoardMetrics::instance().opacity(); }
inline qreal boardFontSize() { return BoardMetrics::instance().fontSize(); }

}  // namespace nestbay
