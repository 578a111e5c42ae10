#pragma once

#include "common/time_source.h"

#include <QObject>
#include <QPoint>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace nestbay {

// A panel that is on for years keeps its still lines (the title bar's edge, the tiles' frames) in
// the same pixels and burns them in. Every ten minutes the page moves by one pixel along a small
// square, never far from its place; the view takes the offset at once, so a move costs one frame.
class PixelShift : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int x READ x NOTIFY offsetChanged)
  Q_PROPERTY(int y READ y NOTIFY offsetChanged)

 public:
  static constexpr milliseconds kInterval{10 * 60 * 1000};
  // The square's corners are (0, 0) and (2, 2): at most 2.9 pixels from the page's place.
  static constexpr std::array<QPoint, 8> kPath{QPoint(0, 0), QPoint(1, 0), QPoint(2, 0), QPoint(2, 1),
                                               QPoint(2, 2), QPoint(1, 2), QPoint(0, 2), QPoint(0, 1)};

  explicit PixelShift(QObject* parent = nullptr);

  int x() const { return offset().x(); }
  int y() const { return offset().y(); }
  QPoint offset() const { return kPath[step_]; }

 Q_SIGNALS:
  void offsetChanged();

 private:
  std::size_t step_ = 0;
};

}  // namespace nestbay
