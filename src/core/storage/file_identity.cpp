/*
 * Turns a file's stat record into its identity; both lookups share one conversion, so an unchanged
 * file gives equal identities by descriptor and by path, while a failed call or another platform
 * gives the default.
 */
#include "core/storage/file_identity.h"

#include <QFile>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillbox {

namespace {

#if defined(Q_OS_UNIX)
FileIdentity fromStat(const struct stat& info) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::int64_t>(info.st_size);
    // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005. Casting first keeps
    // the product in 64 bits.
    identity.modifiedNs =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return identity;
}
#endif

} // namespace

FileIdentity FileIdentity::of(int fd) {
#if defined(Q_OS_UNIX)
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0) {
        return fromStat(info);
    }
#else
    Q_UNUSED(fd);
#endif
    return {};
}

FileIdentity FileIdentity::of(const QString& path) {
#if defined(Q_OS_UNIX)
    // stat, not open: opening a FIFO put in the file's place would wait for a writer.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        return fromStat(info);
    }
#else
    Q_UNUSED(path);
#endif
    return {};
}

} // namespace quillbox
