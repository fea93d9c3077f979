#pragma once

#include "core/storage/file_identity.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillbox {

// Permission bits of the files and folders this program makes: its owner's alone. The key
// that opens a workspace ships with every copy, so a file others can read is an open book.
inline constexpr int kPrivateFileMode = 0600;
inline constexpr int kPrivateFolderMode = 0700;

// The one way this program writes a file: the bytes go to a temporary file in the same
// folder, flushed, which replaces `path` only once complete; the folder is then flushed so
// the rename itself survives a crash. The folder must exist. The new file gets `mode` when
// given, else the permission bits of the file it replaces, else kPrivateFileMode; the umask
// plays no part. Gives the version of the file written. Throws StorageError ("cannot write
// <path>: <reason>"), leaving the old file as it was and no temporary file behind.
FileIdentity writeFileAtomically(const QString& path, const QByteArray& bytes,
                                 std::optional<int> mode = std::nullopt);

// Makes the folder with any missing parents, each new one kPrivateFolderMode; folders that
// exist already are left as they are. False when it could not be made.
bool makeFolder(const QString& path);

// Where a write to `path` has to land so that a symbolic link stays a link: the link's
// target, followed to the end (also when the last target does not exist yet); any other
// path as it is.
QString resolvedWritePath(const QString& path);

// The permission bits of the file at `path` (links followed), or none when there is none.
std::optional<int> permissionsOf(const QString& path);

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
// The limit set, or a negative value; writers of their own (the version store) fail alike.
qint64 atomicWriteLimitForTesting();

} // namespace quillbox
