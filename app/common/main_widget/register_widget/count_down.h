#pragma once

#include "common/time_source.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace nestbay {

// Minutes and seconds left until an instant, ticking each second; runs its end action once, at
// once when the end has already passed.
class CountDown : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(CountDownModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(QString minutes READ minutes NOTIFY changed)
  Q_PROPERTY(QString seconds READ seconds NOTIFY changed)

 public:
  CountDown(const QDateTime& end, std::function<void()> onEnd, QObject* parent = nullptr);

  QString minutes() const { return minutes_; }
  QString seconds() const { return seconds_; }

 Q_SIGNALS:
  void changed();

 private:
  // True once the end is reached.
  bool recompute();
  void tick();

  QDateTime end_;
  std::function<void()> onEnd_;
  TimeSource::TimerId ticker_ = 0;
  QString minutes_;
  QString seconds_;
};

}  // namespace nestbay
