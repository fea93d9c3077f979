#pragma once

#include "core/storage/file_thread.h"
#include "core/storage/kept_version.h"
#include "core/storage/local_storage_service.h"
#include "core/storage/version_store.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillbox {

// How much room the kept versions take on disk, and how much they may take, in bytes.
struct KeptVersionsUse {
    qint64 used = 0;
    qint64 limit = 0;
};

// Where the history of a workspace comes from: its kept versions, newest first, and each
// version's content. Answers come on the thread of `context`, later or at once.
class KeptVersions {
public:
    virtual ~KeptVersions() = default;
    virtual void list(QObject* context, std::function<void(std::vector<KeptVersion>)> done) = 0;
    // None when the version is no longer kept or cannot be read.
    virtual void load(const std::string& revision, QObject* context,
                      std::function<void(std::optional<LoadedWorkspace>)> done) = 0;
    // The room they take; a source that keeps nothing on disk never answers.
    virtual void use(QObject* context, std::function<void(KeptVersionsUse)> done) {
        (void)context;
        (void)done;
    }
};

// The versions storage keeps of a workspace file, read on the file's own thread.
class StoredVersions : public KeptVersions {
public:
    explicit StoredVersions(const QString& databasePath) : m_storage(databasePath) {}

    void list(QObject* context, std::function<void(std::vector<KeptVersion>)> done) override {
        m_storage.history(context, std::move(done));
    }
    void load(const std::string& revision, QObject* context,
              std::function<void(std::optional<LoadedWorkspace>)> done) override {
        m_storage.keptVersion(revision, context, std::move(done));
    }
    void use(QObject* context, std::function<void(KeptVersionsUse)> done) override {
        const std::shared_ptr<VersionStore> store = m_storage.versionStore();
        if (!store) {
            return;
        }
        // Summing the store's files takes a moment: on the file's thread.
        FileThread(m_storage.filePath())
            .run(
                context, [store] { return KeptVersionsUse{store->diskUse(), store->limits().bytes}; },
                std::move(done));
    }

private:
    LocalStorageService m_storage;
};

} // namespace quillbox
