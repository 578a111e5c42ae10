#include "reference_service.h"

#include "service_log.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QWebSocket>

#include <nlohmann/json.hpp>

namespace nestbay::service {

namespace {

std::optional<QByteArray> readFile(const QString& path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    logLine(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return std::nullopt;
  }
  return file.readAll();
}

}  // namespace

ReferenceService::ReferenceService(const Options& options, QObject* parent)
    : QObject(parent), m_options(options), m_household(options.knownDevices)
{
  addOrders();
}

bool ReferenceService::start()
{
  const auto certPem = readFile(m_options.certFile);
  const auto keyPem = readFile(m_options.keyFile);
  if (!certPem || !keyPem)
    return false;
  const QList<QSslCertificate> chain = QSslCertificate::fromData(*certPem, QSsl::Pem);
  if (chain.isEmpty()) {
    logLine(QStringLiteral("no PEM certificate in ") + m_options.certFile);
    return false;
  }
  QSslKey key(*keyPem, QSsl::Rsa, QSsl::Pem);
  if (key.isNull())
    key = QSslKey(*keyPem, QSsl::Ec, QSsl::Pem);
  if (key.isNull()) {
    logLine(QStringLiteral("no RSA or EC private key in ") + m_options.keyFile);
    return false;
  }

  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificateChain(chain);
  tls.setPrivateKey(key);
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // displays have no client certificates

  m_displays = std::make_unique<DisplayService>(m_household, tls, this);
  if (!m_displays->listen()) {
    logLine(QStringLiteral("cannot listen for WebSockets: ") + m_displays->errorString());
    return false;
  }
  m_relay = std::make_unique<TcpRelay>(m_displays->port(), this);
  if (!m_relay->listen(m_options.port)) {
    logLine(QStringLiteral("cannot listen on port %1: %2").arg(m_options.port).arg(m_relay->errorString()));
    return false;
  }

  m_orders.readStandardInput();
  if (!m_options.controlSocket.isEmpty()) {
    QString error;
    if (!m_orders.listenOn(m_options.controlSocket, &error)) {
      logLine(QStringLiteral("cannot open control socket %1: %2").arg(m_options.controlSocket, error));
      return false;
    }
  }
  for (const auto& guid : m_options.knownDevices)
    logLine(QStringLiteral("known device %1 (display %2)").arg(maskId(guid)).arg(m_household.displayNumber(guid)));
  logLine(QStringLiteral("listening on port %1").arg(m_relay->port()));
  return true;
}

void ReferenceService::addOrders()
{
  m_orders.add(QStringLiteral("drop"), QStringLiteral("drop                 reset every display's connection"),
               [this](const QString&) {
                 return Reply::ok(QStringLiteral("dropped %1 connection(s)").arg(m_relay->dropAll()));
               });
  m_orders.add(QStringLiteral("stall"), QStringLiteral("stall                stop passing on what displays send (pings too)"),
               [this](const QString&) {
                 m_relay->setStalled(true);
                 return Reply::ok(QStringLiteral("stalled"));
               });
  m_orders.add(QStringLiteral("unstall"), QStringLiteral("unstall              pass on what displays send again"),
               [this](const QString&) {
                 m_relay->setStalled(false);
                 return Reply::ok(QStringLiteral("flowing"));
               });
  m_orders.add(QStringLiteral("push"), QStringLiteral("push JSON            send a JSON frame to every display"),
               [this](const QString& argument) {
                 if (!nlohmann::ordered_json::accept(argument.toStdString()))
                   return Reply::error(QStringLiteral("push needs valid JSON; nothing sent"));
                 return Reply::ok(QStringLiteral("pushed to %1 display(s)").arg(m_displays->sendToAll(argument)));
               });
  m_orders.add(QStringLiteral("push-raw"), QStringLiteral("push-raw TEXT        send any text to every display (\".\" keeps alive)"),
               [this](const QString& argument) {
                 if (argument.isEmpty())
                   return Reply::error(QStringLiteral("push-raw needs a text; nothing sent"));
                 return Reply::ok(QStringLiteral("pushed to %1 display(s)").arg(m_displays->sendToAll(argument)));
               });
  m_orders.add(QStringLiteral("know"), QStringLiteral("know GUID            make a device one of the household's displays"),
               [this](const QString& argument) {
                 const std::string guid = argument.trimmed().toStdString();
                 if (!Household::isDeviceId(guid))
                   return Reply::error(QStringLiteral("know needs a lower-case version-4 UUID"));
                 const bool added = m_household.know(guid);
                 return Reply::ok(QStringLiteral("%1 %2 display %3")
                                      .arg(maskId(guid), added ? QStringLiteral("is now") : QStringLiteral("already was"))
                                      .arg(m_household.displayNumber(guid)));
               });
  m_orders.add(QStringLiteral("status"), QStringLiteral("status               list connected displays"),
               [this](const QString&) {
                 QStringList lines;
                 for (const auto& connection : m_displays->connections())
                   lines << QStringLiteral("display %1 number %2 %3")
                                .arg(connection->tag)
                                .arg(m_household.displayNumber(connection->guid))
                                .arg(m_household.isKnown(connection->guid) ? QStringLiteral("known")
                                                                           : QStringLiteral("unknown"));
                 return Reply::ok(QStringLiteral("%1 display(s), %2 tcp connection(s), %3")
                                      .arg(m_displays->connections().size())
                                      .arg(m_relay->connectionCount())
                                      .arg(m_relay->isStalled() ? QStringLiteral("stalled") : QStringLiteral("flowing")),
                                  lines);
               });
  m_orders.add(QStringLiteral("quit"), QStringLiteral("quit                 stop the service"), [](const QString&) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    return Reply::ok(QStringLiteral("quitting"));
  });
}

}  // namespace nestbay::service
