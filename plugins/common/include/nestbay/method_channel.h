// The method codec every plug-in channel speaks, and a channel that dispatches it by method name.
//
// A message is the compact JSON text {"method":"<name>","args":<JSON or null>}. The answer is
// {"result":<JSON, null for none>} or {"error":"<text>"}.
#pragma once

#include "nestbay/messenger.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nestbay::codec {

using Json = nlohmann::ordered_json;

struct MethodCall {
  std::string method;
  Json args;
};

// nullopt, with the reason in *error, when the message is not a method call.
std::optional<MethodCall> decodeCall(std::span<const std::uint8_t> message, std::string* error);

std::string encodeSuccess(const Json& result = nullptr);
std::string encodeError(std::string_view message);

}  // namespace nestbay::codec

namespace nestbay {

// Answers one method call once; see Reply.
class MethodResult {
 public:
  explicit MethodResult(Reply reply) : reply_(std::move(reply)) {}
  void success(const codec::Json& result = nullptr) const;
  void error(std::string_view message) const;
  bool answered() const { return reply_.answered(); }

 private:
  Reply reply_;
};

class MethodChannel {
 public:
  using Method = std::function<void(const codec::Json& args, const MethodResult& result)>;

  MethodChannel(NbMessengerRef messenger, std::string channel);
  ~MethodChannel();
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  void addMethod(const std::string& name, Method method);
  const std::string& name() const { return channel_; }

 private:
  void dispatch(std::span<const std::uint8_t> message, const Reply& reply);

  Messenger messenger_;
  std::string channel_;
  std::map<std::string, Method, std::less<>> methods_;
};

}  // namespace nestbay
