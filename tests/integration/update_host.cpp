/*
 * Answers HTTPS requests on a loopback port from a table the test fills, and can cut an answer
 * short or drip it out byte by byte. The server hands a request to handleRequest, which notes the
 * path, looks up the answer and writes it whole or, for a stalled one, piece by piece through the
 * responder and then the bare socket. SilentHost does the reverse: it takes connections and keeps
 * them open without answering.
 */
#include "update_host.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace nestbay::testing {

QString testCaFile() { return QStringLiteral(NESTBAY_TEST_CERT_DIR "/ca.pem"); }

UpdateHost::UpdateHost() {
  QFile certFile(QStringLiteral(NESTBAY_TEST_CERT_DIR "/server.pem"));
  QFile keyFile(QStringLiteral(NESTBAY_TEST_CERT_DIR "/server.key"));
  if (certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly)) {
    sslSetup(QSslCertificate(&certFile, QSsl::Pem), QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
  }
  port_ = listen(QHostAddress::LocalHost, 0);
}

bool UpdateHost::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  const QString path = request.url().path();
  requests.append(path);
  QHttpServerResponder responder = makeResponder(request, socket);
  const auto found = answers_.constFind(path);
  if (found == answers_.cend()) {
    responder.write(QHttpServerResponder::StatusCode::NotFound);
    return true;
  }
  const Answer& answer = *found;
  const auto status = static_cast<QHttpServerResponder::StatusCode>(answer.status);
  if (answer.stallAfter < 0) {
    responder.write(answer.body, "application/octet-stream", status);
    return true;
  }
  responder.writeStatusLine(status);
  responder.writeHeader("Content-Type", "application/octet-stream");
  // The full length is announced although fewer bytes follow, so the client goes on waiting for
  // the rest.
  responder.writeHeader("Content-Length", QByteArray::number(answer.body.size()));
  responder.writeBody(answer.body.left(answer.stallAfter));
  if (answer.trickleMs > 0) {
    // As a child of the socket the timer ends with the connection. The lambda has its own copy of
    // the body, so a later serve() for the path cannot change it midway.
    auto* trickle = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(answer.stallAfter);
    const QByteArray body = answer.body;
    QObject::connect(trickle, &QTimer::timeout, socket, [socket, trickle, sent, body] {
      if (*sent >= body.size()) {
        trickle->stop();
        return;
      }
      socket->write(body.mid((*sent)++, 1));
    });
    trickle->start(answer.trickleMs);
  }
  return true;
}

void UpdateHost::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
  makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

SilentHost::SilentHost() {
  QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      // Taken from the server so that held_ alone owns the socket.
      socket->setParent(nullptr);
      held_.emplace_back(socket);
    }
  });
  server_.listen(QHostAddress::LocalHost, 0);
}

}  // namespace nestbay::testing
