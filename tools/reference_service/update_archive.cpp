/*
 * Publishes a program folder as an update over HTTPS on loopback, with every answer prepared in
 * memory before the first request is handled. The constructor sets up TLS; start() then opens the
 * port, reads and hashes the files, optionally has sign() add a signature, and builds the archive
 * index. All of them write to m_files, keyed by URL path, and handleRequest() does no more than
 * look a path up there. A file changed on disk after start() is therefore still served with its
 * old bytes, which keeps it in step with the published hashes.
 */
#include "update_archive.h"

#include <sodium.h>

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

// Goes into the URLs, the generated data/build_number, the archive entry and the signed message,
// so these agree only while they all take it from here.
constexpr auto kBuild = 4;
const QString kBase = QStringLiteral("/files/update");

Json archiveItem(const char* version, int build, const std::string& url, std::vector<std::string> messages,
                 const char* platform) {
  // Starting from an explicit array makes an empty message list come out as [] and not as null.
  Json changes = Json::array();
  for (const std::string& message : messages)
    changes.push_back({{"type", "feature"}, {"message", message}});
  return {{"version", version},   {"shortVersion", build}, {"changes", changes},
          {"date", "2026-12-17"}, {"mandatory", false},    {"url", url},
          {"platform", platform}};
}

}  // namespace

UpdateArchive::UpdateArchive(const QString& bundleDir, const QSslConfiguration& tls, const QString& signingKeyFile)
    : m_bundleDir(bundleDir), m_signingKeyFile(signingKeyFile) {
  // Must come before listen(), since TLS applies to the sockets opened after it.
  sslSetup(tls);
}

bool UpdateArchive::start() {
  const QDir bundle(m_bundleDir);
  if (!bundle.exists(QStringLiteral("data"))) {
    logLine(QStringLiteral("update host: %1 is not a program folder").arg(m_bundleDir));
    return false;
  }
  // Port 0 lets the system pick a free port, and the URLs below contain that port, so listening
  // has to come before the index is built. Connections wait for the event loop, which does not run
  // until start() has returned and m_files is filled.
  m_port = listen(QHostAddress::LocalHost, 0);
  if (m_port == 0) {
    logLine(QStringLiteral("update host: cannot listen"));
    return false;
  }
  const std::string buildUrl =
      QStringLiteral("https://localhost:%1%2/%3").arg(m_port).arg(kBase).arg(kBuild).toStdString();

  Json hashes = Json::array();
  // Hidden files count as part of the build too.
  QDirIterator it(m_bundleDir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  QStringList paths;
  while (it.hasNext())
    paths.append(bundle.relativeFilePath(it.next()));
  // Directory order varies between file systems; sorting gives the same folder the same hash list,
  // and so the same signature.
  paths.sort();
  // The build number is published even if the folder has no such file, because its content is
  // generated below and not read.
  if (!paths.contains(QStringLiteral("data/build_number")))
    paths.append(QStringLiteral("data/build_number"));
  for (const QString& path : paths) {
    if (path.startsWith(QStringLiteral("update/")))
      continue;  // a staged update of the folder's own is not part of the build
    QByteArray bytes;
    if (path == QStringLiteral("data/build_number")) {
      bytes = QByteArray::number(kBuild) + '\n';
    } else {
      // A file that cannot be opened is left out of both m_files and the hash list, so every
      // listed file can be fetched.
      QFile file(bundle.filePath(path));
      if (!file.open(QIODevice::ReadOnly))
        continue;
      bytes = file.readAll();
    }
    // The path is filled in last, so a file name that itself contains "%1" is not expanded by a
    // later arg().
    m_files.insert(QStringLiteral("%1/%2/%3").arg(kBase).arg(kBuild).arg(path), bytes);
    // The list writes paths with backslashes while the URL keys keep slashes: "data\build_number"
    // is served under /files/update/4/data/build_number. Its length is 2, the digit and the
    // newline. The hash is the base64 of the 64 raw bytes, 88 characters, not hex.
    hashes.push_back(
        {{"path", QString(path).replace(u'/', u'\\').toStdString()},
         {"calculatedHash", QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_512).toBase64().toStdString()},
         {"length", bytes.size()}});
  }
  // Serialised once, so that the bytes served and the bytes signed are identical.
  const QByteArray hashList = QByteArray::fromStdString(hashes.dump());
  m_files.insert(QStringLiteral("%1/%2/hashes.json").arg(kBase).arg(kBuild), hashList);
  if (!m_signingKeyFile.isEmpty() && !sign(hashList))
    return false;

  Json items = Json::array();
  for (const char* platform : {"windows", "linux"}) {
    items.push_back(archiveItem("1.0.2", 3, buildUrl, {"The board as it is"}, platform));
    items.push_back(
        archiveItem("1.0.3", kBuild, buildUrl, {"Updates from the title bar", "Safer downloads"}, platform));
  }
  const Json archive = {
      {"appName", "Nestbay Board"}, {"description", "The household's wall display"}, {"items", items}};
  m_files.insert(kBase + QStringLiteral("/app_archive.json"), QByteArray::fromStdString(archive.dump()));
  logLine(QStringLiteral("update host: build %1 of %2 has %3 files").arg(kBuild).arg(m_bundleDir).arg(hashes.size()));
  return true;
}

bool UpdateArchive::sign(const QByteArray& hashList) {
  QFile file(m_signingKeyFile);
  // A 32-byte seed is 44 base64 characters. Strict decoding would fail on a trailing newline,
  // hence trimmed(). A file that cannot be opened gives an empty result, which the size check
  // below refuses.
  const auto seed =
      file.open(QIODevice::ReadOnly)
          ? QByteArray::fromBase64Encoding(file.read(256).trimmed(), QByteArray::AbortOnBase64DecodingErrors)
          : QByteArray::FromBase64Result{};
  // sodium_init() returns 1 when the library is already initialised, so only a negative value is a
  // failure.
  if (sodium_init() < 0 || !seed || seed.decoded.size() != crypto_sign_SEEDBYTES) {
    logLine(QStringLiteral("update host: %1 holds no Ed25519 seed (32 bytes, base64)").arg(m_signingKeyFile));
    return false;
  }
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
  // The key pair follows from the seed alone, so the public key logged below stays the same from
  // run to run.
  crypto_sign_seed_keypair(publicKey, secretKey, reinterpret_cast<const unsigned char*>(seed.decoded.constData()));
  // What the display checks: the line "build <n>" and then the hash list's bytes.
  const QByteArray message = QByteArrayLiteral("build ") + QByteArray::number(kBuild) + '\n' + hashList;
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.constData()),
                       static_cast<unsigned long long>(message.size()), secretKey);
  // Unlike a plain memset, this wipe of the stack copy is not optimised away.
  sodium_memzero(secretKey, sizeof(secretKey));
  m_files.insert(QStringLiteral("%1/%2/hashes.json.sig").arg(kBase).arg(kBuild),
                 QByteArray(reinterpret_cast<const char*>(signature), crypto_sign_BYTES).toBase64());
  logLine(QStringLiteral("update host: build %1 is signed; NESTBAY_UPDATE_KEY=%2")
              .arg(kBuild)
              .arg(QString::fromLatin1(
                  QByteArray(reinterpret_cast<const char*>(publicKey), crypto_sign_PUBLICKEYBYTES).toBase64())));
  return true;
}

// Returns true for unknown paths as well, because the 404 has already been written; false would
// make the base class call missingHandler() for the same request.
bool UpdateArchive::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  // path() is percent-decoded, so a request for "a%20b" finds the key "a b".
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

void UpdateArchive::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
  makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

}  // namespace nestbay::service
