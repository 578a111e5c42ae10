#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace nestbay {

// The app's only door to the native plug-ins: named channels carrying bytes. Production goes
// through the engine's messenger; tests install fakes under the same channel names.
class PlatformMessenger {
 public:
  // std::nullopt when nothing answered on the channel.
  using Reply = std::function<void(std::optional<QByteArray>)>;

  virtual ~PlatformMessenger() = default;
  virtual void send(const QString& channel, const QByteArray& message, Reply reply) = 0;
};

PlatformMessenger* platformMessenger();
void setPlatformMessenger(PlatformMessenger* messenger);

}  // namespace nestbay
