// Named channels between the app and the plug-ins. Every delivery and every reply happens on a
// later turn of the event loop, so a sender never finds itself called back from inside its own send.
#include "engine_internal.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kDuplicateResponse = "Error: Response can be set only once. Ignoring duplicate response.";

// An empty message or answer is still one: receivers get a pointer, never NULL, for it.
const std::uint8_t kNoBytes[1] = {0};

const std::uint8_t* bytesOf(const std::vector<std::uint8_t>& data) { return data.empty() ? kNoBytes : data.data(); }

// The id travels as the pointer's value and nothing lives at that address, so a handle must not be
// dereferenced. Ids start at 1, so a null handle never names a message.
const NbMessageResponseHandle* handleFromId(std::uint64_t id) {
  return reinterpret_cast<const NbMessageResponseHandle*>(static_cast<std::uintptr_t>(id));
}

std::uint64_t idFromHandle(const NbMessageResponseHandle* handle) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
}

// Work runs from the event loop of the thread the context object lives in. The context must exist
// here: callers hold the mutex and have seen either the available flag or a pending entry, and
// shutdownMessenger clears those together with the context.
void post(NbMessenger_* messenger, std::function<void()> work) {
  QMetaObject::invokeMethod(messenger->context.get(), std::move(work), Qt::QueuedConnection);
}

// Null data reaches the callback as nullptr with size 0, while an empty vector reaches it as a
// non-null pointer with size 0. A plain send has no reply callback, so nothing is posted for it.
void postReply(NbMessenger_* messenger, NbMessenger_::Pending pending,
               std::shared_ptr<std::vector<std::uint8_t>> data) {
  if (!pending.reply) {
    return;
  }
  post(messenger, [pending, data] {
    if (data) {
      pending.reply(bytesOf(*data), data->size(), pending.user_data);
    } else {
      pending.reply(nullptr, 0, pending.user_data);
    }
  });
}

void deliver(NbMessenger_* messenger, const std::string& channel, const std::vector<std::uint8_t>& message,
             std::uint64_t id) {
  NbMessenger_::Handler handler;
  {
    // The lock covers only the lookup. The handler is copied out and called after it is released,
    // so a slow callback does not hold up senders on other threads.
    std::lock_guard lock(messenger->mutex);
    if (auto it = messenger->handlers.find(channel); it != messenger->handlers.end()) {
      handler = it->second;
    }
    if (!handler.callback) {
      // Nobody listens on this channel, so the sender gets a null answer instead of waiting.
      // Taking the entry out also makes the id count as answered.
      auto pending = messenger->pending.extract(id);
      if (!pending.empty()) {
        postReply(messenger, pending.mapped(), nullptr);
      }
      return;
    }
  }
  // Channel and message point into the queued work's own copies and last only until the callback
  // returns. The handle is a plain number, so it can be answered later.
  NbMessengerMessage delivered{};
  delivered.struct_size = sizeof(delivered);
  delivered.channel = channel.c_str();
  delivered.message = bytesOf(message);
  delivered.message_size = message.size();
  delivered.response_handle = handleFromId(id);
  handler.callback(messenger, &delivered, handler.user_data);
}

bool enqueue(NbMessenger_* messenger, const char* channel, const std::uint8_t* message, std::size_t message_size,
             NbBinaryReply reply, void* user_data) {
  if (!messenger || !channel || (!message && message_size > 0)) {
    nbi::logError("Messenger: send needs a messenger, a channel and a message.");
    return false;
  }
  std::lock_guard lock(messenger->mutex);
  if (!messenger->available) {
    nbi::logError(std::string("Messenger: not available; message on channel \"") + channel + "\" dropped.");
    return false;
  }
  const std::uint64_t id = messenger->next_handle++;
  // Plain sends get an entry too, with a null reply. Answering one is accepted quietly, and only a
  // second answer counts as a duplicate.
  messenger->pending.emplace(id, NbMessenger_::Pending{reply, user_data});
  std::vector<std::uint8_t> bytes(message, message + message_size);
  // The handler is looked up at delivery, so one set after this send but before that turn still
  // gets the message.
  post(messenger,
       [messenger, name = std::string(channel), bytes = std::move(bytes), id] { deliver(messenger, name, bytes, id); });
  return true;
}

}  // namespace

namespace nbi {

NbMessenger_* createMessenger() {
  auto* messenger = new NbMessenger_;
  messenger->context = std::make_unique<QObject>();
  return messenger;
}

// Flag, tables and context change under one lock, so a sender on another thread finds either a
// working messenger or an unavailable one. Replies still pending are dropped without being called.
void shutdownMessenger(NbMessenger_* messenger) {
  std::lock_guard lock(messenger->mutex);
  messenger->available = false;
  messenger->handlers.clear();
  messenger->pending.clear();
  messenger->context.reset();
}

}  // namespace nbi

extern "C" {

bool nb_messenger_send(NbMessengerRef messenger, const char* channel, const uint8_t* message, size_t message_size) {
  return enqueue(messenger, channel, message, message_size, nullptr, nullptr);
}

bool nb_messenger_send_with_reply(NbMessengerRef messenger, const char* channel, const uint8_t* message,
                                  size_t message_size, NbBinaryReply reply, void* user_data) {
  return enqueue(messenger, channel, message, message_size, reply, user_data);
}

void nb_messenger_send_response(NbMessengerRef messenger, const NbMessageResponseHandle* handle, const uint8_t* data,
                                size_t data_size) {
  if (!messenger) {
    nbi::logError("Messenger: response without a messenger ignored.");
    return;
  }
  std::lock_guard lock(messenger->mutex);
  if (!messenger->available) {
    return;  // the engine is gone and nobody waits for answers any more
  }
  const std::uint64_t id = idFromHandle(handle);
  // After three sends next_handle is 4, so ids 1 to 3 were handed out, while 0 and anything from 4
  // up were not. An id that passes here but has no entry left was already answered.
  if (id == 0 || id >= messenger->next_handle) {
    nbi::logError("Error: Unknown response handle. Ignoring response.");
    return;
  }
  auto pending = messenger->pending.extract(id);
  if (pending.empty()) {
    nbi::logError(kDuplicateResponse);
    return;
  }
  std::shared_ptr<std::vector<std::uint8_t>> copy;
  if (data) {
    copy = std::make_shared<std::vector<std::uint8_t>>(data, data + data_size);
  }
  postReply(messenger, pending.mapped(), std::move(copy));
}

void nb_messenger_set_callback(NbMessengerRef messenger, const char* channel, NbMessageCallback callback,
                               void* user_data) {
  if (!messenger || !channel) {
    nbi::logError("Messenger: set_callback needs a messenger and a channel.");
    return;
  }
  std::lock_guard lock(messenger->mutex);
  if (!messenger->available) {
    if (callback) {
      nbi::logError(std::string("Messenger: not available; handler for channel \"") + channel + "\" ignored.");
    }
    return;
  }
  if (callback) {
    messenger->handlers[channel] = NbMessenger_::Handler{callback, user_data};
  } else {
    messenger->handlers.erase(channel);
  }
}

NbMessengerRef nb_messenger_add_ref(NbMessengerRef messenger) {
  if (messenger) {
    messenger->refs.fetch_add(1);
  }
  return messenger;
}

void nb_messenger_release(NbMessengerRef messenger) {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
  if (messenger && messenger->refs.fetch_sub(1) == 1) {
    delete messenger;
  }
}

bool nb_messenger_is_available(NbMessengerRef messenger) {
  if (!messenger) {
    return false;
  }
  std::lock_guard lock(messenger->mutex);
  return messenger->available;
}

// Holding the lock keeps shutdown out, so an availability check and the send after it agree. The
// mutex is recursive, so the holding thread can still call in; that same thread must unlock once
// per lock.
NbMessengerRef nb_messenger_lock(NbMessengerRef messenger) {
  if (messenger) {
    messenger->mutex.lock();
  }
  return messenger;
}

void nb_messenger_unlock(NbMessengerRef messenger) {
  if (messenger) {
    messenger->mutex.unlock();
  }
}

}  // extern "C"
