#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace nestbay {

// Replaces a file atomically on the panel's flash: temporary file, sync, rename, then a sync of the
// folder, so a power cut leaves either the old file or the new one, never half of one. The file is
// readable by its owner alone. Gives the reason when it could not be written.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes);

// Makes a folder (and the folders above it) that only its owner may enter; an existing folder is
// left as it is. Gives the reason when it could not be made.
std::optional<QString> makeOwnerOnlyFolder(const QString& path);

}  // namespace nestbay
