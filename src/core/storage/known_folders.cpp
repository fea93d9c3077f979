/*
 * Asks Qt for the platform's writable locations and turns an empty answer into an exception, so
 * callers get a non-empty path or a std::runtime_error.
 */
#include "core/storage/known_folders.h"

#include "core/storage/atomic_file.h"

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

namespace quillbox {

QString StandardKnownFolders::appSupportDir() const {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty()) {
        throw std::runtime_error("no application data folder is known on this system");
    }
    // Qt only names this location, so the folder is made before anyone writes into it.
    if (!makeFolder(dir)) {
        throw std::runtime_error("cannot create the application data folder " + dir.toStdString());
    }
    return dir;
}

QString StandardKnownFolders::documentsDir() const {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty()) {
        throw std::runtime_error("no documents folder is known on this system");
    }
    return dir;
}

} // namespace quillbox
