/*
 * Builds on a copy of Qt's default TLS configuration, so nothing set here alters that default for
 * others.
 */
#include "common/server/tls.h"

#include "common/log.h"

#include <QSslCertificate>

namespace nestbay {

QSslConfiguration verifiedTls(const QString& caFile) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  if (!caFile.isEmpty()) {
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(caFile, QSsl::Pem);
    // An unreadable file is logged, not raised: connections go on without the extra authorities.
    if (extra.isEmpty()) {
      log(QStringLiteral("No certificate could be read from %1; only the system's authorities are trusted")
              .arg(caFile));
    }
    tls.addCaCertificates(extra);
  }
  return tls;
}

}  // namespace nestbay
