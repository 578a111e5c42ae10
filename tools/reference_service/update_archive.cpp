#include "update_archive.h"

#include "service_log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>

#include <nlohmann/json.hpp>

namespace nestbay::service {
namespace {

using Json = nlohmann::ordered_json;

constexpr auto kBuild = 4;
const QString kBase = QStringLiteral("/files/update");

Json archiveItem(const char* version, int build, const std::string& url, std::vector<std::string> messages,
                 const char* platform) {
  Json changes = Json::array();
  for (const std::string& message : messages)
    changes.push_back({{"type", "feature"}, {"message", message}});
  return {{"version", version}, {"shortVersion", build}, {"changes", changes}, {"date", "2026-12-17"},
          {"mandatory", false},  {"url", url},           {"platform", platform}};
}

}  // namespace

UpdateArchive::UpdateArchive(const QString& bundleDir, const QSslConfiguration& tls) : m_bundleDir(bundleDir)
{
  sslSetup(tls);
}

bool UpdateArchive::start()
{
  const QDir bundle(m_bundleDir);
  if (!bundle.exists(QStringLiteral("data"))) {
    logLine(QStringLiteral("update host: %1 is not a program folder").arg(m_bundleDir));
    return false;
  }
  m_port = listen(QHostAddress::LocalHost, 0);
  if (m_port == 0) {
    logLine(QStringLiteral("update host: cannot listen"));
    return false;
  }
  const std::string buildUrl = QStringLiteral("https://localhost:%1%2/%3").arg(m_port).arg(kBase).arg(kBuild).toStdString();

  Json hashes = Json::array();
  QDirIterator it(m_bundleDir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  QStringList paths;
  while (it.hasNext())
    paths.append(bundle.relativeFilePath(it.next()));
  paths.sort();
  if (!paths.contains(QStringLiteral("data/build_number")))
    paths.append(QStringLiteral("data/build_number"));
  for (const QString& path : paths) {
    if (path.startsWith(QStringLiteral("update/")))
      continue;  // a staged update of the folder's own is not part of the build
    QByteArray bytes;
    if (path == QStringLiteral("data/build_number")) {
      bytes = QByteArray::number(kBuild) + '\n';
    } else {
      QFile file(bundle.filePath(path));
      if (!file.open(QIODevice::ReadOnly))
        continue;
      bytes = file.readAll();
    }
    m_files.insert(QStringLiteral("%1/%2/%3").arg(kBase).arg(kBuild).arg(path), bytes);
    hashes.push_back({{"path", QString(path).replace(u'/', u'\\').toStdString()},
                      {"calculatedHash", QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_512).toBase64().toStdString()},
                      {"length", bytes.size()}});
  }
  m_files.insert(QStringLiteral("%1/%2/hashes.json").arg(kBase).arg(kBuild), QByteArray::fromStdString(hashes.dump()));

  Json items = Json::array();
  for (const char* platform : {"windows", "linux"}) {
    items.push_back(archiveItem("1.0.2", 3, buildUrl, {"The board as it is"}, platform));
    items.push_back(archiveItem("1.0.3", kBuild, buildUrl, {"Updates from the title bar", "Safer downloads"}, platform));
  }
  const Json archive = {{"appName", "Nestbay Board"}, {"description", "The household's wall display"}, {"items", items}};
  m_files.insert(kBase + QStringLiteral("/app_archive.json"), QByteArray::fromStdString(archive.dump()));
  logLine(QStringLiteral("update host: build %1 of %2 has %3 files").arg(kBuild).arg(m_bundleDir).arg(hashes.size()));
  return true;
}

bool UpdateArchive::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
  const QString path = request.url().path();
  QHttpServerResponder responder = makeResponder(request, socket);
  const auto found = m_files.constFind(path);
  if (found == m_files.cend()) {
    logLine(QStringLiteral("update host: %1 not found").arg(path));
    responder.write(QHttpServerResponder::StatusCode::NotFound);
    return true;
  }
  logLine(QStringLiteral("update host: %1 (%2 bytes)").arg(path).arg(found->size()));
  responder.write(*found, "application/octet-stream");
  return true;
}

void UpdateArchive::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
  makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

}  // namespace nestbay::service
