#include "core/storage/file_identity.h"

#include <QFile>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillbox {

FileIdentity FileIdentity::of(int fd) {
    FileIdentity identity;
#if defined(Q_OS_UNIX)
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0) {
        identity.device = static_cast<std::uint64_t>(info.st_dev);
        identity.inode = static_cast<std::uint64_t>(info.st_ino);
        identity.size = static_cast<std::int64_t>(info.st_size);
        identity.modifiedNs =
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    }
#else
    Q_UNUSED(fd);
#endif
    return identity;
}

FileIdentity FileIdentity::of(const QString& path) {
#if defined(Q_OS_UNIX)
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const FileIdentity identity = of(fd);
    if (fd >= 0) {
        ::close(fd);
    }
    return identity;
#else
    Q_UNUSED(path);
    return {};
#endif
}

} // namespace quillbox
