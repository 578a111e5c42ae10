#pragma once

#include "common/beat.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// Steps a scrolling line along in whole pixels on the beat. An animation would keep the whole
// window drawing at its full frame rate; this draws only when the line moves, then only the line's
// own strip, and in the same frame as everything else that moves on the beat.
class ScrollTicker : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool running READ isRunning WRITE setRunning NOTIFY runningChanged)
  Q_PROPERTY(int span READ span WRITE setSpan NOTIFY spanChanged)
  Q_PROPERTY(int speed READ speed WRITE setSpeed NOTIFY speedChanged)
  Q_PROPERTY(int offset READ offset NOTIFY offsetChanged)

 public:
  static constexpr milliseconds kInterval = Beat::kInterval;

  explicit ScrollTicker(QObject* parent = nullptr);

  // Moving while true and the span is at least a pixel.
  bool isRunning() const { return running_; }
  void setRunning(bool running);
  // Pixels of one round: the offset goes back to 0 on reaching it. A new span starts at 0.
  int span() const { return span_; }
  void setSpan(int span);
  // Pixels a second, rounded to whole pixels a step (at least one).
  int speed() const { return speed_; }
  void setSpeed(int speed);
  // How far the line has moved, 0 to span - 1.
  int offset() const { return offset_; }

 Q_SIGNALS:
  void runningChanged();
  void spanChanged();
  void speedChanged();
  void offsetChanged();

 private:
  void restart();
  void step();
  void setOffset(int offset);

  bool running_ = false;
  int span_ = 0;
  int speed_ = 40;
  int offset_ = 0;
  Beat::Id beat_ = 0;
};

}  // namespace nestbay
