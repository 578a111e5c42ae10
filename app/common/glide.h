#pragma once

#include "common/beat.h"

#include <QColor>
#include <QEasingCurve>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// A value that moves to its target over a duration, a step on each beat, for a view's fades,
// reveals and colour changes. A Behavior's animation would draw the whole window at full frame
// rate while it runs; this draws one frame a beat, the same frames as everything else on the beat.
// Like a Behavior, the first target is taken at once, and a new target mid-way starts a new course
// from where the value stands. The course is shared; Glide moves a number, ColorGlide a colour.
class GlideCourse : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ANONYMOUS
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
  Q_PROPERTY(QEasingCurve easing READ easing WRITE setEasing NOTIFY easingChanged)
  Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

 public:
  explicit GlideCourse(QObject* parent = nullptr);
  ~GlideCourse() override;

  // Milliseconds; 0 or less jumps. A course takes the whole beats that fit in it (one at least),
  // in even steps, so it is over within its duration: a model that waits as long finds it done.
  int duration() const { return duration_; }
  void setDuration(int duration);
  QEasingCurve easing() const { return easing_; }
  void setEasing(const QEasingCurve& easing);
  bool isRunning() const { return beat_ != 0; }

  // The beats a course of this duration takes; its last step lands on the last of them.
  static int beatsFor(milliseconds duration);

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void durationChanged();
  void easingChanged();
  void runningChanged();

 protected:
  // The subclass has taken a new target: jump before the view is complete or without a duration,
  // else start a course from where the value stands (none when it stands there already).
  void retarget(bool atTarget);
  // Where the value stands along the course, 0 at its start and 1 at the target (eased: it may
  // overshoot between).
  virtual void place(qreal progress) = 0;

 private:
  void step();
  void stop();

  bool complete_ = false;
  int duration_ = 250;
  int done_ = 0;  // beats of the course so far
  QEasingCurve easing_;
  Beat::Id beat_ = 0;
};

class Glide : public nestbay::GlideCourse {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal to READ to WRITE setTo NOTIFY toChanged)
  Q_PROPERTY(qreal value READ value NOTIFY valueChanged)

 public:
  explicit Glide(QObject* parent = nullptr) : GlideCourse(parent) {}

  qreal to() const { return to_; }
  void setTo(qreal to);
  qreal value() const { return value_; }

 Q_SIGNALS:
  void toChanged();
  void valueChanged();

 protected:
  void place(qreal progress) override;

 private:
  void setValue(qreal value);

  qreal to_ = 0;
  qreal from_ = 0;
  qreal value_ = 0;
};

// Each of red, green, blue and alpha moves on its own, as a colour animation moves them.
class ColorGlide : public nestbay::GlideCourse {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor to READ to WRITE setTo NOTIFY toChanged)
  Q_PROPERTY(QColor value READ value NOTIFY valueChanged)

 public:
  explicit ColorGlide(QObject* parent = nullptr) : GlideCourse(parent) {}

  QColor to() const { return to_; }
  void setTo(const QColor& to);
  QColor value() const { return value_; }

 Q_SIGNALS:
  void toChanged();
  void valueChanged();

 protected:
  void place(qreal progress) override;

 private:
  void setValue(const QColor& value);

  QColor to_;
  QColor from_;
  QColor value_;
};

}  // namespace nestbay
