#include "update_installer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>
#include <optional>
#include <fcntl.h>
#include <unistd.h>

namespace nestbay::installer {
namespace {

constexpr char kStaging[] = "update";
constexpr char kComplete[] = ".complete.json";
constexpr char kJournal[] = ".installing.json";

struct Staged {
  QString path;  // "/" separated, relative to the program folder
  QByteArray hash;
  qint64 length = 0;
};

// The same rule the app applies before it writes: nothing outside the program folder, nothing
// into the staging folder itself.
bool isSafe(const QString& path) {
  if (path.isEmpty() || path.contains(QLatin1Char(':')) || path.contains(QLatin1Char('\\')) ||
      path.contains(QChar(u'\0'))) {
    return false;
  }
  const QStringList segments = path.split(QLatin1Char('/'));
  for (const QString& segment : segments) {
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) {
      return false;
    }
  }
  return segments.first().compare(QLatin1String(kStaging), Qt::CaseInsensitive) != 0;
}

// The record's files, or nothing when it is not a record of ours.
std::optional<QList<Staged>> readRecord(const QString& file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly) || in.size() > (16 << 20)) {
    return std::nullopt;
  }
  const QJsonDocument document = QJsonDocument::fromJson(in.readAll());
  const QJsonValue files = document.object().value(QLatin1String("files"));
  if (!document.isObject() || !files.isArray()) {
    return std::nullopt;
  }
  QList<Staged> staged;
  for (const QJsonValue& value : files.toArray()) {
    const QJsonObject item = value.toObject();
    Staged entry;
    entry.path = item.value(QLatin1String("path")).toString();
    entry.hash = item.value(QLatin1String("calculatedHash")).toString().toLatin1();
    const double length = item.value(QLatin1String("length")).toDouble(-1);
    if (!isSafe(entry.path) || entry.hash.isEmpty() || length < 0 || length != static_cast<double>(static_cast<qint64>(length))) {
      return std::nullopt;
    }
    entry.length = static_cast<qint64>(length);
    staged.append(entry);
  }
  return staged;
}

bool verifies(const QString& file, const Staged& entry) {
  QFile in(file);
  if (!QFileInfo(file).isFile() || in.size() != entry.length || !in.open(QIODevice::ReadOnly)) {
    return false;
  }
  QCryptographicHash hash(QCryptographicHash::Blake2b_512);
  return hash.addData(&in) && hash.result().toBase64() == entry.hash;
}

void syncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Renames every staged file that is still staged over its installed one. Safe to run again after
// an interruption: a file already renamed is simply no longer staged.
bool rollForward(const QString& programDir, const QList<Staged>& files, const Log& log) {
  const QDir program(programDir);
  const QDir staging(program.filePath(QLatin1String(kStaging)));
  bool ok = true;
  for (const Staged& entry : files) {
    const QString from = staging.filePath(entry.path);
    const QString to = program.filePath(entry.path);
    if (!QFileInfo::exists(from)) {
      continue;
    }
    const QString folder = QFileInfo(to).absolutePath();
    QDir().mkpath(folder);
    // A replaced program keeps its mode: the runner must stay executable.
    if (QFileInfo::exists(to)) {
      QFile::setPermissions(from, QFile::permissions(to));
    }
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
      log(QStringLiteral("Self-update: could not put %1 in place").arg(entry.path));
      ok = false;
      continue;
    }
    syncFolder(folder);
  }
  return ok;
}

}  // namespace

Outcome installStagedUpdate(const QString& programDir, const Log& log) {
  const QDir program(programDir);
  const QString stagingDir = program.filePath(QLatin1String(kStaging));
  const QString record = QDir(stagingDir).filePath(QLatin1String(kComplete));
  if (!QFileInfo::exists(record)) {
    // Whatever is there never finished downloading; it is not an update.
    if (QFileInfo::exists(stagingDir)) {
      QDir(stagingDir).removeRecursively();
    }
    return Outcome::Nothing;
  }
  const std::optional<QList<Staged>> files = readRecord(record);
  bool whole = files.has_value();
  if (whole) {
    for (const Staged& entry : *files) {
      if (!verifies(QDir(stagingDir).filePath(entry.path), entry)) {
        log(QStringLiteral("Self-update: the staged %1 does not match its record").arg(entry.path));
        whole = false;
        break;
      }
    }
  }
  if (!whole) {
    log(QStringLiteral("Self-update: the staged update is not whole; it is removed and the installed program stays"));
    QDir(stagingDir).removeRecursively();
    return Outcome::Rejected;
  }
  const QString journal = QDir(stagingDir).filePath(QLatin1String(kJournal));
  if (std::rename(QFile::encodeName(record).constData(), QFile::encodeName(journal).constData()) != 0) {
    log(QStringLiteral("Self-update: could not begin the install; the installed program stays"));
    return Outcome::Rejected;
  }
  syncFolder(stagingDir);
  if (!rollForward(programDir, *files, log)) {
    // The journal stays: the next start tries the remaining files again.
    return Outcome::Rejected;
  }
  QDir(stagingDir).removeRecursively();
  log(QStringLiteral("Self-update: %1 files put in place").arg(files->size()));
  return Outcome::Installed;
}

bool finishInterruptedInstall(const QString& programDir, const Log& log) {
  const QString stagingDir = QDir(programDir).filePath(QLatin1String(kStaging));
  const QString journal = QDir(stagingDir).filePath(QLatin1String(kJournal));
  if (!QFileInfo::exists(journal)) {
    return false;
  }
  const std::optional<QList<Staged>> files = readRecord(journal);
  if (!files) {
    log(QStringLiteral("Self-update: the install journal cannot be read; it is left for inspection"));
    return false;
  }
  log(QStringLiteral("Self-update: finishing an install that was cut off"));
  if (!rollForward(programDir, *files, log)) {
    return false;
  }
  QDir(stagingDir).removeRecursively();
  return true;
}

QString installedBuildNumber(const QString& programDir, const QString& productVersion) {
  QFile file(QDir(programDir).filePath(QStringLiteral("data/build_number")));
  if (file.open(QIODevice::ReadOnly)) {
    const QString text = QString::fromLatin1(file.read(32)).trimmed();
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    if (digits.match(text).hasMatch()) {
      return text;
    }
  }
  const qsizetype plus = productVersion.indexOf(u'+');
  if (plus < 0 || plus == productVersion.size() - 1) {
    return {};
  }
  return productVersion.mid(plus + 1);
}

}  // namespace nestbay::installer
