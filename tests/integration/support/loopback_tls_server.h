#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>

#include <functional>

namespace nestbay::testing {

// A TLS server on 127.0.0.1 (any free port) with the test certificate, that answers the first
// request on each connection however the test says: a canned HTTP answer, or nothing at all.
class LoopbackTlsServer : public QObject {
 public:
  // Gets the request's bytes; returns what to write back (nothing keeps the client waiting).
  using Answer = std::function<QByteArray(const QByteArray& request)>;

  explicit LoopbackTlsServer(Answer answer, QObject* parent = nullptr);

  quint16 port() const { return m_server.serverPort(); }
  int connectionCount() const { return m_connections; }
  // Everything the clients sent, all connections in order of arrival.
  const QByteArray& received() const { return m_received; }

  // The next `count` connections are closed right after their answer is written.
  void closeAfterAnswering(int count) { m_closeCount = count; }

  // "HTTP/1.1 101" with a correct accept key for the request's Sec-WebSocket-Key.
  static QByteArray acceptUpgrade(const QByteArray& request);

 private:
  QSslServer m_server;
  Answer m_answer;
  int m_connections = 0;
  int m_closeCount = 0;
  QByteArray m_received;
};

// A port on 127.0.0.1 held closed: bound without listening, so a connection to it is refused, and
// no other program is given it while this lives (a port merely found free is soon someone's).
class ClosedLoopbackPort {
 public:
  ClosedLoopbackPort();
  ~ClosedLoopbackPort();

  ClosedLoopbackPort(const ClosedLoopbackPort&) = delete;
  ClosedLoopbackPort& operator=(const ClosedLoopbackPort&) = delete;

  // 0 when no port could be bound.
  quint16 port() const { return m_port; }
  // The bound socket, for a server to listen on (ReferenceServiceOptions::listenSocket); -1 if none.
  int socketDescriptor() const { return m_socket; }

 private:
  int m_socket = -1;
  quint16 m_port = 0;
};

}  // namespace nestbay::testing
