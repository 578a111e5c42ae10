/*
 * Hands each reply callback to the engine's C interface as a raw heap pointer and takes it back
 * into a unique_ptr before it runs, so it is freed even if it throws.
 */
#include "common/platform/engine_messenger.h"

namespace nestbay {

void EngineMessenger::send(const QString& channel, const QByteArray& message, Reply reply) {
  auto* pending = new Reply(std::move(reply));
  const QByteArray name = channel.toUtf8();
  const bool sent = nb_messenger_send_with_reply(
      messenger_, name.constData(), reinterpret_cast<const uint8_t*>(message.constData()),
      static_cast<size_t>(message.size()),
      [](const uint8_t* data, size_t size, void* userData) {
        std::unique_ptr<Reply> answer(static_cast<Reply*>(userData));
        if (data == nullptr) {
          (*answer)(std::nullopt);
        } else {
          (*answer)(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
        }
      },
      pending);
  // Here the reply is answered at once, so the caller may hear std::nullopt before send returns.
  if (!sent) {
    std::unique_ptr<Reply> answer(pending);
    (*answer)(std::nullopt);
  }
}

}  // namespace nestbay
