/*
 * Provides two loopback endpoints for connection tests: a TLS server with scripted answers and a
 * port that is bound without listening. For each connection the server gathers bytes until a blank
 * line ends the request header, calls the test's callback once with them, writes the reply and may
 * then hang up. The byte log and the counters are shared by all connections. Accepting and
 * answering happen on the event loop, so the test must keep it running.
 */
#include "loopback_tls_server.h"

#include "reference_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace nestbay::testing {

LoopbackTlsServer::LoopbackTlsServer(Answer answer, QObject* parent) : QObject(parent), m_answer(std::move(answer)) {
  const QDir certs(ReferenceService::certDir());
  QFile keyFile(certs.filePath(QStringLiteral("server.key")));
  keyFile.open(QIODevice::ReadOnly);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
  tls.setLocalCertificateChain(QSslCertificate::fromPath(certs.filePath(QStringLiteral("server.pem"))));
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  m_server.setSslConfiguration(tls);
  connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
      ++m_connections;
      socket->setParent(this);
      // One buffer for each connection, kept alive by the handler that captures it.
      auto request = std::make_shared<QByteArray>();
      connect(socket, &QIODevice::readyRead, socket, [this, socket, request] {
        const QByteArray bytes = socket->readAll();
        m_received += bytes;
        // Checked before and after appending, so the callback runs in just the read that completes
        // the header, even when the blank line is split: "\r\n" at the end of one read and "\r\n"
        // at the start of the next. Later reads are recorded but not answered.
        const bool complete = request->contains("\r\n\r\n");
        *request += bytes;
        if (!complete && request->contains("\r\n\r\n")) {
          const QByteArray reply = m_answer(*request);
          if (!reply.isEmpty()) {
            socket->write(reply);
            socket->flush();
          }
          // An empty reply uses up one of the count too. disconnectFromHost() lets bytes still
          // waiting to be written go out before it closes.
          if (m_closeCount > 0) {
            --m_closeCount;
            socket->disconnectFromHost();
          }
        }
      });
    }
  });
  m_server.listen(QHostAddress::LocalHost, 0);
}

QByteArray LoopbackTlsServer::acceptUpgrade(const QByteArray& request) {
  QByteArray key;
  for (const QByteArray& line : request.split('\n')) {
    // The header name is compared without regard to case, but the value is cut from the untouched
    // line because the hash depends on its exact letters. trimmed() also drops the '\r' that
    // splitting at '\n' leaves.
    if (line.toLower().startsWith("sec-websocket-key:")) {
      key = line.mid(line.indexOf(':') + 1).trimmed();
    }
  }
  const QByteArray accept =
      QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
         accept + "\r\n\r\n";
}

ClosedLoopbackPort::ClosedLoopbackPort() {
  // Without SO_REUSEADDR, so that no other socket may bind the port beside it.
  m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_socket < 0)
    return;
  // The zeroed address leaves the port at 0, so the system picks a free one and getsockname()
  // tells which. If either call fails, m_socket goes back to -1, so the destructor does not close
  // the descriptor a second time.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(std::exchange(m_socket, -1));
    return;
  }
  m_port = ntohs(address.sin_port);
}

ClosedLoopbackPort::~ClosedLoopbackPort() {
  if (m_socket >= 0)
    ::close(m_socket);
}

}  // namespace nestbay::testing
