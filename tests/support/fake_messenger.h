#pragma once

#include "common/json.h"
#include "common/platform/messenger.h"
#include "common/platform/method_channel.h"

#include <QMap>
#include <QStringList>

#include <functional>
#include <vector>

namespace nestbay::testing {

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
    std::optional<QByteArray> answer;
    if (handlers_.contains(channel)) {
      Json result = Json::object();
      result["result"] = handlers_[channel](method, call["args"]);
      answer = QByteArray::fromStdString(result.dump());
    }
    if (deferReplies) {
      waiting_.push_back([reply, answer] { reply(answer); });
    } else {
      reply(answer);
    }
  }

  // Delivers the replies held back so far, as the engine does on a later turn of the loop.
  // Replies sent while delivering wait for the next turn.
  void deliver() {
    auto due = std::move(waiting_);
    waiting_.clear();
    for (auto& reply : due) {
      reply();
    }
  }

  QStringList calls;
  bool deferReplies = false;

 private:
  QMap<QString, Handler> handlers_;
  std::vector<std::function<void()>> waiting_;
};

}  // namespace nestbay::testing
