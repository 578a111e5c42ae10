/*
 * Opens a WebSocket over TLS and turns its signals into calls a test can make one after another.
 * Handlers set up in the constructor collect texts and errors, while the wait methods turn the
 * event loop until the state or the queue they watch changes. sendRequest() wraps and sends a
 * request, nextMessage() takes one text off the queue, and getByGuid() joins the two. The
 * constructor only begins to connect, so call waitConnected() before sending.
 */
#include "test_display_client.h"

#include "reference_service.h"

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTest>
#include <QUuid>

using nestbay::testing::ReferenceService;
using nlohmann::ordered_json;

TestDisplayClient::Headers TestDisplayClient::displayHeaders(const QString& guid) {
  return {{"Nestbay-Device", "display"}, {"Nestbay-Guid", guid.toUtf8()}};
}

QString TestDisplayClient::newDeviceId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

TestDisplayClient::TestDisplayClient(quint16 port, const Headers& headers, const QString& host) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  // Replaces the default authorities rather than adding to them, so a certificate signed by a
  // system authority is refused.
  tls.setCaCertificates(QSslCertificate::fromPath(ReferenceService::caFile()));
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  m_socket.setSslConfiguration(tls);
  // Only records the errors: as the handler does not call ignoreSslErrors(), a failed check still
  // ends the handshake.
  QObject::connect(&m_socket, &QWebSocket::sslErrors, &m_socket,
                   [this](const QList<QSslError>& errors) { m_sslErrors << errors; });
  // QWebSocket::error names both a getter and a signal, and qOverload picks the signal.
  QObject::connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &m_socket,
                   [this](QAbstractSocket::SocketError error) { m_socketErrors << error; });
  QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket,
                   [this](const QString& text) { m_received.push_back(text); });

  QNetworkRequest request(QUrl(QStringLiteral("wss://%1:%2/ws").arg(host).arg(port)));
  for (const auto& [name, value] : headers)
    request.setRawHeader(name, value);
  m_socket.open(request);
}

bool TestDisplayClient::waitConnected(std::chrono::milliseconds timeout) {
  // A socket back in the unconnected state ends the wait early, so a refused connection does not
  // use up the timeout; isConnected() then tells the two outcomes apart.
  return QTest::qWaitFor([this] { return isConnected() || m_socket.state() == QAbstractSocket::UnconnectedState; },
                         int(timeout.count())) &&
         isConnected();
}

bool TestDisplayClient::waitDisconnected(std::chrono::milliseconds timeout) {
  return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; },
                         int(timeout.count()));
}

std::optional<QString> TestDisplayClient::nextMessage(std::chrono::milliseconds timeout) {
  const bool arrived =
      QTest::qWaitFor([this] { return !m_received.empty() || m_socket.state() == QAbstractSocket::UnconnectedState; },
                      int(timeout.count()));
  // A closed socket ends the wait too, but texts queued before it closed are still handed out, one
  // for each call.
  if (!arrived || m_received.empty())
    return std::nullopt;
  m_last = m_received.front();
  m_received.pop_front();
  return m_last;
}

// dump() makes "data" a string holding JSON, not a nested object: {"a":1} goes out as "{\"a\":1}".
// ordered_json keeps the keys in the order they are set here. `inner` must be a JSON object, since
// value() throws on other types.
QString TestDisplayClient::sendRequest(const ordered_json& inner) {
  const QString requestId = newDeviceId();
  ordered_json envelope;
  envelope["object"] = inner.value("object", "display");
  envelope["data"] = inner.dump();
  envelope["requestGUID"] = requestId.toStdString();
  envelope["type"] = "request";
  envelope["returnPath"] = "displayWS";
  envelope["version"] = "1.0.2";
  m_socket.sendTextMessage(QString::fromStdString(envelope.dump()));
  return requestId;
}

std::optional<ordered_json> TestDisplayClient::getByGuid(const QString& guid, QString* requestId,
                                                         std::chrono::milliseconds timeout) {
  ordered_json data;
  data["guid"] = guid.toStdString();
  data["object"] = "display";
  ordered_json inner;
  inner["action"] = "getByGuid";
  inner["object"] = "display";
  // Turned into text here and again with the whole of `inner` in sendRequest(), so the receiver
  // has to parse three times to reach the guid. The request id is written through requestId
  // without a check, so it must not be null.
  inner["data"] = data.dump();
  inner["type"] = "request";
  inner["returnPath"] = "displayWS";
  *requestId = sendRequest(inner);
  // Takes the oldest queued text without comparing ids. Earlier messages should be read first, or
  // the caller can check the answer against requestId.
  const auto text = nextMessage(timeout);
  if (!text)
    return std::nullopt;
  // With exceptions turned off, bad JSON gives a discarded value, which becomes nullopt just as a
  // timeout does.
  const ordered_json parsed = ordered_json::parse(text->toStdString(), nullptr, false);
  if (parsed.is_discarded())
    return std::nullopt;
  return parsed;
}
