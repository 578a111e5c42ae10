/*
 * Runs a TLS WebSocket server on the loopback address and speaks the display's side of the
 * companion protocol with each device that connects. A new socket goes from accept() to admit(),
 * which checks its headers and keeps a DisplayConnection for it until forget() drops that record.
 * Incoming text goes to receive(), which logs replies to earlier commands and passes requests to a
 * handler looked up by object and action. Outgoing text passes through send(), so the log shows
 * both directions. Handlers can queue frames that must follow their response.
 */
#include "display_service.h"

#include "common/json.h"

#include "commands.h"
#include "service_log.h"

#include <QMetaEnum>
#include <QNetworkRequest>
#include <QWebSocket>

#include <algorithm>
#include <array>

namespace nestbay::service {

using nlohmann::ordered_json;

namespace {

const QByteArray deviceHeader = QByteArrayLiteral("Nestbay-Device");
const QByteArray guidHeader = QByteArrayLiteral("Nestbay-Guid");

QString peerOf(const QWebSocket* socket) {
  return socket->peerAddress().toString() + QLatin1Char(':') + QString::number(socket->peerPort());
}

// Our headers in the order they arrived, the guid masked; others are named only.
QString describeHeaders(const QNetworkRequest& request) {
  QStringList parts;
  for (const QByteArray& name : request.rawHeaderList()) {
    const QByteArray value = request.rawHeader(name);
    if (name.compare(guidHeader, Qt::CaseInsensitive) == 0)
      parts << QString::fromLatin1(name) + QStringLiteral(": ") + maskId(QString::fromUtf8(value));
    else if (name.compare(deviceHeader, Qt::CaseInsensitive) == 0)
      parts << QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromUtf8(value);
  }
  return parts.isEmpty() ? QStringLiteral("(no Nestbay headers)") : parts.join(QStringLiteral(", "));
}

// The display sends its device header first; a wrong order is worth a line, not a refusal.
bool headersInOrder(const QNetworkRequest& request) {
  // The index -1 means not seen. admit() calls this only once both headers are known to be there;
  // a header given twice counts at its last place.
  qsizetype device = -1, guid = -1, index = 0;
  for (const QByteArray& name : request.rawHeaderList()) {
    if (name.compare(deviceHeader, Qt::CaseInsensitive) == 0)
      device = index;
    else if (name.compare(guidHeader, Qt::CaseInsensitive) == 0)
      guid = index;
    ++index;
  }
  return device < guid;
}

// "pong" data "{}" for the log: values as JSON, so a number sent where a text belongs shows.
QString describeValue(const ordered_json& reply, const char* key) {
  const auto it = reply.find(key);
  return it == reply.end() ? QStringLiteral("(none)") : QString::fromStdString(it->dump());
}

// The widget list a display sends back, summed up: the whole text is on the frame line.
QString describeWidgetList(const ordered_json& data) {
  if (!data.is_string())
    return QStringLiteral("not a JSON text but ") + QString::fromUtf8(data.type_name());
  const ordered_json widgets = nestbay::json::tryParse(data.get<std::string>());
  // Text that failed to parse gives a discarded value, which is no array either, so it ends here
  // as well.
  if (!widgets.is_array())
    return QStringLiteral("a text that holds no JSON array");
  QStringList ids;
  // An entry that is no object or has no "id" still takes a place in the list: [{"id":7},{}] is
  // summed up as "2 widget(s) [7,?]".
  for (const auto& widget : widgets)
    ids << (widget.is_object() && widget.contains("id") ? QString::fromStdString(widget.at("id").dump())
                                                        : QStringLiteral("?"));
  return QStringLiteral("%1 widget(s) [%2]").arg(widgets.size()).arg(ids.join(QLatin1Char(',')));
}

}  // namespace

DisplayService::DisplayService(Household& household, const QSslConfiguration& tls, QObject* parent)
    : QObject(parent),
      m_household(household),
      m_server(QStringLiteral("Nestbay reference service"), QWebSocketServer::SecureMode) {
  // The server is in secure mode, so the TLS configuration has to be in place before listen() lets
  // the first handshake in.
  m_server.setSslConfiguration(tls);
  connect(&m_server, &QWebSocketServer::newConnection, this, &DisplayService::accept);
  connect(&m_server, &QWebSocketServer::serverError, this, [](QWebSocketProtocol::CloseCode code) {
    logLine(QStringLiteral("websocket server error: close code %1").arg(int(code)));
  });
  connect(&m_server, &QWebSocketServer::sslErrors, this, [](const QList<QSslError>& errors) {
    for (const auto& error : errors)
      logLine(QStringLiteral("tls error: ") + error.errorString());
  });
  connect(&m_server, &QWebSocketServer::acceptError, this, [this](QAbstractSocket::SocketError) {
    logLine(QStringLiteral("accept failed: ") + m_server.errorString());
  });

  // The built-in request uses the same table as handlers added from outside, so a later
  // addRequestHandler() for this pair replaces it.
  addRequestHandler("display", "getByGuid", [this](const Request& r) { return getDisplayByGuid(r); });
}

// The sockets are children of this object and outlive m_connections, which goes first as a member.
// Their signals are cut here so that no lambda runs against a connection record already freed.
DisplayService::~DisplayService() {
  for (auto& connection : m_connections)
    connection->socket->disconnect(this);
}

// Port 0 lets the system pick a free port; port() tells which one once this has returned true.
bool DisplayService::listen() { return m_server.listen(QHostAddress::LocalHost, 0); }

quint16 DisplayService::port() const { return m_server.serverPort(); }

QString DisplayService::errorString() const { return m_server.errorString(); }

void DisplayService::addRequestHandler(const std::string& object, const std::string& action, RequestHandler handler) {
  m_handlers[{object, action}] = std::move(handler);
}

void DisplayService::accept() {
  // One newConnection signal may stand for several waiting sockets, so the queue is emptied until
  // it gives null.
  while (QWebSocket* socket = m_server.nextPendingConnection())
    admit(socket);
}

void DisplayService::admit(QWebSocket* socket) {
  // The server is the parent of the sockets it hands out; from here on their lifetime is tied to
  // this object instead.
  socket->setParent(this);
  const QNetworkRequest request = socket->request();
  logLine(QStringLiteral("websocket %1 from %2, headers: %3")
              .arg(request.url().path(), peerOf(socket), describeHeaders(request)));

  const QByteArray device = request.rawHeader(deviceHeader);
  const QByteArray guid = request.rawHeader(guidHeader);
  // The first check that fails names the refusal, and an empty text means the display is admitted.
  // Only the first 40 bytes of a wrong device value are quoted in it.
  QString refusal;
  if (!request.hasRawHeader(deviceHeader))
    refusal = QStringLiteral("missing Nestbay-Device header");
  else if (device != "display")
    refusal = QStringLiteral("Nestbay-Device must be \"display\", got \"%1\"").arg(QString::fromUtf8(device.left(40)));
  else if (guid.isEmpty())
    refusal = QStringLiteral("missing or empty Nestbay-Guid header");
  // Tested after the headers, so a connection with bad headers is still refused for that reason
  // while new connections are being closed.
  if (refusal.isEmpty() && m_closingNew)
    refusal = QStringLiteral("closing new connections at once");
  if (!refusal.isEmpty()) {
    logLine(QStringLiteral("refused connection from %1: %2").arg(peerOf(socket), refusal));
    // A refused socket never enters m_connections and forget() is not connected to it, so it has
    // to delete itself once the close is through.
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, refusal);
    return;
  }

  auto connection = std::make_unique<DisplayConnection>();
  connection->socket = socket;
  connection->guid = guid.toStdString();
  connection->tag = maskId(connection->guid);
  // The lambdas below keep this reference. It stays valid while other displays come and go because
  // the record lives on the heap and m_connections moves only the pointer to it.
  DisplayConnection& c = *connection;
  m_connections.push_back(std::move(connection));

  if (!headersInOrder(request))
    logLine(c.tag + QStringLiteral(": note: Nestbay-Guid came before Nestbay-Device"));
  // An odd guid is noted but still served; admission asks only that it is not empty.
  if (!Household::isDeviceId(c.guid))
    logLine(c.tag + QStringLiteral(": note: Nestbay-Guid is not a lower-case version-4 UUID"));
  logLine(QStringLiteral("display %1 connected (display %2, %3)")
              .arg(c.tag)
              .arg(m_household.displayNumber(c.guid))
              .arg(m_household.isKnown(c.guid) ? QStringLiteral("known") : QStringLiteral("unknown")));

  connect(socket, &QWebSocket::textMessageReceived, this, [this, &c](const QString& text) { receive(c, text); });
  connect(socket, &QWebSocket::binaryMessageReceived, this, [&c](const QByteArray& bytes) {
    logLine(QStringLiteral("<- %1: binary frame of %2 bytes ignored").arg(c.tag).arg(bytes.size()));
  });
  // Qt reports close code 1000 also when no close came at all; the socket error tells them apart.
  connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
          [&c](QAbstractSocket::SocketError error) {
            // The first error is kept, so a follow-on error cannot hide what broke the connection.
            if (c.lost.isEmpty())
              c.lost = QString::fromLatin1(QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error));
          });
  // Captures the socket rather than the record, because forget() frees the record while it runs.
  connect(socket, &QWebSocket::disconnected, this, [this, socket] { forget(socket); });

  // A bare word, not a JSON frame, and the first text an admitted display receives.
  send(c, QStringLiteral("Connected"));
}

void DisplayService::forget(QWebSocket* socket) {
  const auto it =
      std::find_if(m_connections.begin(), m_connections.end(), [socket](const auto& c) { return c->socket == socket; });
  if (it == m_connections.end())
    return;
  // Close reason and code are read while the socket still exists; a close with code 1000 and
  // reason "bye" is logged as "(close code 1000, bye)".
  const QString reason = socket->closeReason();
  if (!(*it)->lost.isEmpty())
    logLine(QStringLiteral("display %1 disconnected (connection lost: %2)").arg((*it)->tag, (*it)->lost));
  else
    logLine(QStringLiteral("display %1 disconnected (close code %2%3)")
                .arg((*it)->tag)
                .arg(int(socket->closeCode()))
                .arg(reason.isEmpty() ? QString() : QStringLiteral(", ") + reason));
  // This frees the record the other lambdas refer to, so the signals are cut right after it,
  // before control returns to the event loop. The socket itself must wait for deleteLater()
  // because this runs inside its own signal.
  m_connections.erase(it);
  socket->disconnect(this);
  socket->deleteLater();
}

void DisplayService::send(DisplayConnection& connection, const QString& text) {
  logLine(QStringLiteral("-> %1: %2").arg(connection.tag, text));
  connection.socket->sendTextMessage(text);
}

int DisplayService::sendToAll(const QString& text) {
  for (auto& connection : m_connections)
    send(*connection, text);
  return int(m_connections.size());
}

// admit() does not turn away a second connection with the same guid, so each match gets the text
// and the count can exceed 1; 0 means that device is not connected.
int DisplayService::sendTo(const std::string& guid, const QString& text) {
  int sent = 0;
  for (auto& connection : m_connections) {
    if (connection->guid == guid) {
      send(*connection, text);
      ++sent;
    }
  }
  return sent;
}

void DisplayService::respond(DisplayConnection& connection, const std::string& requestGuid, const ordered_json& data) {
  // Keys go out in the order they are set here. A request without a result is answered as
  // {"type":"response","requestGUID":"r1","data":null}.
  ordered_json response;
  response["type"] = "response";
  response["requestGUID"] = requestGuid;
  response["data"] = data;
  send(connection, QString::fromStdString(response.dump()));
}

void DisplayService::receive(DisplayConnection& connection, const QString& text) {
  logLine(QStringLiteral("<- %1: %2").arg(connection.tag, text));
  auto bad = [&](const std::string& why) {
    logLine(QStringLiteral("bad frame from %1: %2").arg(connection.tag, QString::fromStdString(why)));
  };

  const ordered_json envelope = nestbay::json::tryParse(text.toStdString());
  if (envelope.is_discarded()) {
    bad("not JSON");
    return;
  }
  if (!envelope.is_object()) {
    bad(std::string("not a JSON object but ") + envelope.type_name());
    return;
  }

  std::string requestGuid;
  ordered_json inner;
  // A FieldError in this block is only logged and no response goes out, even when the requestGUID
  // had already been read.
  try {
    const std::string type = textField(envelope, "type");
    const auto object = envelope.find("object");
    // A command addressed to "clientWS" is the display's reply to something sent earlier, so it is
    // logged and not answered.
    if (type == "command" && object != envelope.end() && *object == "clientWS") {
      logReply(connection, envelope);
      return;
    }
    if (type != "request") {
      logLine(QStringLiteral("ignored frame of type \"%1\" from %2").arg(QString::fromStdString(type), connection.tag));
      return;
    }
    requestGuid = textField(envelope, "requestGUID");
    inner = nestedObject(envelope, "data");
  } catch (const FieldError& error) {
    bad(error.what());
    return;
  }

  // From here on the display is waiting for an answer, so every path sends one.
  ordered_json answer;
  // Handlers fill this through the Request they are given; the frames wait here so that they
  // cannot overtake the response.
  std::vector<ordered_json> followUps;
  try {
    const std::string action = textField(inner, "action");
    const auto object = inner.find("object");
    // The request's own "object" wins and the envelope's is the fallback, or an empty name when
    // neither has one. An envelope "object" that is not a text makes value() throw, which ends in
    // the null answer below.
    const std::string objectName =
        object != inner.end() && object->is_string() ? object->get<std::string>() : envelope.value("object", "");
    const auto handler = m_handlers.find({objectName, action});
    // With no handler, answer keeps its initial null, and the display still gets a response.
    if (handler == m_handlers.end()) {
      logLine(QStringLiteral("unknown request action \"%1\" on \"%2\" from %3")
                  .arg(QString::fromStdString(action), QString::fromStdString(objectName), connection.tag));
    } else {
      answer = handler->second(Request{connection, requestGuid, inner, followUps});
    }
  } catch (const AnswerLater&) {
    // The handler has asked for silence: neither a response nor any queued frame is sent from
    // here.
    return;
  } catch (const FieldError& error) {
    logLine(QStringLiteral("request %1 from %2 cannot be answered: %3")
                .arg(QString::fromStdString(requestGuid), connection.tag, QString::fromUtf8(error.what())));
    answer = nullptr;
    // The handler may have queued frames before it threw; they belong to an answer that no longer
    // exists.
    followUps.clear();
  } catch (const std::exception& error) {
    logLine(QStringLiteral("request %1 from %2 failed: %3")
                .arg(QString::fromStdString(requestGuid), connection.tag, QString::fromUtf8(error.what())));
    answer = nullptr;
    followUps.clear();
  }
  // The response goes first, then the queued frames in the order the handler added them, all to
  // the connection that asked.
  respond(connection, requestGuid, answer);
  for (const ordered_json& frame : followUps)
    send(connection, frameText(frame));
}

void DisplayService::logReply(const DisplayConnection& connection, const ordered_json& reply) {
  const auto action = reply.find("action");
  if (action == reply.end() || !action->is_string()) {
    logLine(QStringLiteral("bad reply from %1: no text \"action\"").arg(connection.tag));
    return;
  }
  const std::string name = action->get<std::string>();
  static const std::array<std::string, 6> replies{
      "pong", "restart_received", "update_received", "get_version_response", "widgets_list", "widgets_saved"};
  const bool known = std::find(replies.begin(), replies.end(), name) != replies.end();

  // A single arg() call fills all five places in one pass, so a "%2" inside text from the display
  // is logged as it is and not taken for a place to fill.
  QString line = QStringLiteral("reply from %1: %2%3 userId %4 deviceId %5")
                     .arg(connection.tag, QString::fromStdString(name),
                          known ? QString() : QStringLiteral(" (not a reply the display sends)"),
                          describeValue(reply, "userId"), describeValue(reply, "deviceId"));
  if (reply.contains("displayId"))
    line += QStringLiteral(" displayId ") + describeValue(reply, "displayId");
  const auto data = reply.find("data");
  if (data == reply.end())
    line += QStringLiteral(" without data");
  else if (name == "widgets_list")
    line += QStringLiteral(" data: ") + describeWidgetList(*data);
  else
    line += QStringLiteral(" data ") + QString::fromStdString(data->dump());
  logLine(line);

  // What the display gets wrong here only shows on the companion app's side, so say it here.
  std::vector<std::string> expected{"object", "type"};
  // Only this reply carries "displayId", in third place: object, type, displayId, userId,
  // deviceId, action, data.
  if (name == "widgets_saved")
    expected.push_back("displayId");
  expected.insert(expected.end(), {"userId", "deviceId", "action", "data"});
  std::vector<std::string> keys;
  for (const auto& item : reply.items())
    keys.push_back(item.key());
  auto joined = [](const std::vector<std::string>& names) {
    QStringList list;
    for (const auto& n : names)
      list << QString::fromStdString(n);
    return list.join(QLatin1Char(','));
  };
  // The sequences are compared whole, so a missing, extra or misplaced key each gives the note.
  // ordered_json keeps the keys as they arrived, which makes the order checkable. Unknown replies
  // have no expected form and are skipped.
  if (known && keys != expected)
    logLine(connection.tag +
            QStringLiteral(": note: reply keys are %1, expected %2").arg(joined(keys), joined(expected)));
  // Done for unknown replies too. A key that is absent is passed over here; the comparison above
  // reports it for known replies.
  for (const char* key : {"displayId", "userId", "deviceId"}) {
    const auto it = reply.find(key);
    if (it != reply.end() && !it->is_string())
      logLine(connection.tag + QStringLiteral(": note: reply's \"%1\" should be a text, got %2")
                                   .arg(QString::fromLatin1(key), QString::fromUtf8(it->type_name())));
  }
}

ordered_json DisplayService::getDisplayByGuid(const Request& request) {
  const ordered_json data = nestedObject(request.inner, "data");
  const std::string guid = textField(data, "guid");
  if (guid.empty())
    throw RequestError("\"guid\" is empty");
  // Counts down over all connections together: at 2, the next two requests with a non-empty guid
  // go unanswered and the third gets its record.
  if (m_recordsToLose > 0) {
    --m_recordsToLose;
    logLine(request.from.tag + QStringLiteral(": record request left unanswered"));
    throw AnswerLater{};
  }
  // Another device's record is still returned, but without a board. A known display asking for its
  // own gets the whole board as a follow-up while m_boardPush is on, after the response carrying
  // the record.
  if (guid != request.from.guid)
    logLine(request.from.tag + QStringLiteral(": note: asks for another device's record, ") + maskId(guid));
  else if (m_boardPush && m_household.isKnown(guid))
    request.followUps.push_back(saveWidgetsCommand(m_household.board(), Household::userId));
  return m_household.displayRecord(guid);
}

}  // namespace nestbay::service
