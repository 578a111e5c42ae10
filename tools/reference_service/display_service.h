#pragma once

#include "household.h"
#include "json_fields.h"

#include <QObject>
#include <QSslConfiguration>
#include <QWebSocketServer>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWebSocket;

namespace nestbay::service {

// One display on the line, after its headers passed.
struct DisplayConnection {
  QWebSocket* socket = nullptr;
  std::string guid;
  QString tag;  // the masked id every log line about this connection starts with
  QString lost;  // why the line broke, when it ended without a close
};

// What a request handler gets: who asked, and the request's inner object (its "action",
// "object", and its "data", a JSON text for most requests).
struct Request {
  const DisplayConnection& from;
  const std::string& requestGuid;
  const nlohmann::ordered_json& inner;
  // Frames for the asking display that go out right after the response, in order.
  std::vector<nlohmann::ordered_json>& followUps;
};

// The answer goes out as the response's "data" value; throw RequestError (or let a FieldError
// through) for a request that cannot be answered: it is logged and the display gets null.
using RequestHandler = std::function<nlohmann::ordered_json(const Request&)>;

struct RequestError : FieldError {
  using FieldError::FieldError;
};

// Thrown by a handler that answers later by itself (or never): nothing is sent now.
struct AnswerLater {};

// The WebSocket side of the service: checks each display's headers, answers its requests from
// the household, and sends what the operator pushes.
class DisplayService : public QObject {
  Q_OBJECT
 public:
  DisplayService(Household& household, const QSslConfiguration& tls, QObject* parent = nullptr);
  ~DisplayService() override;

  // Listens on a free loopback port (the relay's target).
  bool listen();
  quint16 port() const;
  QString errorString() const;

  // Requests are looked up by the inner object's "object" and "action".
  void addRequestHandler(const std::string& object, const std::string& action, RequestHandler handler);

  // Sends `text` as it is to every display; returns how many got it.
  int sendToAll(const QString& text);
  // Sends `text` to every connection of one device; returns how many got it.
  int sendTo(const std::string& guid, const QString& text);

  // Whether a display of the household is sent the board right after its own record, as the
  // companion app would.
  void setBoardPush(bool on) { m_boardPush = on; }
  // While on, every new connection is closed (1001) as soon as its upgrade is answered.
  void setClosingNew(bool on) { m_closingNew = on; }
  // The next `count` display-record requests get no answer (a lost or very late answer).
  void loseRecordAnswers(int count) { m_recordsToLose = count; }

  const std::vector<std::unique_ptr<DisplayConnection>>& connections() const { return m_connections; }

 private:
  void accept();
  void admit(QWebSocket* socket);
  void receive(DisplayConnection& connection, const QString& text);
  void respond(DisplayConnection& connection, const std::string& requestGuid, const nlohmann::ordered_json& data);
  void send(DisplayConnection& connection, const QString& text);
  void forget(QWebSocket* socket);
  void logReply(const DisplayConnection& connection, const nlohmann::ordered_json& reply);

  nlohmann::ordered_json getDisplayByGuid(const Request& request);

  Household& m_household;
  QWebSocketServer m_server;
  std::map<std::pair<std::string, std::string>, RequestHandler> m_handlers;
  std::vector<std::unique_ptr<DisplayConnection>> m_connections;
  bool m_boardPush = true;
  bool m_closingNew = false;
  int m_recordsToLose = 0;
};

}  // namespace nestbay::service
