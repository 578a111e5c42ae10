/*
 * Keeps the style chosen by the operator's order and applies it to every later request until the
 * next order. Normal, empty and malformed styles return a value to the dispatcher at once. Late
 * and never throw AnswerLater instead, and a late response is built in full straight away and sent
 * by a timer.
 */
#include "answer_style.h"

#include "service_log.h"

#include <QPointer>
#include <QTimer>

namespace nestbay::service {

using nlohmann::ordered_json;

// The mode and delay change only after the whole check has passed, so a refused order leaves the
// earlier style in force.
Reply AnswerStyle::set(const QString& argument, std::chrono::seconds defaultDelay) {
  const QStringList words = argument.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString name = words.value(0);
  if (name == QLatin1String("late")) {
    // "late" alone uses the default delay; "late 5" waits five seconds.
    std::chrono::seconds delay = defaultDelay;
    if (words.size() > 1) {
      bool ok = false;
      const int value = words[1].toInt(&ok);
      if (!ok || value < 0 || value > 3600)
        return Reply::error(QStringLiteral("late takes a number of seconds from 0 to 3600"));
      delay = std::chrono::seconds(value);
    }
    m_mode = Mode::Late;
    m_delay = delay;
    return Reply::ok(QStringLiteral("answers come %1 s late").arg(delay.count()));
  }
  static const std::pair<const char*, Mode> plain[] = {
      {"normal", Mode::Normal}, {"empty", Mode::Empty}, {"malformed", Mode::Malformed}, {"never", Mode::Never}};
  for (const auto& [word, mode] : plain) {
    // These words take no argument, so "empty 5" is refused.
    if (name == QLatin1String(word) && words.size() == 1) {
      m_mode = mode;
      return Reply::ok(QStringLiteral("answers are %1").arg(name));
    }
  }
  return Reply::error(QStringLiteral("say normal, late [SECONDS], empty, malformed or never"));
}

ordered_json AnswerStyle::answer(DisplayService& displays, const Request& request,
                                 const std::function<ordered_json()>& normal, const ordered_json& empty,
                                 const std::function<ordered_json()>& malformed) const {
  switch (m_mode) {
    case Mode::Normal:
      return normal();
    case Mode::Empty:
      return empty;
    case Mode::Malformed:
      return malformed();
    case Mode::Never:
      logLine(QStringLiteral("request %1 left unanswered").arg(QString::fromStdString(request.requestGuid)));
      throw AnswerLater{};
    case Mode::Late: {
      ordered_json response;
      // A late frame goes straight to the device, so it needs its own envelope with the request's
      // GUID. Its data is computed now and does not show changes made during the delay.
      response["type"] = "response";
      response["requestGUID"] = request.requestGuid;
      response["data"] = normal();
      const QString frame = QString::fromStdString(response.dump());
      // Copied because the request may be gone when the timer fires.
      const std::string device = request.from.guid;
      QPointer<DisplayService> service(&displays);
      QTimer::singleShot(m_delay, &displays, [service, device, frame] {
        if (service)
          service->sendTo(device, frame);
      });
      logLine(QStringLiteral("request %1 answered in %2 s")
                  .arg(QString::fromStdString(request.requestGuid))
                  .arg(m_delay.count()));
      throw AnswerLater{};
    }
  }
  return normal();
}

}  // namespace nestbay::service
