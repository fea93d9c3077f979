#pragma once

#include "core/storage/known_folders.h"

#include <QString>
#include <optional>

namespace quillbox {

// Remembers the workspace database used last, in "quillbox_config.json" in the
// application-support folder. Stateless: each call locates the file anew. The file is tiny,
// so the operations are synchronous.
class ConfigService {
public:
    explicit ConfigService(const KnownFolders& folders);

    static constexpr const char* kFileName = "quillbox_config.json";

    // Remembered path, or none when the file is missing or unusable.
    std::optional<QString> loadDatabasePath() const;
    // Writes {"databasePath":path} (atomically, creating the folder when missing).
    // Throws std::runtime_error when the file cannot be written.
    void saveDatabasePath(const QString& path) const;
    // A remembered path that exists, else documents/quillbox.json when that exists, else
    // documents/quillbox.qbxdb; a default is remembered. Throws when folders or write fail.
    QString resolveOrCreateDefault() const;

    QString configFilePath() const;

private:
    const KnownFolders& m_folders;
};

} // namespace quillbox
