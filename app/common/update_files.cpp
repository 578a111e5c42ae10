/*
 * Reads an update's archive and hash list, compares folders with that list and checks its
 * signature. Malformed documents raise an error, while paths, files and signatures that do not
 * pass give an empty optional or false, which callers treat as an ordinary answer. Listed paths go
 * through safeRelativePath before a file is read under them. No function keeps results between
 * calls, so the folder comparisons can run on a worker thread.
 */
#include "common/update_files.h"

#include "common/error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <sodium.h>

namespace nestbay::update_files {
namespace {

// A program file larger than this is not a program file.
constexpr qint64 kMaxFileLength = qint64{2} << 30;

// An absent key gives a shared empty value, which the caller's type check then reports. The
// reference otherwise points into the object and must not outlive it.
const Json& member(const Json& object, const char* key) {
  static const Json missing;
  const auto found = object.find(key);
  return found == object.end() ? missing : *found;
}

}  // namespace

QString thisPlatform() {
#ifdef Q_OS_WIN
  return QStringLiteral("windows");
#else
  return QStringLiteral("linux");
#endif
}

ArchiveItem newestItem(const QByteArray& archive, const QString& platform) {
  const Json document = json::parse(QString::fromUtf8(archive));
  if (!document.is_object()) {
    fail(QStringLiteral("The update archive is not a JSON object"));
  }
  const Json& items = member(document, "items");
  if (!items.is_array()) {
    fail(QStringLiteral("The update archive has no \"items\" array"));
  }
  const Json* chosen = nullptr;
  qint64 chosenBuild = 0;
  for (const Json& item : items) {
    // Items of other platforms are skipped before their other fields are read, so errors in those
    // do not matter.
    if (!item.is_object() || member(item, "platform") != platform.toStdString()) {
      continue;
    }
    const qint64 build = json::requireInteger(member(item, "shortVersion"), "shortVersion");
    // With builds 41, 43 and 43 the third item wins. The null test lets the first match in
    // whatever its number is.
    if (chosen == nullptr || build >= chosenBuild) {
      chosen = &item;
      chosenBuild = build;
    }
  }
  if (chosen == nullptr) {
    fail(QStringLiteral("The update archive has no item for \"%1\"").arg(platform));
  }
  ArchiveItem result;
  result.shortVersion = chosenBuild;
  result.version = json::requireText(member(*chosen, "version"), "version");
  result.date = json::requireText(member(*chosen, "date"), "date");
  result.url = json::requireText(member(*chosen, "url"), "url");
  const Json& mandatory = member(*chosen, "mandatory");
  if (!mandatory.is_boolean()) {
    fail(QStringLiteral("\"mandatory\" must be a boolean"));
  }
  result.mandatory = mandatory.get<bool>();
  const Json& changes = member(*chosen, "changes");
  if (!changes.is_array()) {
    fail(QStringLiteral("\"changes\" must be an array"));
  }
  for (const Json& change : changes) {
    if (!change.is_object()) {
      fail(QStringLiteral("Each of \"changes\" must be an object"));
    }
    result.changeMessages.append(json::requireText(member(change, "message"), "message"));
  }
  return result;
}

QList<HashEntry> readHashList(const QByteArray& text) {
  const Json document = json::parse(QString::fromUtf8(text));
  if (!document.is_array()) {
    fail(QStringLiteral("The hash list is not a JSON array"));
  }
  QList<HashEntry> entries;
  entries.reserve(static_cast<qsizetype>(document.size()));
  QSet<QString> paths;
  for (const Json& item : document) {
    if (!item.is_object()) {
      fail(QStringLiteral("Each hash list entry must be an object"));
    }
    HashEntry entry;
    entry.path = json::requireText(member(item, "path"), "path");
    entry.calculatedHash = json::requireText(member(item, "calculatedHash"), "calculatedHash");
    entry.length = json::requireInteger(member(item, "length"), "length");
    // The limit itself, 2147483648 bytes, is still accepted.
    if (entry.length < 0 || entry.length > kMaxFileLength) {
      fail(QStringLiteral("The hash list gives %1 the length %2").arg(entry.path).arg(entry.length));
    }
    // "lib/App.so" and "LIB\app.so" both become "lib\app.so" and count as the same path.
    const QString key = QString(entry.path).replace(QLatin1Char('/'), QLatin1Char('\\')).toLower();
    if (paths.contains(key)) {
      fail(QStringLiteral("The hash list names %1 twice").arg(entry.path));
    }
    paths.insert(key);
    entries.append(entry);
  }
  return entries;
}

std::optional<QString> safeRelativePath(const QString& listed) {
  // A colon is a drive letter or a Windows stream name; neither belongs in a program file's path.
  if (listed.isEmpty() || listed.contains(QLatin1Char(':')) || listed.contains(QChar(u'\0'))) {
    return std::nullopt;
  }
  static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
  const QStringList segments = listed.split(separators);
  for (const QString& segment : segments) {
    // Splitting keeps empty segments, so "/etc/x" starts with one and is refused, as are "a//b"
    // and "a/".
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) {
      return std::nullopt;
    }
  }
  // The staging folder is the update's own; a listed file must not overwrite what is staged there.
  if (segments.first().compare(QLatin1String(kStagingFolder), Qt::CaseInsensitive) == 0) {
    return std::nullopt;
  }
  const QString relative = segments.join(QLatin1Char('/'));
  // What the segments allow must also stay inside once resolved.
  const QString root = QStringLiteral("/program");
  // cleanPath works on the text alone, so "/program" need not exist. The slash after it keeps a
  // sibling such as "/program2" from matching.
  if (!QDir::cleanPath(root + QLatin1Char('/') + relative).startsWith(root + QLatin1Char('/'))) {
    return std::nullopt;
  }
  return relative;
}

std::optional<QString> hashOfFile(const QString& filePath) {
  QFile file(filePath);
  if (!QFileInfo(filePath).isFile() || !file.open(QIODevice::ReadOnly)) {
    return std::nullopt;
  }
  QCryptographicHash hash(QCryptographicHash::Blake2b_512);
  // The file is read through the device in pieces, so a large one is not held in memory whole.
  if (!hash.addData(&file)) {
    return std::nullopt;
  }
  return QString::fromLatin1(hash.result().toBase64());
}

QList<HashEntry> changedFiles(const QList<HashEntry>& listed, const QString& programDir) {
  QList<HashEntry> changed;
  const QDir dir(programDir);
  for (const HashEntry& entry : listed) {
    const std::optional<QString> relative = safeRelativePath(entry.path);
    // An unsafe path is never joined to the folder. It ends up without a digest, like a missing
    // file, and so counts as changed.
    const std::optional<QString> local = relative ? hashOfFile(dir.filePath(*relative)) : std::nullopt;
    if (!local || *local != entry.calculatedHash) {
      changed.append(entry);
    }
  }
  return changed;
}

QByteArray signedMessage(qint64 build, const QByteArray& hashList) {
  // Build 42 gives "build 42", a newline and the list. Covering the number keeps a signature from
  // passing for the same list under another build. The list must be the received bytes, since
  // rewritten JSON would not verify.
  return QByteArrayLiteral("build ") + QByteArray::number(build) + '\n' + hashList;
}

bool signatureVerifies(const QByteArray& message, const QByteArray& signature, const QString& publicKey) {
  // Repeated calls are fine: libsodium returns 1 when it is already initialised and a negative
  // value only on failure.
  if (sodium_init() < 0) {
    return false;
  }
  // Strict decoding rejects a stray character instead of skipping it.
  const auto strict = QByteArray::AbortOnBase64DecodingErrors;
  const auto key = QByteArray::fromBase64Encoding(publicKey.trimmed().toLatin1(), strict);
  const auto detached = QByteArray::fromBase64Encoding(signature.trimmed(), strict);
  // The verify call takes bare pointers without lengths for key and signature, so both sizes must
  // be right before it.
  if (!key || key.decoded.size() != crypto_sign_PUBLICKEYBYTES || !detached ||
      detached.decoded.size() != crypto_sign_BYTES) {
    return false;
  }
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(detached.decoded.constData()),
                                     reinterpret_cast<const unsigned char*>(message.constData()),
                                     static_cast<unsigned long long>(message.size()),
                                     reinterpret_cast<const unsigned char*>(key.decoded.constData())) == 0;
}

std::optional<HashEntry> firstMismatch(const QList<HashEntry>& listed, const QString& buildDir) {
  const QDir dir(buildDir);
  for (const HashEntry& entry : listed) {
    const std::optional<QString> relative = safeRelativePath(entry.path);
    // The size is compared first because it is cheap and spares hashing. A missing file has size
    // 0; if 0 is also what is listed, the absent digest still makes it a mismatch.
    if (!relative || QFileInfo(dir.filePath(*relative)).size() != entry.length ||
        hashOfFile(dir.filePath(*relative)) != entry.calculatedHash) {
      return entry;
    }
  }
  return std::nullopt;
}

}  // namespace nestbay::update_files
