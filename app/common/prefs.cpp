/*
 * Keeps the preferences in memory as one JSON object and mirrors it to disk. Opening prepares the
 * folder, then loads the file, starts empty when there is none, or moves an unreadable one aside.
 * After that reads touch only memory, while each changed value rewrites the whole file.
 */
#include "common/prefs.h"

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/json.h"
#include "common/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace nestbay {
namespace {

// A folder made before (by hand, by an older build, by a umask of 022) may be open to others; it is
// closed once, and said so. A folder that cannot be changed is used as it is.
void keepToOwner(const QString& dir) {
  const QByteArray path = QFile::encodeName(dir);
  struct stat st {};
  // The mask 077 picks the group and other bits: 0755 leaves 055 and is closed, 0700 leaves 0 and
  // is left alone.
  if (::stat(path.constData(), &st) != 0 || (st.st_mode & 077) == 0) {
    return;
  }
  // The mask 07777 drops the file type bits from st_mode, so a folder of mode 0755 is logged as
  // "0755".
  const auto mode = QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0'));
  if (::chmod(path.constData(), 0700) != 0) {
    log(QStringLiteral("Data folder %1 has mode %2 and cannot be made its owner's alone: %3")
            .arg(dir, mode, QString::fromLocal8Bit(std::strerror(errno))));
    return;
  }
  log(QStringLiteral("Data folder %1 had mode %2; now 0700").arg(dir, mode));
}

}  // namespace

std::unique_ptr<Prefs> Prefs::open(const QString& dataDir) {
  // The folder holds the device's only credential: readable by its owner alone.
  const QDir dir(dataDir);
  if (!dir.exists()) {
    const QString parent = QFileInfo(dir.absolutePath()).absolutePath();
    // Missing parents get the default permissions; only the last folder is created with owner-only
    // access.
    if (!QDir().mkpath(parent) ||
        !QDir().mkdir(dir.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
      fail(QStringLiteral("Cannot create the data folder %1").arg(dataDir));
    }
  } else {
    keepToOwner(dir.absolutePath());
  }
  std::unique_ptr<Prefs> prefs(new Prefs(QDir(dataDir).filePath(QStringLiteral("prefs.json"))));
  QFile file(prefs->path_);
  // No file is the normal first run: the store starts empty and nothing is written until the first
  // setString.
  if (!file.exists()) {
    return prefs;
  }

  QString problem;
  if (!file.open(QIODevice::ReadOnly)) {
    problem = file.errorString();
  } else {
    const QByteArray bytes = file.readAll();
    file.close();
    auto parsed = json::tryParse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (parsed.is_discarded()) {
      problem = QStringLiteral("not JSON");
    } else if (!parsed.is_object()) {
      problem = QStringLiteral("not a JSON object");
    } else {
      prefs->values_ = std::move(parsed);
      return prefs;
    }
  }

  const QString aside = prefs->path_ + QStringLiteral(".unreadable-") +
                        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmss"));
  // QFile::rename refuses to replace an existing file, so an earlier copy with the same second in
  // its name is kept and opening fails instead.
  if (!QFile::rename(prefs->path_, aside)) {
    fail(
        QStringLiteral("Preference store %1 cannot be read (%2) and cannot be moved aside").arg(prefs->path_, problem));
  }
  log(QStringLiteral("Preference store %1 could not be read (%2); kept as %3").arg(prefs->path_, problem, aside));
  return prefs;
}

std::optional<QString> Prefs::getString(const QString& key) const {
  const auto it = values_.find(key.toStdString());
  // A value of another type, such as a number, reads as absent.
  if (it == values_.end() || !it->is_string()) {
    return std::nullopt;
  }
  return QString::fromStdString(it->get<std::string>());
}

void Prefs::setString(const QString& key, const QString& value) {
  // The panel's storage is flash: the same text again is already stored.
  const std::string name = key.toStdString();
  std::string text = value.toStdString();
  if (const auto it = values_.find(name);
      it != values_.end() && it->is_string() && it->get_ref<const std::string&>() == text) {
    return;
  }
  // The old values come back if the write fails. Otherwise memory would hold a text the file
  // lacks, and a retry with the same text would be skipped by the comparison above.
  nlohmann::ordered_json before = values_;
  values_[name] = std::move(text);
  try {
    write();
  } catch (...) {
    values_ = std::move(before);
    throw;
  }
}

void Prefs::write() {
  const std::string text = values_.dump();
  if (const auto problem = writeFileAtomically(path_, QByteArray::fromStdString(text))) {
    fail(QStringLiteral("Cannot write the preference store %1: %2").arg(path_, *problem));
  }
  // Reached only after a successful write, since fail raises.
  ++writes_;
}

}  // namespace nestbay
