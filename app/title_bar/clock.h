#pragma once

#include "common/task.h"
#include "common/time_source.h"
#include "common/view_link.h"

#include <QDateTime>
#include <QObject>
#include <QString>

namespace nestbay {

// The title bar's date and time, e.g. "Tuesday, December,15,2026 9:35:38 AM". It takes the time
// at set-up and then at each whole second of the wall clock, as long as it lives, but only writes
// it while a view shows it.
class Clock : public nestbay::ViewedModel {
  Q_OBJECT
  QML_NAMED_ELEMENT(ClockModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(QString text READ text NOTIFY textChanged)

 public:
  // A timer that fires this much before its second still shows that second.
  static constexpr qint64 kEarlyMs = 20;

  explicit Clock(QObject* parent = nullptr);

  static QString format(const QDateTime& localTime);
  static QDateTime nextWholeSecond(const QDateTime& after);

  QString text() const { return text_; }

 Q_SIGNALS:
  void textChanged();

 private:
  Task<void> tick();
  void setText(const QString& text);

  QString text_;
};

}  // namespace nestbay
