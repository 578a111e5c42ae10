#pragma once

#include "common/server/channel.h"

#include <QSslConfiguration>
#include <QWebSocket>

namespace nestbay {

// The production channel: QWebSocket over TLS. Verification is always on; extra certificate
// authorities (a self-hosted or test service) are trusted in addition to the system's.
//
// QWebSocket reports a failed opening in different orders: a refused connection or a failed host
// lookup comes as `disconnected` first and the error after it, a refused upgrade as an error with
// no `disconnected` at all, a rejected certificate as the error and then `disconnected`. This
// class turns each of them into exactly one `openFailed`, classified by the stage that failed.
class QtChannel : public Channel {
  Q_OBJECT

 public:
  explicit QtChannel(const QSslConfiguration& tls);
  ~QtChannel() override;

  void open(const QUrl& url, const Headers& headers) override;
  void sendText(const QString& text) override;
  void sendPing() override;
  void close(int code) override;

 private:
  void onSocketError(QAbstractSocket::SocketError error);
  void onDisconnected();
  void failOpening(const ChannelFailure& failure);
  ChannelFailure classify(QAbstractSocket::SocketError error) const;

  QWebSocket socket_;
  QSslConfiguration tls_;
  bool isOpen_ = false;
  bool finished_ = false;
  bool certificateRejected_ = false;
};

class QtChannelFactory : public ChannelFactory {
 public:
  // caFile: optional PEM file of extra trusted authorities.
  explicit QtChannelFactory(const QString& caFile);
  std::unique_ptr<Channel> create() override;

 private:
  QSslConfiguration tls_;
};

}  // namespace nestbay
