/*
 * Runs the exchange of registration codes and swaps the step on screen. getCodeStep1 sends a
 * request, onCode stores the code and its expiry, and showStep1 fades out, replaces the content
 * and fades in again. A pushed command takes the same fade through showStep2, which ends in either
 * the second code or an error step. When the count-down of either code runs out, a new first code
 * is requested, so the cycle goes on without anyone touching the display.
 */
#include "common/main_widget/register_widget/register_widget.h"

#include "common/error.h"
#include "common/globals.h"
#include "common/log.h"
#include "common/server/web_socket.h"

namespace nestbay {
namespace {

const Json& member(const Json& object, const char* key) {
  // The result refers into the given object, so that object must outlive its use.
  const auto it = object.find(key);
  if (it == object.end()) {
    fail(QStringLiteral("The code answer has no \"%1\"").arg(QString::fromLatin1(key)));
  }
  return *it;
}

// The second code may come as a number; it is shown as written.
QString asText(const Json& value) { return value.is_string() ? json::toQString(value) : json::dump(value); }

}  // namespace

RegisterWidget::RegisterWidget(QObject* parent) : Screen(parent) {
  const QDateTime created = utcNow();
  step1Expiry_ = created;
  step2Expiry_ = created;
  callbacks().showRegisterStep2.fill(this, [this](const Json& command) { showStep2(command).detach(); });
  getCodeStep1();
}

QDateTime RegisterWidget::parseExpiry(const Json& value) {
  QString text = json::requireText(value, "dt_expires");
  text.replace(QLatin1Char(' '), QLatin1Char('T'));
  // Qt::ISODate reads a text without a zone as local time; the added Z makes it UTC.
  const QDateTime expiry = QDateTime::fromString(text + QLatin1Char('Z'), Qt::ISODate);
  if (!expiry.isValid()) {
    fail(QStringLiteral("\"dt_expires\" is not a date-time: %1").arg(json::toQString(value)));
  }
  return expiry;
}

void RegisterWidget::getCodeStep1() {
  Json data = Json::object();
  data["id"] = QString::number(displayData().id).toStdString();
  data["current_code"] = code_.toStdString();
  Json inner = Json::object();
  inner["action"] = "getCodeStep1";
  inner["object"] = "display";
  inner["data"] = data;
  inner["type"] = "request";
  inner["returnPath"] = "displayWS";
  // The answer may come after the main area has switched screens and deleted this one; the pointer
  // is then null and the answer is dropped.
  QPointer<RegisterWidget> self(this);
  ws().request(QStringLiteral("display"), inner, [self](const QString& answer) {
    if (self) {
      self->onCode(answer);
      if (answer == QLatin1String("TIMEOUT")) {
        self->askAgainLater();
      }
    }
  });
}

void RegisterWidget::askAgainLater() {
  // Without this a display left alone would show 00:00 until someone restarts it.
  log(QStringLiteral("No registration code came in time, asking again in 10 s"));
  // Replaces a pending retry, so that at most one is waiting.
  cancelTimer(retry_);
  retry_ = after(kRetryDelay, this, [this] {
    retry_ = 0;
    getCodeStep1();
  });
}

void RegisterWidget::onCode(const QString& answer) {
  try {
    const Json object = json::parseObject(answer);
    // If either value is missing or malformed, the exception skips showStep1 and the step on
    // screen stays.
    step1Expiry_ = parseExpiry(member(object, "dt_expires"));
    code_ = json::requireText(member(object, "code"), "code");
    showStep1().detach();
  } catch (const std::exception& e) {
    logError(e);
  }
}

Task<void> RegisterWidget::showStep1() {
  setVisible(false);
  co_await wait(milliseconds(kFadeMs));
  // Swapped only after the fade-out time, so the change of content is not seen.
  setContent(buildStep1());
  setVisible(true);
}

Task<void> RegisterWidget::showStep2(Json command) {
  setVisible(false);
  co_await wait(milliseconds(kFadeMs));
  setContent(buildStep2(command));
  setVisible(true);
}

RegisterStep* RegisterWidget::buildStep1() {
  auto* step = new RegisterStep(QStringLiteral("step1"), code_, this);
  // The count-down is a child of the step, so it goes when the step is deleted.
  step->setCountDown(new CountDown(
      step1Expiry_, [this] { step1TimerExpired(); }, step));
  return step;
}

RegisterStep* RegisterWidget::buildStep2(const Json& command) {
  const auto data = command.find("data");
  const bool complete = data != command.end() && data->is_object() && data->contains("dt_expires") &&
                        !(*data)["dt_expires"].is_null() && data->contains("code") && !(*data)["code"].is_null();
  if (!complete) {
    return new RegisterStep(QStringLiteral("error"), QString(), this);
  }
  try {
    step2Expiry_ = parseExpiry((*data)["dt_expires"]);
  } catch (const std::exception& e) {
    // An empty screen would leave the family nothing to go on; the error text at least says so.
    log(QString::fromUtf8(e.what()));
    return new RegisterStep(QStringLiteral("error"), QString(), this);
  }
  auto* step = new RegisterStep(QStringLiteral("step2"), asText((*data)["code"]), this);
  // The end of step 2 also leads back to a new step-1 code.
  step->setCountDown(new CountDown(
      step2Expiry_, [this] { step1TimerExpired(); }, step));
  return step;
}

void RegisterWidget::step1TimerExpired() { getCodeStep1(); }

void RegisterWidget::setVisible(bool visible) {
  if (visible_ != visible) {
    visible_ = visible;
    Q_EMIT visibleChanged();
  }
}

void RegisterWidget::setContent(RegisterStep* content) {
  if (content_) {
    // Deferred, because the views learn of the replacement only through the signal below.
    content_->deleteLater();
  }
  content_ = content;
  Q_EMIT contentChanged();
}

}  // namespace nestbay
