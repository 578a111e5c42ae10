#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace nestbay::testing {

// A file's inode (0 when it is missing): a file replaced by a rename has a new one.
inline ino_t inodeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// A file's permission bits (0 when it is missing).
inline unsigned modeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

}  // namespace nestbay::testing
