// C++ side of the engine's messenger for plug-ins and native callers: per-channel handlers with a
// reply that answers once, and sends with or without a reply.
#pragma once

#include "nestbay_engine.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace nestbay {

namespace detail {
inline void logLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}
}  // namespace detail

// The answer to one message. Copies share one state, so a handler may keep a copy and answer
// later; whichever copy answers first wins and later answers are refused. A message whose last copy
// goes without an answer is answered with "no answer" (the sender's reply sees NULL data), so a
// sender never waits forever.
class Reply {
 public:
  Reply() = default;
  Reply(NbMessengerRef messenger, const NbMessageResponseHandle* handle, std::string channel)
      : state_(std::make_shared<State>(messenger, handle, std::move(channel))) {}

  void send(std::span<const std::uint8_t> data) const {
    if (!state_) {
      detail::logLine("Error: Reply has no message to answer.");
      return;
    }
    if (state_->answered) {
      detail::logLine("Error: Response can be set only once. Ignoring duplicate response.");
      return;
    }
    state_->answered = true;
    nb_messenger_send_response(state_->messenger, state_->handle, data.data(), data.size());
  }

  void send(std::string_view text) const {
    send(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }

  bool answered() const { return state_ && state_->answered; }

 private:
  struct State {
    State(NbMessengerRef m, const NbMessageResponseHandle* h, std::string c)
        : messenger(nb_messenger_add_ref(m)), handle(h), channel(std::move(c)) {}
    ~State() {
      if (!answered && nb_messenger_is_available(messenger)) {
        detail::logLine("Messenger: message on channel \"" + channel + "\" dropped without an answer.");
        nb_messenger_send_response(messenger, handle, nullptr, 0);
      }
      nb_messenger_release(messenger);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    NbMessengerRef messenger;
    const NbMessageResponseHandle* handle;
    std::string channel;
    bool answered = false;
  };
  std::shared_ptr<State> state_;
};

class Messenger {
 public:
  using Handler = std::function<void(std::span<const std::uint8_t> message, const Reply& reply)>;
  // nullopt when nobody answered the message.
  using ReplyHandler = std::function<void(std::optional<std::span<const std::uint8_t>> reply)>;

  explicit Messenger(NbMessengerRef messenger) : messenger_(nb_messenger_add_ref(messenger)) {}
  ~Messenger() {
    for (const auto& [channel, entry] : handlers_) {
      nb_messenger_set_callback(messenger_, channel.c_str(), nullptr, nullptr);
    }
    nb_messenger_release(messenger_);
  }
  Messenger(const Messenger&) = delete;
  Messenger& operator=(const Messenger&) = delete;

  NbMessengerRef raw() const { return messenger_; }

  // An empty handler removes the channel's handler.
  void setHandler(const std::string& channel, Handler handler) {
    if (!handler) {
      handlers_.erase(channel);
      nb_messenger_set_callback(messenger_, channel.c_str(), nullptr, nullptr);
      return;
    }
    auto entry = std::make_unique<Entry>(Entry{this, channel, std::move(handler)});
    nb_messenger_set_callback(messenger_, channel.c_str(), &Messenger::onMessage, entry.get());
    handlers_[channel] = std::move(entry);
  }

  bool send(const std::string& channel, std::span<const std::uint8_t> message) const {
    return nb_messenger_send(messenger_, channel.c_str(), message.data(), message.size());
  }

  bool send(const std::string& channel, std::string_view text) const { return send(channel, bytes(text)); }

  bool sendWithReply(const std::string& channel, std::span<const std::uint8_t> message, ReplyHandler on_reply) const {
    auto* waiting = new ReplyHandler(std::move(on_reply));
    if (!nb_messenger_send_with_reply(messenger_, channel.c_str(), message.data(), message.size(), &Messenger::onReply,
                                      waiting)) {
      delete waiting;
      return false;
    }
    return true;
  }

  bool sendWithReply(const std::string& channel, std::string_view text, ReplyHandler on_reply) const {
    return sendWithReply(channel, bytes(text), std::move(on_reply));
  }

  static std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
  }

 private:
  struct Entry {
    Messenger* owner;
    std::string channel;
    Handler handler;
  };

  static void onMessage(NbMessengerRef messenger, const NbMessengerMessage* message, void* user_data) {
    auto* entry = static_cast<Entry*>(user_data);
    // A copy: the handler may replace or remove itself while it runs.
    Handler handler = entry->handler;
    Reply reply(messenger, message->response_handle, entry->channel);
    try {
      handler({message->message, message->message_size}, reply);
    } catch (const std::exception& error) {
      detail::logLine("Messenger: handler on channel \"" + std::string(message->channel) + "\" threw: " + error.what());
    } catch (...) {
      detail::logLine("Messenger: handler on channel \"" + std::string(message->channel) + "\" threw.");
    }
  }

  static void onReply(const std::uint8_t* data, std::size_t size, void* user_data) {
    std::unique_ptr<ReplyHandler> waiting(static_cast<ReplyHandler*>(user_data));
    try {
      if (data) {
        (*waiting)(std::span<const std::uint8_t>(data, size));
      } else {
        (*waiting)(std::nullopt);
      }
    } catch (const std::exception& error) {
      detail::logLine(std::string("Messenger: reply handler threw: ") + error.what());
    } catch (...) {
      detail::logLine("Messenger: reply handler threw.");
    }
  }

  NbMessengerRef messenger_;
  std::map<std::string, std::unique_ptr<Entry>> handlers_;
};

}  // namespace nestbay
