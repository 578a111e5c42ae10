/*
 * Turns JSON messages into calls of registered functions and their outcomes back into JSON
 * answers. A channel installs one handler on its messenger; for a message, that handler decodes
 * the call, looks the method up by name and runs it with a result object wrapping the reply.
 * Messages that cannot be decoded, unknown names and standard exceptions are answered with an
 * error text.
 */
#include "nestbay/method_channel.h"

#include <exception>
#include <utility>

namespace nestbay::codec {
namespace {

// Texts we build from the wire are valid UTF-8, but an error message may quote anything.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

// The error text is written only on failure, and the pointer must be valid.
std::optional<MethodCall> decodeCall(std::span<const std::uint8_t> message, std::string* error) {
  // The last argument turns exceptions off, so malformed input comes back as a discarded value.
  Json decoded = Json::parse(message.begin(), message.end(), nullptr, false);
  if (decoded.is_discarded()) {
    *error = "message is not valid JSON";
    return std::nullopt;
  }
  if (!decoded.is_object()) {
    *error = "message is not a JSON object";
    return std::nullopt;
  }
  auto method = decoded.find("method");
  if (method == decoded.end() || !method->is_string()) {
    *error = "message has no \"method\" text";
    return std::nullopt;
  }
  // Missing args become JSON null: {"method":"restart"} decodes to the name restart with null
  // args, so methods must cope with null.
  MethodCall call{method->get<std::string>(), nullptr};
  if (auto args = decoded.find("args"); args != decoded.end()) {
    call.args = std::move(*args);
  }
  return call;
}

std::string encodeSuccess(const Json& result) { return dump(Json{{"result", result}}); }

std::string encodeError(std::string_view message) { return dump(Json{{"error", message}}); }

}  // namespace nestbay::codec

namespace nestbay {

void MethodResult::success(const codec::Json& result) const { reply_.send(codec::encodeSuccess(result)); }

void MethodResult::error(std::string_view message) const { reply_.send(codec::encodeError(message)); }

MethodChannel::MethodChannel(NbMessengerRef messenger, std::string channel)
    : messenger_(messenger), channel_(std::move(channel)) {
  // The handler keeps a pointer to this object, so the destructor has to remove it before the
  // members go.
  messenger_.setHandler(
      channel_, [this](std::span<const std::uint8_t> message, const Reply& reply) { dispatch(message, reply); });
}

MethodChannel::~MethodChannel() { messenger_.setHandler(channel_, nullptr); }

// Adding a name again replaces the earlier method.
void MethodChannel::addMethod(const std::string& name, Method method) { methods_[name] = std::move(method); }

void MethodChannel::dispatch(std::span<const std::uint8_t> message, const Reply& reply) {
  const MethodResult result(reply);
  std::string why;
  std::optional<codec::MethodCall> call = codec::decodeCall(message, &why);
  if (!call) {
    detail::logLine("Channel " + channel_ + ": " + why + ".");
    result.error(why);
    return;
  }
  auto method = methods_.find(call->method);
  if (method == methods_.end()) {
    result.error("unknown method " + call->method);
    return;
  }
  // A copy, in case the method changes the table while it runs.
  Method run = method->second;
  try {
    run(call->args, result);
  } catch (const std::exception& error) {
    const std::string text = call->method + " failed: " + error.what();
    detail::logLine("Channel " + channel_ + ": " + text);
    // The method may have answered before it threw. Then the failure is only logged, because a
    // call takes one answer.
    if (!result.answered()) {
      result.error(text);
    }
  }
}

}  // namespace nestbay
