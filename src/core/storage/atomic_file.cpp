#include "core/storage/atomic_file.h"

#include "core/storage/storage_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillbox {

namespace {

// Negative when off.
std::atomic<qint64> writeLimitForTesting{-1};

StorageError writeFailure(const QString& path, const QString& reason) {
    return StorageError(QStringLiteral("cannot write %1: %2").arg(path, reason).toStdString());
}

#if defined(Q_OS_UNIX)
QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

void syncFolder(const QString& folder) {
    // The rename is only durable once the folder entry itself has reached the disk.
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<std::size_t>(size));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// The temporary file beside the target, made by this process alone (O_EXCL) and private from
// its first moment, whatever the umask.
class TemporaryFile {
public:
    explicit TemporaryFile(const QString& target) {
        QByteArray pattern = QFile::encodeName(target) + ".XXXXXX";
        m_name.assign(pattern.constData(), pattern.constData() + pattern.size() + 1);
        m_fd = ::mkostemp(m_name.data(), O_CLOEXEC);
        m_created = m_fd >= 0;
    }
    ~TemporaryFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        if (m_created && !m_committed) {
            ::unlink(m_name.data());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return m_fd; }
    bool opened() const { return m_fd >= 0; }
    const char* name() const { return m_name.data(); }
    // Closes the descriptor; false when the close reported a failed write.
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }
    void committed() { m_committed = true; }

private:
    std::vector<char> m_name;
    int m_fd = -1;
    bool m_created = false;
    bool m_committed = false;
};
#endif

} // namespace

FileIdentity writeFileAtomically(const QString& path, const QByteArray& bytes,
                                 std::optional<int> mode) {
#if defined(Q_OS_UNIX)
    const QByteArray target = QFile::encodeName(path);
    struct stat existing {};
    const bool replaces = ::stat(target.constData(), &existing) == 0;
    if (replaces && S_ISDIR(existing.st_mode)) {
        throw writeFailure(path, QStringLiteral("Is a directory"));
    }
    const int permissions =
        mode ? (*mode & 0777)
             : (replaces && S_ISREG(existing.st_mode) ? static_cast<int>(existing.st_mode & 0777)
                                                      : kPrivateFileMode);

    TemporaryFile out(path);
    if (!out.opened()) {
        throw writeFailure(path, systemReason(errno));
    }
    if (::fchmod(out.fd(), static_cast<mode_t>(permissions)) != 0) {
        throw writeFailure(path, systemReason(errno));
    }
    if (replaces && S_ISREG(existing.st_mode) &&
        (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())) {
        // A file of another user (written by root, or through a group-writable folder) stays
        // theirs where the system allows it.
        [[maybe_unused]] const int ignored = ::fchown(out.fd(), existing.st_uid, existing.st_gid);
    }
    const qint64 limit = writeLimitForTesting.load();
    if (limit >= 0 && bytes.size() > limit) {
        // A disk that fills up partway: part of the temporary file is written, then it fails.
        writeAll(out.fd(), bytes.constData(), limit);
        throw writeFailure(path, QStringLiteral("No space left on device (limit set for testing)"));
    }
    if (!writeAll(out.fd(), bytes.constData(), bytes.size()) || ::fsync(out.fd()) != 0) {
        throw writeFailure(path, systemReason(errno));
    }
    // The temporary file becomes the file itself: same inode, size and modification time.
    const FileIdentity identity = FileIdentity::of(out.fd());
    if (!out.close()) {
        throw writeFailure(path, systemReason(errno));
    }
    if (::rename(out.name(), target.constData()) != 0) {
        throw writeFailure(path, systemReason(errno));
    }
    out.committed();
    syncFolder(QFileInfo(path).absolutePath());
    return identity;
#else
    QSaveFile out(path);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        throw writeFailure(path, out.errorString());
    }
    Q_UNUSED(mode);
    const qint64 limit = writeLimitForTesting.load();
    if (limit >= 0 && bytes.size() > limit) {
        out.write(bytes.constData(), limit);
        out.cancelWriting();
        throw writeFailure(path, QStringLiteral("No space left on device (limit set for testing)"));
    }
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        const QString reason = out.errorString();
        out.cancelWriting();
        throw writeFailure(path, reason);
    }
    const FileIdentity identity = FileIdentity::of(static_cast<int>(out.handle()));
    if (!out.commit()) {
        throw writeFailure(path, out.errorString());
    }
    return identity;
#endif
}

bool makeFolder(const QString& path) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(clean).isDir()) {
        return true;
    }
    // The missing folders, outermost first.
    QStringList missing;
    for (QString folder = clean; !QFileInfo::exists(folder);) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        if (parent == folder) {
            break;
        }
        folder = parent;
    }
    for (const QString& folder : missing) {
#if defined(Q_OS_UNIX)
        const QByteArray name = QFile::encodeName(folder);
        if (::mkdir(name.constData(), kPrivateFolderMode) != 0 && errno != EEXIST) {
            return false;
        }
        // mkdir's mode passes through the umask; the folder is made private whatever it is.
        ::chmod(name.constData(), kPrivateFolderMode);
#else
        if (!QDir().mkdir(folder) && !QFileInfo(folder).isDir()) {
            return false;
        }
#endif
    }
    return QFileInfo(clean).isDir();
}

QString resolvedWritePath(const QString& path) {
    QFileInfo info(path);
    if (!info.isSymLink()) {
        return path;
    }
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) {
        return canonical;
    }
    // A link to a file not made yet: follow the chain by hand (bounded, as the system does).
    QString current = info.absoluteFilePath();
    for (int hops = 0; hops < 40 && QFileInfo(current).isSymLink(); ++hops) {
        current = QFileInfo(current).symLinkTarget();
    }
    return current;
}

std::optional<int> permissionsOf(const QString& path) {
#if defined(Q_OS_UNIX)
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<int>(info.st_mode & 0777);
#else
    Q_UNUSED(path);
    return std::nullopt;
#endif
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

qint64 atomicWriteLimitForTesting() {
    return writeLimitForTesting.load();
}

} // namespace quillbox
