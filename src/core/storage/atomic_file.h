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

// Held by a save from the moment it looks at the file until the file is replaced, so that two
// processes saving one workspace take turns: the second sees what the first wrote and merges
// with it instead of replacing it. It locks the file's folder (an advisory lock other
// programs ignore), since the file itself is replaced by every save; a folder that cannot be
// locked, or a lock not had within kWaitMs, lets the save go on without it.
class FolderWriteLock {
public:
    static constexpr int kWaitMs = 10'000;

    explicit FolderWriteLock(const QString& filePath);
    ~FolderWriteLock();
    FolderWriteLock(const FolderWriteLock&) = delete;
    FolderWriteLock& operator=(const FolderWriteLock&) = delete;

    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Test seam: from now on every atomic write fails after `bytes` bytes, as on a full disk.
// A negative value turns this off (the default).
void setAtomicWriteLimitForTesting(qint64 bytes);

} // namespace quillbox
