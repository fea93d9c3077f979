#pragma once

#include "core/storage/file_identity.h"

#include <QByteArray>
#include <QString>

#include <string_view>

namespace quillbox {

// The largest files this program reads whole: beyond these a path is taken for a mistake
// (or a trap) rather than the user's data.
inline constexpr qint64 kMaxWorkspaceBytes = qint64(1) << 30;
inline constexpr qint64 kMaxConfigBytes = qint64(1) << 20;

struct RegularFileRead {
    // Foreign: its first bytes show it is not of the kind asked for (see readRegularFile).
    enum class Status { Read, Missing, NotRegular, TooLarge, Foreign, Failed };
    Status status = Status::Missing;
    QByteArray bytes;      // the whole file, when read
    FileIdentity identity; // the version read
    QString reason;        // why it was not read, for the user (Portuguese)
};

// Reads a whole file, refusing anything but a regular file of at most `maxBytes`: a FIFO, a
// device, a socket or a folder is never opened for reading (the check is made on the path,
// links followed, and again on the open descriptor, so nothing can be swapped in between),
// and a file that grows past the limit while being read is given up. With `fitsKind`, the
// first block read is shown to it before anything else is: a file it refuses is given up
// at once, however large, with `foreignReason`.
using HeadCheck = bool (*)(std::string_view head);
RegularFileRead readRegularFile(const QString& path, qint64 maxBytes,
                                HeadCheck fitsKind = nullptr,
                                const QString& foreignReason = {});

// Whether something other than a regular file exists at the path (links followed).
bool isNonRegularFile(const QString& path);

// "<prefix><suffix>", or "<prefix>-<n><suffix>" with the first n from 1 that makes a name
// nothing takes: no file, folder or link, not even a dangling link, is ever written over.
QString freeName(const QString& prefix, const QString& suffix = {});
// The same with the local date and time added to the prefix, "<prefix><yyyyMMdd-HHmmss>…".
QString freeStampedName(const QString& prefix, const QString& suffix = {});

} // namespace quillbox
