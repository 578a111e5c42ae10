#include "common/server/qt_channel.h"

#include "common/log.h"
#include "common/server/tls.h"

#include <QNetworkRequest>
#include <QSslCertificate>

namespace nestbay {
namespace {

bool isTlsError(QAbstractSocket::SocketError error) {
  return error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::SslInternalError ||
         error == QAbstractSocket::SslInvalidUserDataError;
}

// The connection itself went: the peer closed it, the network dropped it or it timed out.
bool endsConnection(QAbstractSocket::SocketError error) {
  return error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::NetworkError ||
         error == QAbstractSocket::SocketTimeoutError;
}

bool isSocketError(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::SocketAccessError:
    case QAbstractSocket::SocketResourceError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::AddressInUseError:
    case QAbstractSocket::SocketAddressNotAvailableError:
    case QAbstractSocket::TemporaryError:
      return true;
    default:
      return false;
  }
}

}  // namespace

QtChannel::QtChannel(const QSslConfiguration& tls) : tls_(tls) {
  QObject::connect(&socket_, &QWebSocket::connected, this, [this] {
    if (finished_) {
      return;
    }
    isOpen_ = true;
    Q_EMIT opened();
  });
  QObject::connect(&socket_, &QWebSocket::textMessageReceived, this, &Channel::textReceived);
  QObject::connect(&socket_, &QWebSocket::pong, this, [this] { Q_EMIT pongReceived(); });
  QObject::connect(&socket_, &QWebSocket::sslErrors, this, [this] { certificateRejected_ = true; });
  QObject::connect(&socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                   &QtChannel::onSocketError);
  QObject::connect(&socket_, &QWebSocket::disconnected, this, &QtChannel::onDisconnected);
}

QtChannel::~QtChannel() {
  // The socket reports its own closing while it is destroyed; nobody may hear of it through us.
  QObject::disconnect(&socket_, nullptr, this, nullptr);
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

// Before the handshake completes QWebSocket drops what it is given; the link holds such frames.
void QtChannel::sendText(const QString& text) { socket_.sendTextMessage(text); }

void QtChannel::sendPing() { socket_.ping(); }

void QtChannel::close(int code) {
  if (!isOpen_ && !finished_) {
    // Still opening: QWebSocket may say nothing at all while it is looking up the host, so the
    // attempt is ended here, on a later turn like every other ending.
    finished_ = true;
    socket_.abort();
    QMetaObject::invokeMethod(
        this,
        [this] {
          Q_EMIT openFailed(
              {ChannelFailure::Kind::Other, QStringLiteral("The connection was closed while it was opening")});
        },
        Qt::QueuedConnection);
    return;
  }
  socket_.close(static_cast<QWebSocketProtocol::CloseCode>(code));
}

ChannelFailure QtChannel::classify(QAbstractSocket::SocketError error) const {
  const QString text = socket_.errorString();
  if (certificateRejected_ || isTlsError(error)) {
    return {ChannelFailure::Kind::Channel, text};
  }
  // Once TLS is up, only the HTTP upgrade is left to fail, unless the connection itself went.
  const bool secured = socket_.sslConfiguration().sessionProtocol() != QSsl::UnknownProtocol;
  if (secured) {
    return {endsConnection(error) ? ChannelFailure::Kind::Socket : ChannelFailure::Kind::Protocol, text};
  }
  return {isSocketError(error) ? ChannelFailure::Kind::Socket : ChannelFailure::Kind::Other, text};
}

void QtChannel::failOpening(const ChannelFailure& failure) {
  finished_ = true;
  Q_EMIT openFailed(failure);
}

void QtChannel::onSocketError(QAbstractSocket::SocketError error) {
  if (finished_) {
    return;
  }
  if (!isOpen_) {
    failOpening(classify(error));
    return;
  }
  if (!endsConnection(error)) {
    finished_ = true;
    Q_EMIT streamError(socket_.errorString());
  }
  // Otherwise `disconnected` follows and ends the connection as a close.
}

void QtChannel::onDisconnected() {
  if (finished_) {
    return;
  }
  if (isOpen_) {
    finished_ = true;
    Q_EMIT done();
    return;
  }
  // A failed opening reports `disconnected` before the error that says why; wait for the error.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!finished_) {
          failOpening({ChannelFailure::Kind::Socket, QStringLiteral("The connection closed during its handshake")});
        }
      },
      Qt::QueuedConnection);
}

QtChannelFactory::QtChannelFactory(const QString& caFile) : tls_(verifiedTls(caFile)) {}

std::unique_ptr<Channel> QtChannelFactory::create() { return std::make_unique<QtChannel>(tls_); }

}  // namespace nestbay
