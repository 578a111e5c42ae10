#pragma once

#include "common/beat.h"

#include <QEasingCurve>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// A number that moves to its target over a duration, a step on each beat, for a view's fades and
// reveals. A Behavior's animation would draw the whole window at full frame rate while it runs;
// this draws one frame a beat, the same frames as everything else on the beat. Like a
// Behavior, the first target is taken at once, and a new target mid-way starts a new course from
// where the value stands.
class Glide : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(qreal to READ to WRITE setTo NOTIFY toChanged)
  Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
  Q_PROPERTY(QEasingCurve easing READ easing WRITE setEasing NOTIFY easingChanged)
  Q_PROPERTY(qreal value READ value NOTIFY valueChanged)
  Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

 public:
  explicit Glide(QObject* parent = nullptr);
  ~Glide() override;

  qreal to() const { return to_; }
  void setTo(qreal to);
  // Milliseconds; 0 or less jumps.
  int duration() const { return duration_; }
  void setDuration(int duration);
  QEasingCurve easing() const { return easing_; }
  void setEasing(const QEasingCurve& easing);
  qreal value() const { return value_; }
  bool isRunning() const { return beat_ != 0; }

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void toChanged();
  void durationChanged();
  void easingChanged();
  void valueChanged();
  void runningChanged();

 private:
  void step();
  void setValue(qreal value);
  void stop();

  bool complete_ = false;
  qreal to_ = 0;
  qreal from_ = 0;
  qreal value_ = 0;
  int duration_ = 250;
  int elapsed_ = 0;
  QEasingCurve easing_;
  Beat::Id beat_ = 0;
};

}  // namespace nestbay
