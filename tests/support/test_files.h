#pragma once

// Plain file access for tests, and the document a workspace file holds once every pending
// write to it has finished.

#include "core/storage/local_storage_service.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace quillbox::testing {

// The file's bytes, or none when it cannot be read.
inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the whole file, making its folder first.
inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// The stored root document after the file's queue has drained; null when unreadable.
inline Json storedRoot(const QString& path) {
    LocalStorageService service(path);
    service.drain();
    auto root = service.readRoot();
    return root ? *root : Json();
}

} // namespace quillbox::testing
