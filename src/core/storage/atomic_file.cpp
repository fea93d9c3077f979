#include "core/storage/atomic_file.h"

#include "core/storage/storage_error.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <thread>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace quillbox {

namespace {

// Negative when off.
std::atomic<qint64> writeLimitForTesting{-1};

StorageError writeFailure(const QString& path, const QString& reason) {
    return StorageError(QStringLiteral("cannot write %1: %2").arg(path, reason).toStdString());
}

void syncFolder(const QString& folder) {
#if defined(Q_OS_UNIX)
    // The rename is only durable once the folder entry itself has reached the disk.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

} // namespace

FileIdentity writeFileAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile out(path);
    // Writing in place would break the promise that a failure leaves the old file whole.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        throw writeFailure(path, out.errorString());
    }
    const qint64 limit = writeLimitForTesting.load();
    if (limit >= 0 && bytes.size() > limit) {
        // A disk that fills up partway: part of the temporary file is written, then it fails.
        out.write(bytes.constData(), limit);
        out.cancelWriting();
        throw writeFailure(path, QStringLiteral("No space left on device (limit set for testing)"));
    }
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        const QString reason = out.errorString();
        out.cancelWriting();
        throw writeFailure(path, reason);
    }
    // The temporary file becomes the file itself: same inode, size and modification time.
    const FileIdentity identity = FileIdentity::of(static_cast<int>(out.handle()));
    if (!out.commit()) {
        throw writeFailure(path, out.errorString());
    }
    syncFolder(QFileInfo(path).absolutePath());
    return identity;
}

FolderWriteLock::FolderWriteLock([[maybe_unused]] const QString& filePath) {
#if defined(Q_OS_UNIX)
    const QString folder = QFileInfo(filePath).absolutePath();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // Polled rather than blocking: a process that hangs while holding it must not stop
    // this one's saves for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    m_fd = fd;
#endif
}

FolderWriteLock::~FolderWriteLock() {
#if defined(Q_OS_UNIX)
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
#endif
}

void setAtomicWriteLimitForTesting(qint64 bytes) {
    writeLimitForTesting.store(bytes);
}

} // namespace quillbox
