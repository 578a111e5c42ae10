/*
 * Adapts the build functions, which use standard paths and strings, to the plug-in's Qt types.
 * Each call works out from the program's folder whether it belongs to an install with several
 * builds; switching and confirming fail when it does not, while the build number has other sources
 * to fall back on.
 */
#include "update_installer.h"

#include "build_layout.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace nestbay::installer {
namespace {

// The log is captured by copy, so the returned function does not depend on the caller's reference.
builds::Log stdLog(const Log& log) {
  return [log](const std::string& line) { log(QString::fromStdString(line)); };
}

std::filesystem::path pathOf(const QString& dir) { return std::filesystem::path(QFile::encodeName(dir).toStdString()); }

}  // namespace

QString installedBuildNumber(const QString& programDir, const QString& productVersion) {
  const std::filesystem::path dir = pathOf(programDir);
  if (builds::installRootOf(dir)) {
    return QString::number(*builds::buildOfFolder(dir));
  }
  QFile file(QDir(programDir).filePath(QStringLiteral("data/build_number")));
  if (file.open(QIODevice::ReadOnly)) {
    const QString text = QString::fromLatin1(file.read(32)).trimmed();
    // Up to 18 digits fit a signed 64-bit number. Any other content falls through to the version
    // text.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    if (digits.match(text).hasMatch()) {
      return text;
    }
  }
  // "1.4.0+57" gives "57", while "1.4.0" and "1.4.0+" give an empty string, meaning no build
  // number.
  const qsizetype plus = productVersion.indexOf(u'+');
  if (plus < 0 || plus == productVersion.size() - 1) {
    return {};
  }
  return productVersion.mid(plus + 1);
}

bool switchTo(const QString& programDir, qint64 build, const Log& log) {
  const std::optional<std::filesystem::path> root = builds::installRootOf(pathOf(programDir));
  if (!root) {
    log(QStringLiteral("Self-update: %1 is not a build of an install; nothing is switched").arg(programDir));
    return false;
  }
  return builds::beginTrial(*root, build, stdLog(log));
}

bool confirmStart(const QString& programDir, const Log& log) {
  const std::filesystem::path dir = pathOf(programDir);
  const std::optional<std::filesystem::path> root = builds::installRootOf(dir);
  return root && builds::confirm(*root, *builds::buildOfFolder(dir), stdLog(log));
}

}  // namespace nestbay::installer
