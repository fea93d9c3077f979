#pragma once

#include "core/storage/file_identity.h"

#include <QByteArray>
#include <QString>

namespace quillbox {

// The one way this program writes a file: the bytes go to a temporary file in the same
// folder, flushed, which replaces `path` only once complete; the folder is then flushed so
// the rename itself survives a crash. The folder must exist. Gives the version of the file
// written. Throws StorageError ("cannot write <path>: <reason>"), leaving the old file as it
// was and no temporary file behind.
FileIdentity writeFileAtomically(const QString& path, const QByteArray& bytes);

// Test seam: from now on every atomic write fails after `bytes` bytes, as on a full disk.
// A negative value turns this off (the default).
void setAtomicWriteLimitForTesting(qint64 bytes);

} // namespace quillbox
