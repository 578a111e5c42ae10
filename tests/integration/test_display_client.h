#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslError>
#include <QString>
#include <QWebSocket>

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <optional>

// A stand-in for the display's link: a real QWebSocket over TLS that trusts only the test
// authority, with the queue of texts it received.
class TestDisplayClient {
 public:
  using Headers = QList<QPair<QByteArray, QByteArray>>;

  // The headers the display sends, in its order.
  static Headers displayHeaders(const QString& guid);
  static QString newDeviceId();

  TestDisplayClient(quint16 port, const Headers& headers, const QString& host = QStringLiteral("localhost"));

  bool waitConnected(std::chrono::milliseconds timeout);
  bool waitDisconnected(std::chrono::milliseconds timeout);
  bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

  // The next text that arrived, in order.
  std::optional<QString> nextMessage(std::chrono::milliseconds timeout);
  // The text nextMessage() gave last.
  QString lastMessage() const { return m_last; }

  // A request as the display wraps it: the inner object goes into "data" as a JSON text.
  // Returns the request id it used.
  QString sendRequest(const nlohmann::ordered_json& inner);
  // getByGuid for `guid`, and the next message parsed (the response, if the service answers).
  std::optional<nlohmann::ordered_json> getByGuid(const QString& guid, QString* requestId,
                                                  std::chrono::milliseconds timeout);

  QWebSocket& socket() { return m_socket; }
  const QList<QSslError>& sslErrors() const { return m_sslErrors; }
  // Socket errors; a connection that ended with a WebSocket close has none.
  const QList<QAbstractSocket::SocketError>& socketErrors() const { return m_socketErrors; }

 private:
  QWebSocket m_socket;
  std::deque<QString> m_received;
  QString m_last;
  QList<QSslError> m_sslErrors;
  QList<QAbstractSocket::SocketError> m_socketErrors;
};
