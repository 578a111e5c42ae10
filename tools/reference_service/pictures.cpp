/*
 * Loads the pictures built into the program once, at construction, and then answers HTTPS requests
 * from memory. The URL path is the lookup key, so only names found at start can be served and a
 * path never reaches the file system.
 */
#include "pictures.h"

#include "service_log.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>

namespace nestbay::service {

PictureHost::PictureHost(const QSslConfiguration& tls) {
  // TLS must be set up before start() calls listen(), which would otherwise open a plain HTTP
  // port.
  sslSetup(tls);
  QDirIterator it(QStringLiteral(":/pictures"), QDir::Files);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString suffix = QFileInfo(path).suffix();
    // The type is chosen by file suffix; anything but webp and png gets an empty type and is
    // skipped below.
    const QByteArray type = suffix == QLatin1String("webp")  ? "image/webp"
                            : suffix == QLatin1String("png") ? "image/png"
                                                             : "";
    QFile file(path);
    if (type.isEmpty() || !file.open(QIODevice::ReadOnly))
      continue;
    m_files.insert(QStringLiteral("/images/") + QFileInfo(path).fileName(), {file.readAll(), type});
  }
}

bool PictureHost::start() {
  // Port 0 lets the system pick a free port, so baseUrl() is meaningful only after start()
  // succeeded.
  m_port = listen(QHostAddress::LocalHost, 0);
  if (m_port == 0) {
    logLine(QStringLiteral("picture host: cannot listen"));
    return false;
  }
  return true;
}

QString PictureHost::baseUrl() const { return QStringLiteral("https://localhost:%1/").arg(m_port); }

bool PictureHost::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  // The path excludes a query, so "/images/alex.png?v=2" finds the same picture as the address
  // without it.
  const QString path = request.url().path();
  QHttpServerResponder responder = makeResponder(request, socket);
  const auto found = m_files.constFind(path);
  if (request.method() != QHttpServerRequest::Method::Get || found == m_files.cend()) {
    logLine(QStringLiteral("picture host: %1 not found").arg(path));
    responder.write(QHttpServerResponder::StatusCode::NotFound);
    // Returning true tells the server that the request has been answered, here with the 404.
    return true;
  }
  logLine(QStringLiteral("picture host: %1 (%2 bytes)").arg(path).arg(found->first.size()));
  responder.write(found->first, found->second);
  return true;
}

void PictureHost::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
  makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

}  // namespace nestbay::service
