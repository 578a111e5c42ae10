#pragma once

#include <QAbstractHttpServer>
#include <QHash>
#include <QSslConfiguration>

namespace nestbay::service {

// The update host: publishes a program folder as build 4 of the demo bundle, over HTTPS on
// loopback. It serves /files/update/app_archive.json (build 3, the installed one, and build 4),
// build 4's hashes.json, and each listed file under /files/update/4/. Build 4 is the folder's
// files with "data/build_number" saying 4, so a display running build 3 of the same bundle finds
// one changed file, and after the update reports build 4.
class UpdateArchive : public QAbstractHttpServer {
 public:
  // signingKeyFile: a file holding an Ed25519 seed in base64; when given, build 4's hash list is
  // also published signed, as hashes.json.sig, and the public key to trust is logged.
  UpdateArchive(const QString& bundleDir, const QSslConfiguration& tls, const QString& signingKeyFile = {});

  // Reads and hashes the folder, then listens; false (having logged why) when it cannot.
  bool start();
  quint16 port() const { return m_port; }

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  bool sign(const QByteArray& hashList);

  QString m_bundleDir;
  QString m_signingKeyFile;
  quint16 m_port = 0;
  // URL path -> what it answers; only what was published, nothing looked up on disk per request.
  QHash<QString, QByteArray> m_files;
};

}  // namespace nestbay::service
