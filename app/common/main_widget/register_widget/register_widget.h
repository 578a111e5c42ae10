#pragma once

#include "common/json.h"
#include "common/main_widget/register_widget/count_down.h"
#include "common/main_widget/screen.h"
#include "common/task.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// What the registration screen shows: step 1, step 2 or the error text.
class RegisterStep : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(RegisterStepModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(QString kind READ kind CONSTANT)
  Q_PROPERTY(QString code READ code CONSTANT)
  Q_PROPERTY(nestbay::CountDown* countDown READ countDown CONSTANT)

 public:
  RegisterStep(QString kind, QString code, QObject* parent)
      : QObject(parent), kind_(std::move(kind)), code_(std::move(code)) {}
  QString kind() const { return kind_; }
  QString code() const { return code_; }
  CountDown* countDown() const { return countDown_; }
  void setCountDown(CountDown* countDown) { countDown_ = countDown; }

 private:
  QString kind_;
  QString code_;
  CountDown* countDown_ = nullptr;
};

// Pairs an unregistered display with a household: shows a step-1 code for the companion app,
// then the step-2 code the service pushes, each valid until its count-down ends.
class RegisterWidget : public nestbay::Screen {
  Q_OBJECT
  QML_NAMED_ELEMENT(RegisterWidgetModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
  Q_PROPERTY(int fadeDuration READ fadeDuration CONSTANT)
  Q_PROPERTY(nestbay::RegisterStep* content READ content NOTIFY contentChanged)

 public:
  static constexpr int kFadeMs = 750;
  static constexpr milliseconds kRetryDelay{10000};

  // Fills the slot showRegisterStep2 and asks for a step-1 code.
  explicit RegisterWidget(QObject* parent = nullptr);
  QString kind() const override { return QStringLiteral("register"); }
  QUrl viewSource() const override {
    return viewUrl(QStringLiteral("common/main_widget/register_widget/RegisterWidget.qml"));
  }

  void getCodeStep1();
  Task<void> showStep1();
  Task<void> showStep2(Json command);
  void step1TimerExpired();

  QString code() const { return code_; }
  bool isVisible() const { return visible_; }
  int fadeDuration() const { return kFadeMs; }
  RegisterStep* content() const { return content_; }

  // "dt_expires" is UTC written without a zone.
  static QDateTime parseExpiry(const Json& value);

 Q_SIGNALS:
  void visibleChanged();
  void contentChanged();

 private:
  void onCode(const QString& answer);
  void askAgainLater();
  RegisterStep* buildStep1();
  RegisterStep* buildStep2(const Json& command);
  void setVisible(bool visible);
  void setContent(RegisterStep* content);

  QString code_;
  bool visible_ = false;
  QDateTime step1Expiry_;
  QDateTime step2Expiry_;
  QPointer<RegisterStep> content_;
  TimeSource::TimerId retry_ = 0;
};

}  // namespace nestbay
