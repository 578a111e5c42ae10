#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QTcpServer>

#include <memory>

namespace nestbay::testing {

// An HTTPS file host of the tests' own on 127.0.0.1, with the test authority's localhost
// certificate: each path answers what the test put there, anything else 404.
class UpdateHost : public QAbstractHttpServer {
 public:
  struct Answer {
    int status = 200;
    QByteArray body;
    // Sends the headers for the whole body but only this much of it, then nothing more.
    qsizetype stallAfter = -1;
    // After stallAfter bytes, one more byte every this many (real) milliseconds.
    int trickleMs = 0;
  };

  UpdateHost();

  quint16 port() const { return port_; }
  QString hostAndPort() const { return QStringLiteral("localhost:%1").arg(port_); }
  QString url(const QString& path) const { return QStringLiteral("https://%1%2").arg(hostAndPort(), path); }

  void serve(const QString& path, Answer answer) { answers_[path] = std::move(answer); }
  void serve(const QString& path, const QByteArray& body) { serve(path, Answer{200, body, -1, 0}); }

  // The paths asked for, in order.
  QStringList requests;

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  quint16 port_ = 0;
  QHash<QString, Answer> answers_;
};

// Accepts connections on 127.0.0.1 and never says a word: a TLS handshake that is held forever.
class SilentHost {
 public:
  SilentHost();
  QString hostAndPort() const { return QStringLiteral("localhost:%1").arg(server_.serverPort()); }
  int connections() const { return static_cast<int>(held_.size()); }

 private:
  QTcpServer server_;
  std::vector<std::unique_ptr<QTcpSocket>> held_;
};

QString testCaFile();

}  // namespace nestbay::testing
