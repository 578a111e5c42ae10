#pragma once

#include <QAbstractHttpServer>
#include <QHash>
#include <QSslConfiguration>

namespace nestbay::service {

// The picture host: the sample household's profile pictures and the weather icon over HTTPS on
// loopback, with the service's certificate, at /images/<file> (the companion web client's
// "images/" folder). Anything else is 404. Every request is logged with its answer, so a test
// can count how often a display asked.
class PictureHost : public QAbstractHttpServer {
 public:
  explicit PictureHost(const QSslConfiguration& tls);

  // Listens on a free loopback port; false (having logged why) when it cannot.
  bool start();
  quint16 port() const { return m_port; }
  // "https://localhost:N/": the base address a display is given as its client base address.
  QString baseUrl() const;

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  quint16 m_port = 0;
  // URL path -> the picture's bytes and type; built into the service, nothing read per request.
  QHash<QString, std::pair<QByteArray, QByteArray>> m_files;
};

}  // namespace nestbay::service
