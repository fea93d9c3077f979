/*
 * Reads whole files behind checks of type and size, and picks file names that nothing uses yet. On
 * Unix a read goes through stat, open, fstat and then the loop in readOpen(), with the size limit
 * applied again at each look because the file can change in between; elsewhere Qt's file classes
 * do a shorter round. A refusal comes back as a status in the result, not as an exception. The
 * naming functions only look and reserve nothing, so a name is free just at the moment of the
 * check.
 */
#include "core/storage/regular_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillbox {

namespace {

// Bytes and identity keep their defaults, so a refused read never hands out part of a file.
RegularFileRead refused(RegularFileRead::Status status, const QString& reason) {
    RegularFileRead result;
    result.status = status;
    result.reason = reason;
    return result;
}

QString notRegular() {
    return QStringLiteral("não é um arquivo comum (é uma pasta, um dispositivo ou um pipe)");
}

// The shift turns bytes into whole MiB: kMaxWorkspaceBytes, 1 << 30, is shown as 1024.
QString tooLarge(qint64 maxBytes) {
    return QStringLiteral("passa do tamanho máximo de %1 MiB").arg(maxBytes >> 20);
}

#if defined(Q_OS_UNIX)
// The rest of readRegularFile() on the descriptor it opened and checked (`size` bytes then),
// which the caller closes.
RegularFileRead readOpen(int fd, qint64 size, qint64 maxBytes, HeadCheck fitsKind,
                         const QString& foreignReason) {
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        // A read may return fewer bytes than asked for, so a short block is no sign of the end;
        // only 0 is.
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            // A signal arrived before any byte was read: nothing is lost, and the same read is
            // tried again.
            if (errno == EINTR) {
                continue;
            }
            return refused(RegularFileRead::Status::Failed,
                           QString::fromLocal8Bit(std::strerror(errno)));
        }
        // Checked before appending, so the buffer never holds more than the limit. A file of
        // exactly maxBytes passes, one byte more is refused.
        if (bytes.size() + n > maxBytes) {
            return refused(RegularFileRead::Status::TooLarge, tooLarge(maxBytes));
        }
        // Empty only at the first block, as each later pass has appended at least one byte. A file
        // without content ends the loop earlier, so fitsKind is not asked about it and it counts
        // as read.
        if (bytes.isEmpty()) {
            if (fitsKind && !fitsKind(std::string_view(chunk, std::size_t(n)))) {
                return refused(RegularFileRead::Status::Foreign, foreignReason);
            }
            // Sized from the descriptor once the first block is taken; a file that grows
            // meanwhile is read on until the limit.
            bytes.reserve(static_cast<qsizetype>(size) + 1);
        }
        bytes.append(chunk, static_cast<qsizetype>(n));
    }
    RegularFileRead result;
    result.status = RegularFileRead::Status::Read;
    result.bytes = std::move(bytes);
    return result;
}
#endif

} // namespace

RegularFileRead readRegularFile(const QString& path, qint64 maxBytes, HeadCheck fitsKind,
                                const QString& foreignReason) {
#if defined(Q_OS_UNIX)
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        // ENOTDIR means that a part of the path used as a folder is something else, so no file can
        // exist there either.
        if (errno == ENOENT || errno == ENOTDIR) {
            return refused(RegularFileRead::Status::Missing, {});
        }
        return refused(RegularFileRead::Status::Failed,
                       QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!S_ISREG(info.st_mode)) {
        return refused(RegularFileRead::Status::NotRegular, notRegular());
    }
    if (info.st_size > maxBytes) {
        return refused(RegularFileRead::Status::TooLarge, tooLarge(maxBytes));
    }
    // O_NONBLOCK: should a FIFO have been put in the file's place since the check, the open
    // returns at once instead of waiting for a writer; the descriptor is checked again below.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // The file may have been removed since stat() found it, so ENOENT still means missing
        // here.
        return refused(errno == ENOENT ? RegularFileRead::Status::Missing
                                       : RegularFileRead::Status::Failed,
                       QString::fromLocal8Bit(std::strerror(errno)));
    }
    // fstat() refills `info`, so the size tested and reserved from here on is that of the open
    // file, not of whatever the path named before.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return refused(RegularFileRead::Status::NotRegular, notRegular());
    }
    if (info.st_size > maxBytes) {
        ::close(fd);
        return refused(RegularFileRead::Status::TooLarge, tooLarge(maxBytes));
    }
    // Taken from the descriptor before the first read: it describes the file as it was when
    // reading began, not one put at the path since.
    const FileIdentity identity = FileIdentity::of(fd);
    RegularFileRead result = readOpen(fd, info.st_size, maxBytes, fitsKind, foreignReason);
    ::close(fd);
    if (result.status == RegularFileRead::Status::Read) {
        result.identity = identity;
    }
    return result;
#else
    const QFileInfo info(path);
    if (!info.exists()) {
        return refused(RegularFileRead::Status::Missing, {});
    }
    if (!info.isFile()) {
        return refused(RegularFileRead::Status::NotRegular, notRegular());
    }
    if (info.size() > maxBytes) {
        return refused(RegularFileRead::Status::TooLarge, tooLarge(maxBytes));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return refused(RegularFileRead::Status::Failed, file.errorString());
    }
    RegularFileRead result;
    result.identity = FileIdentity::of(file.handle());
    // One byte beyond the limit is asked for, so a file that grew after the size check shows
    // itself without being read to its end.
    result.bytes = file.read(maxBytes + 1);
    if (result.bytes.size() > maxBytes) {
        return refused(RegularFileRead::Status::TooLarge, tooLarge(maxBytes));
    }
    // Unlike on Unix, the check gets the whole content, after it has been read.
    if (fitsKind &&
        !fitsKind(std::string_view(result.bytes.constData(), std::size_t(result.bytes.size())))) {
        return refused(RegularFileRead::Status::Foreign, foreignReason);
    }
    result.status = RegularFileRead::Status::Read;
    return result;
#endif
}

// False also when nothing is there or stat() fails, so false does not mean that a regular file
// exists.
bool isNonRegularFile(const QString& path) {
#if defined(Q_OS_UNIX)
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode);
#else
    const QFileInfo info(path);
    return info.exists() && !info.isFile();
#endif
}

QString freeName(const QString& prefix, const QString& suffix) {
    QString target = prefix + suffix;
    // exists() follows links and is false for a dangling one, hence the separate isSymLink(). With
    // "a.db" and "a-1.db" taken, the result is "a-2.db".
    for (int n = 1; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
        target = prefix + QLatin1Char('-') + QString::number(n) + suffix;
    }
    return target;
}

// The stamp counts whole seconds; a second file within the same second gets its own name from the
// counter in freeName().
QString freeStampedName(const QString& prefix, const QString& suffix) {
    return freeName(
        prefix + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")), suffix);
}

} // namespace quillbox
