#pragma once

#include "common/json.h"
#include "common/platform/messenger.h"
#include "common/platform/method_channel.h"

#include <QMap>
#include <QStringList>

#include <functional>

namespace nb::testing {

// Plays the native plug-ins: a handler per channel answers method calls at once.
class FakeMessenger : public PlatformMessenger {
 public:
  using Handler = std::function<Json(const QString& method, const Json& args)>;

  FakeMessenger() { setPlatformMessenger(this); }
  ~FakeMessenger() override { setPlatformMessenger(nullptr); }

  void handle(const QString& channel, Handler handler) { handlers_[channel] = std::move(handler); }

  void send(const QString& channel, const QByteArray& message, Reply reply) override {
    const Json call = Json::parse(message.toStdString());
    const QString method = QString::fromStdString(call["method"].get<std::string>());
    calls.append(channel + QLatin1Char(' ') + method +
                 (call["args"].is_null() ? QString() : QLatin1Char(' ') + QString::fromStdString(call["args"].dump())));
    if (!handlers_.contains(channel)) {
      reply(std::nullopt);
      return;
    }
    Json answer = Json::object();
    answer["result"] = handlers_[channel](method, call["args"]);
    reply(QByteArray::fromStdString(answer.dump()));
  }

  QStringList calls;

 private:
  QMap<QString, Handler> handlers_;
};

}  // namespace nb::testing
