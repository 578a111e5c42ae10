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

// Reads a build's hash list; raises an error when it is not one, or when it names a path twice
// (in any letter case or with either separator).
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

// The listed entry that a build's folder does not hold with its length and digest; nothing when
// every listed file is there as listed.
std::optional<HashEntry> firstMismatch(const QList<HashEntry>& listed, const QString& buildDir);

// What a build's signature covers: the line "build <n>" and then the hash list's bytes as served.
QByteArray signedMessage(qint64 build, const QByteArray& hashList);
// True when signature (the base64 text of hashes.json.sig) is a valid Ed25519 signature of the
// message under publicKey (32 bytes, base64). A key that is not one verifies nothing.
bool signatureVerifies(const QByteArray& message, const QByteArray& signature, const QString& publicKey);

// The folder the single-folder program used to stage updates in; no listed file may go there.
inline constexpr char kStagingFolder[] = "update";

}  // namespace nestbay::update_files
