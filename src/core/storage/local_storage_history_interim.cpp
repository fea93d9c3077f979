// Stand-in for the history calls until the version store lists its versions itself: the
// versions are those the file's own lineage names and the store still holds, dated by their
// files. Everything else in the program reaches them through the four calls only.

#include "core/records/record_error.h"
#include "core/storage/file_queue.h"
#include "core/storage/file_thread.h"
#include "core/storage/lineage.h"
#include "core/storage/local_storage_service.h"
#include "core/storage/version_store.h"

#include <QDir>
#include <QFileInfo>

namespace quillbox {

namespace {

// Copies the pointer under the lock, so the caller can use the store after unlocking even if the
// queue is given another one meanwhile.
std::shared_ptr<VersionStore> storeOf(const std::shared_ptr<FileQueue>& queue) {
    std::lock_guard lock(queue->stateMutex);
    return queue->versions;
}

} // namespace

// Lists the file's own revision first, then its ancestors in the order the file names them,
// leaving out those without a file in the store. At most 65 ids are looked up: one revision and 64
// ancestors.
std::vector<KeptVersion> LocalStorageService::historySync() const {
    const std::shared_ptr<VersionStore> store = storeOf(m_queue);
    const std::optional<Json> root = readRoot();
    if (!store || !root) {
        return {};
    }
    const lineage::Lineage named = lineage::of(*root);
    std::vector<std::string> revisions;
    if (named.known()) {
        revisions.push_back(named.revision);
    }
    revisions.insert(revisions.end(), named.ancestors.begin(), named.ancestors.end());
    std::vector<KeptVersion> kept;
    for (const std::string& revision : revisions) {
        // of() lets through only UUIDs and prefixed digests, so an id holds no path separator and
        // names a file directly in the store's folder.
        const QFileInfo file(
            QDir(store->folder())
                .filePath(QString::fromStdString(revision) + QStringLiteral(".version")));
        if (file.exists()) {
            // The device stays empty, meaning unknown, and the empty origin initializer yields
            // Saved, the first enumerator.
            kept.push_back({revision, file.lastModified().toMSecsSinceEpoch(), {}, {}});
        }
    }
    return kept;
}

std::optional<LoadedWorkspace>
LocalStorageService::keptVersionSync(const std::string& revision) const {
    const std::shared_ptr<VersionStore> store = storeOf(m_queue);
    if (!store) {
        return std::nullopt;
    }
    std::optional<documentmerge::Document> document = store->get(revision);
    if (!document) {
        return std::nullopt;
    }
    LoadedWorkspace workspace;
    workspace.projects = std::move(document->projects);
    workspace.notesRaw = notesRawFromRoot(&document->rest);
    // A workspace name of the wrong type throws; the version is then returned without a name, as
    // its projects and notes can still be shown.
    try {
        workspace.workspaceName = workspaceNameFromRoot(&document->rest);
    } catch (const RecordError&) {
    }
    return workspace;
}

void LocalStorageService::history(QObject* context,
                                  std::function<void(std::vector<KeptVersion>)> done) const {
    // The job holds its own copy of the service, so it does not depend on the caller's object
    // still existing when it runs.
    FileThread(m_queue).run(
        context, [service = *this] { return service.historySync(); }, std::move(done));
}

void LocalStorageService::keptVersion(
    std::string revision, QObject* context,
    std::function<void(std::optional<LoadedWorkspace>)> done) const {
    FileThread(m_queue).run(
        context, [service = *this, revision] { return service.keptVersionSync(revision); },
        std::move(done));
}

} // namespace quillbox
