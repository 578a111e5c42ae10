/*
 * Turns a plug-in call into one JSON message and its answer into a MethodResult. The coroutine
 * encodes the call, sends it through the installed messenger and sleeps until the reply callback
 * hands it the decoded result. Failures on this path come back as ok = false with a text, not as
 * exceptions.
 */
#include "common/platform/method_channel.h"

#include "common/platform/messenger.h"

namespace nestbay {
namespace {

// The reference lets getter and setter share one pointer, null until installed and never deleted
// here.
PlatformMessenger*& installedMessenger() {
  static PlatformMessenger* messenger = nullptr;
  return messenger;
}

}  // namespace

PlatformMessenger* platformMessenger() { return installedMessenger(); }
void setPlatformMessenger(PlatformMessenger* messenger) { installedMessenger() = messenger; }

QByteArray encodeMethodCall(const QString& method, const Json& args) {
  Json call = Json::object();
  call["method"] = method.toStdString();
  call["args"] = args;
  return QByteArray::fromStdString(call.dump());
}

MethodResult decodeMethodReply(const std::optional<QByteArray>& reply) {
  if (!reply) {
    return {false, nullptr, QStringLiteral("nothing answers on this channel")};
  }
  const Json decoded = json::tryParse(std::string_view(reply->constData(), static_cast<std::size_t>(reply->size())));
  if (decoded.is_discarded() || !decoded.is_object()) {
    return {false, nullptr, QStringLiteral("undecodable reply")};
  }
  // An "error" member decides, even beside a "result" or with the value null.
  if (const auto error = decoded.find("error"); error != decoded.end()) {
    return {false, nullptr, error->is_string() ? json::toQString(*error) : json::dump(*error)};
  }
  const auto result = decoded.find("result");
  // A reply of {} counts as success with a null value.
  return {true, result == decoded.end() ? Json(nullptr) : *result, {}};
}

Task<MethodResult> invokeMethod(QString channel, QString method, Json args) {
  PlatformMessenger* messenger = platformMessenger();
  if (messenger == nullptr) {
    co_return MethodResult{false, nullptr, QStringLiteral("no platform messenger")};
  }
  const QByteArray message = encodeMethodCall(method, args);
  // A named awaitable: g++ 12 destroys temporaries inside a co_await expression twice.
  untilCalled<MethodResult> reply([messenger, channel, message](auto done) {
    // The lambda holds its own copies of channel and message; only the answer resumes the
    // coroutine.
    messenger->send(channel, message, [done](std::optional<QByteArray> answer) { done(decodeMethodReply(answer)); });
  });
  co_return co_await reply;
}

}  // namespace nestbay
