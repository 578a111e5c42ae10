#pragma once

#include "common/json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace nestbay::update_files {

// The platform name the archive's items carry for this build of the program.
QString thisPlatform();

// One build in the update archive.
struct ArchiveItem {
  QString version;
  qint64 shortVersion = 0;
  QStringList changeMessages;
  QString date;
  bool mandatory = false;
  QString url;  // base address of the build's files
};

// Reads the archive document and picks the item for the platform with the greatest build number,
// the later of equal ones. Raises an error (with a message for the log) when the document does not
// hold one.
ArchiveItem newestItem(const QByteArray& archive, const QString& platform);

// One entry of a hash list: where the file goes, its BLAKE2b-512 digest in base64, its size.
struct HashEntry {
  QString path;  // as listed, "\" separated
  QString calculatedHash;
  qint64 length = 0;
};

// Reads a build's hash list; raises an error when it is not one.
QList<HashEntry> readHashList(const QByteArray& text);

// The path relative to the program folder, "/" separated, where a listed file may be written; or
// nothing for a path that could reach outside the folder (absolute, a drive letter, a ".." or empty
// segment) or into the update's own staging folder.
std::optional<QString> safeRelativePath(const QString& listed);

// The standard base64 of a file's unkeyed BLAKE2b-512 digest; nothing when it cannot be read.
std::optional<QString> hashOfFile(const QString& filePath);

// The listed entries that the program folder does not hold as listed: missing, unreadable, or
// with another digest. Only the listed paths are read; a path that is not safe counts as changed
// (and fails when downloaded).
QList<HashEntry> changedFiles(const QList<HashEntry>& listed, const QString& programDir);

// The staging folder inside the program folder and the record, inside it, that a staged set is
// complete and verified. The self-update plug-in reads the same record.
inline constexpr char kStagingFolder[] = "update";
inline constexpr char kCompleteRecord[] = ".complete.json";

}  // namespace nestbay::update_files
