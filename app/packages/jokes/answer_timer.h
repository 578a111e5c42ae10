#pragma once

#include "common/time_source.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace nestbay {

// The count-down line under a joke: "<prefix> <n> second(s)." once a second, down to 0, when it
// runs its callback and fades out.
class AnswerTimer : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(AnswerTimerModel)
  QML_UNCREATABLE("made by the jokes content")
  Q_PROPERTY(QString text READ text NOTIFY textChanged)
  Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
  Q_PROPERTY(QColor textColor READ textColor NOTIFY textColorChanged)
  Q_PROPERTY(int fadeDuration READ fadeDuration CONSTANT)

 public:
  static constexpr int kFadeMs = 750;

  explicit AnswerTimer(QObject* parent = nullptr);

  // Counts n, n-1, ... 0 at one-second ticks; a count already running keeps running.
  void start(int n);
  void stop();
  void setPrefix(const QString& prefix) { prefix_ = prefix; }
  void setCallback(std::function<void()> callback) { callback_ = std::move(callback); }
  void setTextColor(const QColor& color);
  void show() { setVisible(true); }
  void hide() { setVisible(false); }

  int count() const { return count_; }
  QString text() const { return text_; }
  bool isVisible() const { return visible_; }
  QColor textColor() const { return textColor_; }
  int fadeDuration() const { return kFadeMs; }

 Q_SIGNALS:
  void textChanged();
  void visibleChanged();
  void textColorChanged();

 private:
  void timerLoop(TimeSource::TimerId tick);
  void setVisible(bool visible);

  int count_ = 0;
  QString prefix_;
  QString text_;
  bool visible_ = false;
  QColor textColor_ = Qt::black;
  std::function<void()> callback_ = [] {};
  TimeSource::TimerId current_ = 0;
};

}  // namespace nestbay
