#include "common/server/qt_channel.h"

#include "common/log.h"

#include <QNetworkRequest>
#include <QSslCertificate>

namespace nestbay {
namespace {

ChannelFailure classify(QAbstractSocket::SocketError error, const QString& text) {
  switch (error) {
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::SocketAccessError:
    case QAbstractSocket::SocketResourceError:
    case QAbstractSocket::UnfinishedSocketOperationError:
      return {ChannelFailure::Kind::Socket, text};
    case QAbstractSocket::ConnectionRefusedError:
      // QWebSocket reports a refused upgrade (an HTTP answer other than 101) under this code too.
      if (text.contains(QLatin1String("handshake"), Qt::CaseInsensitive) ||
          text.contains(QLatin1String("status code"), Qt::CaseInsensitive)) {
        return {ChannelFailure::Kind::Protocol, text};
      }
      return {ChannelFailure::Kind::Socket, text};
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
      return {ChannelFailure::Kind::Channel, text};
    default:
      return {ChannelFailure::Kind::Other, text};
  }
}

// After the connection is up these mean the peer or the network went away: a close, not an error.
bool endsConnection(QAbstractSocket::SocketError error) {
  return error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::NetworkError ||
         error == QAbstractSocket::SocketTimeoutError;
}

}  // namespace

QtChannel::QtChannel(const QSslConfiguration& tls) : tls_(tls) {
  QObject::connect(&socket_, &QWebSocket::connected, this, [this] {
    isOpen_ = true;
    Q_EMIT opened();
  });
  QObject::connect(&socket_, &QWebSocket::textMessageReceived, this, &Channel::textReceived);
  QObject::connect(&socket_, &QWebSocket::pong, this, [this] { Q_EMIT pongReceived(); });
  QObject::connect(&socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &QtChannel::onSocketError);
  QObject::connect(&socket_, &QWebSocket::disconnected, this, &QtChannel::onDisconnected);
}

void QtChannel::open(const QUrl& url, const Headers& headers) {
  QNetworkRequest request(url);
  for (const auto& [name, value] : headers) {
    request.setRawHeader(name, value);
  }
  request.setSslConfiguration(tls_);
  socket_.setSslConfiguration(tls_);
  socket_.open(request);
}

void QtChannel::sendText(const QString& text) { socket_.sendTextMessage(text); }

void QtChannel::sendPing() { socket_.ping(); }

void QtChannel::close(int code) { socket_.close(static_cast<QWebSocketProtocol::CloseCode>(code)); }

void QtChannel::onSocketError(QAbstractSocket::SocketError error) {
  if (finished_) {
    return;
  }
  if (!isOpen_) {
    finished_ = true;
    Q_EMIT openFailed(classify(error, socket_.errorString()));
    return;
  }
  if (!endsConnection(error)) {
    finished_ = true;
    Q_EMIT streamError(socket_.errorString());
  }
}

void QtChannel::onDisconnected() {
  if (finished_) {
    return;
  }
  finished_ = true;
  if (isOpen_) {
    Q_EMIT done();
  } else {
    Q_EMIT openFailed({ChannelFailure::Kind::Other, QStringLiteral("The connection closed during its handshake")});
  }
}

QtChannelFactory::QtChannelFactory(const QString& caFile) : tls_(QSslConfiguration::defaultConfiguration()) {
  tls_.setPeerVerifyMode(QSslSocket::VerifyPeer);
  if (!caFile.isEmpty()) {
    const auto extra = QSslCertificate::fromPath(caFile, QSsl::Pem);
    if (extra.isEmpty()) {
      log(QStringLiteral("No certificate could be read from %1; only the system's authorities are trusted").arg(caFile));
    }
    tls_.addCaCertificates(extra);
  }
}

std::unique_ptr<Channel> QtChannelFactory::create() { return std::make_unique<QtChannel>(tls_); }

}  // namespace nestbay
