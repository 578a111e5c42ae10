#pragma once

#include "common/task.h"
#include "common/time_source.h"

#include <QDateTime>
#include <QObject>
#include <QString>

namespace nestbay {

// The title bar's date and time, e.g. "Tuesday, December,15,2026 9:35:38 AM". It takes the time
// at set-up and then at each whole second of the wall clock, as long as it lives, but only writes
// it while a view shows it.
class Clock : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString text READ text NOTIFY textChanged)
  Q_PROPERTY(bool attached READ isAttached WRITE setAttached NOTIFY attachedChanged)

 public:
  // A timer that fires this much before its second still shows that second.
  static constexpr qint64 kEarlyMs = 20;

  explicit Clock(QObject* parent = nullptr);

  static QString format(const QDateTime& localTime);
  static QDateTime nextWholeSecond(const QDateTime& after);

  QString text() const { return text_; }
  // True while a view shows this clock; the view sets it.
  bool isAttached() const { return attached_; }
  void setAttached(bool attached);

 Q_SIGNALS:
  void textChanged();
  void attachedChanged();

 private:
  Task<void> tick();
  void setText(const QString& text);

  QString text_;
  bool attached_ = false;
};

}  // namespace nestbay
