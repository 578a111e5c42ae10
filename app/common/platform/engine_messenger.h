/*
 * Adapts the engine's messenger handle to the PlatformMessenger interface; the handle is only
 * stored, so whoever made it must keep it valid.
 */
#pragma once

#include "common/platform/messenger.h"

#include <nestbay_engine.h>

namespace nestbay {

// PlatformMessenger over the engine's messenger.
class EngineMessenger : public PlatformMessenger {
 public:
  explicit EngineMessenger(NbMessengerRef messenger) : messenger_(messenger) {}
  void send(const QString& channel, const QByteArray& message, Reply reply) override;

 private:
  NbMessengerRef messenger_;
};

}  // namespace nestbay
