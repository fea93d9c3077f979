#pragma once

// Plain file access for tests, and the document a workspace file holds once every pending
// write to it has finished.

#include "core/storage/file_thread.h"
#include "core/storage/local_storage_service.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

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
    FileThread(service.filePath()).wait();
    auto root = service.readRoot();
    return root ? *root : Json();
}

// A save of one project "Casa" (id "p") holding these tasks (id, title), no notes, the
// workspace named "W".
inline SaveRequest oneProjectSave(const std::vector<std::pair<std::string, std::string>>& tasks) {
    SaveRequest request;
    Project project("p", "Casa");
    for (const auto& [id, title] : tasks) {
        project.tasks.emplace_back(id, title);
    }
    request.projects.push_back(project);
    request.notesByProject = std::make_shared<const Json>(Json::object());
    // Built from a count and a character: assigning the literal trips g++ 12's false
    // -Wrestrict warning at -O2.
    request.workspaceName.emplace(1, 'W');
    return request;
}

} // namespace quillbox::testing
