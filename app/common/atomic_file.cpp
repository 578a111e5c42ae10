/*
 * Writes a file through a temporary one and makes private folders, both reporting a problem as
 * text and success as an empty optional.
 */
#include "common/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

namespace nestbay {
namespace {

// The folder's entry for the renamed file must reach the disk too, or a power cut can lose it.
void syncDirectory(const QString& dir) {
  const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    return file.errorString();
  }
  // Set on the temporary file before any content goes in; the rename carries the mode over.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (file.write(bytes) != bytes.size()) {
    const QString problem = file.errorString();
    file.cancelWriting();
    return problem;
  }
  if (!file.commit()) {
    return file.errorString();
  }
  // Comes after the commit, as the rename is what must be made durable.
  syncDirectory(QFileInfo(path).absolutePath());
  return std::nullopt;
}

std::optional<QString> makeOwnerOnlyFolder(const QString& path) {
  const QDir dir(path);
  if (dir.exists()) {
    return std::nullopt;
  }
  const QString parent = QFileInfo(dir.absolutePath()).absolutePath();
  // Parents made here get the default permissions; only the last folder is limited to its owner.
  if (!QDir().mkpath(parent) ||
      !QDir().mkdir(dir.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
    return QStringLiteral("cannot create the folder %1").arg(path);
  }
  return std::nullopt;
}

}  // namespace nestbay
