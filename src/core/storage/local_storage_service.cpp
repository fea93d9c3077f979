// The service's loads and saves as jobs of the file's thread, and the choice each save
// makes: write over the version the edits started from, merge with another writer's
// version, or write anew a file that is gone. The steps they take live beside it, one unit
// each, all run inside the file's jobs: reading (workspace_read), writing with its backup and
// set-aside (workspace_write), the merge's save (save_merge), the kept versions
// (version_keeping) and the conflict copies' take-in (conflict_take_in).

#include "core/storage/local_storage_service.h"

#include "core/records/record_error.h"
#include "core/storage/atomic_file.h"
#include "core/storage/conflict_take_in.h"
#include "core/storage/document_merge.h"
#include "core/storage/fast_reader.h"
#include "core/storage/file_queue.h"
#include "core/storage/file_thread.h"
#include "core/storage/json_writer.h"
#include "core/storage/lineage.h"
#include "core/storage/root_document.h"
#include "core/storage/save_merge.h"
#include "core/storage/task_tree.h"
#include "core/storage/version_keeping.h"
#include "core/storage/version_store.h"
#include "core/storage/workspace_read.h"
#include "core/storage/workspace_write.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace quillbox {

namespace {

using rootdocument::plainTextOf;
using versionkeeping::keepPendingVersions;
using versionkeeping::keepVersion;
using versionkeeping::keepVersionsLater;
using workspaceread::FileRead;
using workspaceread::lineageOf;
using workspaceread::readFast;
using workspaceread::readFile;
using workspaceread::readKnown;
using workspacewrite::composeText;
using workspacewrite::saved;
using workspacewrite::setBase;
using workspacewrite::writeDocument;
using workspacewrite::Written;
using Origin = KeptVersion::Origin;

// Runs `work` on the queue and hands what it gives, or what `failure` makes of the reason it
// threw (null when not an exception), to `done` on the thread of `context`. Should `context`
// be gone by then, the work still runs (a save is never dropped) and nothing is delivered.
template <typename Result, typename Failure, typename Work>
void runQueued(const std::shared_ptr<FileQueue>& queue, QObject* context,
               std::function<void(Result)> done, Failure failure, Work work) {
    auto guarded = [failure, work = std::move(work)]() mutable -> Result {
        try {
            return work();
        } catch (const std::exception& error) {
            return failure(error.what());
        } catch (...) {
            return failure(nullptr);
        }
    };
    const FileThread thread(queue);
    if (!done) {
        thread.post([guarded = std::move(guarded)]() mutable { guarded(); });
        return;
    }
    thread.run(context, std::move(guarded), std::move(done));
}

LoadResult loadFailure(const char* reason) {
    return LoadResult{std::nullopt, reason ? reason : "unknown error while reading the workspace"};
}

// A theme that cannot be read is the default one, not a failure.
ThemeMode themeFailure(const char* /*reason*/) {
    return ThemeMode::Dark;
}

SaveResult saveFailure(const char* reason) {
    SaveResult result;
    result.error =
        reason ? QString::fromUtf8(reason) : QStringLiteral("unknown error while saving");
    return result;
}

// A save that wrote `written`: the edits go on from it.
SaveResult savedAs(FileQueue& queue, Written written) {
    setBase(queue, written);
    SaveResult result = saved(true, std::move(written.outlines));
    result.setAsideAs = written.setAsideAs;
    return result;
}

} // namespace

LocalStorageService::LocalStorageService(QString filePath)
    : m_filePath(std::move(filePath)), m_queue(FileQueue::forPath(m_filePath)) {
    std::lock_guard lock(m_queue->stateMutex);
    if (!m_queue->versions) {
        m_queue->versions = VersionStore::standard();
    }
}

LocalStorageService::FileState LocalStorageService::fileState() const {
    return readFile(m_filePath, *m_queue).state;
}

std::optional<Json> LocalStorageService::readRoot() const {
    return std::move(readFile(m_filePath, *m_queue).root);
}

std::string LocalStorageService::composeDocument(const SaveRequest& request, Json root) {
    std::vector<StoredOutline> outlines;
    return composeText(root, request, outlines);
}

ThemeMode LocalStorageService::loadThemeModeSync() const {
    {
        // Right after a load or a save, the root members other than the projects are known.
        std::lock_guard lock(m_queue->stateMutex);
        if (m_queue->knownDocument &&
            m_queue->knownDocument->identity == FileIdentity::of(m_filePath)) {
            return rootdocument::themeModeOf(&m_queue->knownDocument->rootWithoutProjects);
        }
    }
    if (const auto document = readFast(m_filePath, *m_queue, false)) {
        return document->themeMode ? parseThemeMode(*document->themeMode).value_or(ThemeMode::Dark)
                                   : ThemeMode::Dark;
    }
    const auto root = readRoot();
    return rootdocument::themeModeOf(root ? &*root : nullptr);
}

LoadedWorkspace LocalStorageService::loadWorkspaceSync() const {
    {
        std::shared_ptr<void> ahead;
        {
            std::lock_guard lock(m_queue->stateMutex);
            ahead = std::exchange(m_queue->loadedAhead, nullptr);
        }
        if (ahead && m_queue->loadedAheadFrom == FileIdentity::of(m_filePath)) {
            return std::move(*std::static_pointer_cast<LoadedWorkspace>(ahead));
        }
    }
    std::shared_ptr<void> leftovers;
    if (auto document = readFast(m_filePath, *m_queue, true, &leftovers)) {
        // Freed after this job, while the editor takes the load in.
        releaseLater(std::move(leftovers));
        LoadedWorkspace workspace;
        workspace.projects = std::move(document->projects);
        renewRepeatedTaskIds(workspace.projects);
        workspace.notesRaw = std::move(document->notesRaw);
        workspace.workspaceName = std::move(document->workspaceName);
        return workspace;
    }
    const FileIdentity before = FileIdentity::of(m_filePath);
    FileRead read = readFile(m_filePath, *m_queue);
    const Json* document = read.root ? &*read.root : nullptr;
    LoadedWorkspace workspace;
    workspace.projects = rootdocument::projectsOf(document);
    workspace.notesRaw = rootdocument::notesRawOf(document);
    workspace.workspaceName = rootdocument::workspaceNameOf(document);
    if (read.state == FileState::Unreadable) {
        workspace.unreadable =
            read.reason.isEmpty() ? QStringLiteral("não pôde ser lido") : read.reason;
    } else {
        // What later saves merge against should another writer change the file; a missing
        // file starts from an empty document.
        auto text = std::make_shared<const std::string>(
            document ? jsonwriter::dumpCompact(*document) : std::string(R"({"projects":[]})"));
        const lineage::Lineage named = document ? lineageOf(read) : lineage::Lineage();
        setBase(*m_queue, MergeBase{nullptr, text, before, named});
        keepVersion(*m_queue, text, named, Origin::OtherDevice);
    }
    return workspace;
}

SaveResult LocalStorageService::saveSync(const SaveRequest& request) const {
    FileQueue& queue = *m_queue;
    keepPendingVersions(queue);
    // A link stays a link: the file it points to is read, kept aside, backed up and replaced.
    const QString path = resolvedWritePath(m_filePath);
    // Another process saving this file waits until this one has replaced it, and then merges.
    const FolderWriteLock folderLock(path);
    std::optional<MergeBase> base;
    {
        std::lock_guard lock(queue.stateMutex);
        if (queue.mergedBase && request.mergesTakenIn == queue.mergeGeneration) {
            queue.base = std::move(queue.mergedBase);
            queue.mergedBase.reset();
        }
        base = queue.base;
    }
    const FileIdentity now = FileIdentity::of(path);
    if (!base || (base->identity && *base->identity == now)) {
        if (request.onlyWhenChangedElsewhere) {
            return saved(false);
        }
        // The file is still what the edits started from (or was never read as a document).
        std::optional<FileRead> known = readKnown(path, queue);
        Written written =
            writeDocument(path, queue, known ? std::move(*known) : readFile(path, queue), request,
                          false, base ? &base->lineage : nullptr);
        return savedAs(queue, std::move(written));
    }
    FileRead theirs = readFile(path, queue, false);
    if (!theirs.bytes.isEmpty()) {
        std::optional<fastreader::Document> fast;
        try {
            fast = fastreader::read(plainTextOf(theirs.bytes));
        } catch (const std::exception&) {
        }
        if (fast) {
            theirs.state = FileState::Document;
            theirs.root = copyJson(fast->rootWithoutProjects);
            return savemerge::mergeAndWrite(path, queue, *base, std::move(theirs),
                                            workspaceread::fromFastRead(std::move(*fast)), request);
        }
        // What the fast reader leaves, the general reader decides.
        theirs.root = rootdocument::parse(theirs.bytes);
        if (theirs.root) {
            theirs.state = FileState::Document;
            try {
                documentmerge::Document theirsDoc = documentmerge::fromRoot(copyJson(*theirs.root));
                return savemerge::mergeAndWrite(path, queue, *base, std::move(theirs),
                                                std::move(theirsDoc), request);
            } catch (const RecordError&) {
                // Records this program cannot read are not merged; they are kept aside as at
                // a load.
                Written written = writeDocument(path, queue, std::move(theirs), request, true);
                return savedAs(queue, std::move(written));
            }
        }
    }
    if (request.onlyWhenChangedElsewhere) {
        return saved(false); // gone or unreadable: the next edit's save deals with it
    }
    const bool gone = theirs.state == FileState::Missing;
    if (gone) {
        // Deleted or moved away while open: written again where it was, with the members
        // this program does not know as last read.
        std::lock_guard lock(queue.stateMutex);
        if (queue.knownDocument) {
            theirs.root = copyJson(queue.knownDocument->rootWithoutProjects);
        }
    }
    Written written = writeDocument(path, queue, std::move(theirs), request, false,
                                    base ? &base->lineage : nullptr);
    SaveResult result = savedAs(queue, std::move(written));
    result.recreated = gone;
    return result;
}

bool LocalStorageService::saveThemeModeSync(const std::function<ThemeMode()>& currentMode) const {
    const QString path = resolvedWritePath(m_filePath);
    const FolderWriteLock folderLock(path);
    FileRead current = readFile(path, *m_queue);
    if (current.state == FileState::Unreadable) {
        return false;
    }
    SaveRequest request;
    try {
        request.projects = rootdocument::projectsOf(current.root ? &*current.root : nullptr);
    } catch (const RecordError&) {
        return false;
    }
    request.themeMode = currentMode();
    bool wasBase = false;
    {
        std::lock_guard lock(m_queue->stateMutex);
        wasBase = m_queue->base && m_queue->base->identity &&
                  *m_queue->base->identity == FileIdentity::of(path);
    }
    Written written = writeDocument(path, *m_queue, std::move(current), request);
    if (wasBase) {
        // Only the theme changed: the edits now start from what was written.
        setBase(*m_queue, written);
    }
    return true;
}

ConflictTakeIn LocalStorageService::takeInConflictCopiesSync() const {
    return conflicttakein::takeIn(m_filePath, *m_queue);
}

void LocalStorageService::takeInConflictCopies(QObject* context,
                                               std::function<void(ConflictTakeIn)> done) const {
    runQueued(
        m_queue, context, std::move(done), [](const char*) { return ConflictTakeIn{}; },
        [service = *this] { return service.takeInConflictCopiesSync(); });
    keepVersionsLater(m_queue);
}

void LocalStorageService::releaseLater(std::shared_ptr<void> data) const {
    FileThread(m_queue).post([data = std::move(data)]() mutable { data.reset(); });
}

void LocalStorageService::loadWorkspace(QObject* context,
                                        std::function<void(LoadResult)> done) const {
    runQueued(m_queue, context, std::move(done), loadFailure, [service = *this] {
        return LoadResult{service.loadWorkspaceSync(), {}};
    });
    keepVersionsLater(m_queue);
}

void LocalStorageService::loadAhead() const {
    FileThread(m_queue).post([service = *this] {
        const FileIdentity before = FileIdentity::of(service.m_filePath);
        auto loaded = std::make_shared<LoadedWorkspace>(service.loadWorkspaceSync());
        if (before.size >= 0 && FileIdentity::of(service.m_filePath) == before) {
            std::lock_guard lock(service.m_queue->stateMutex);
            service.m_queue->loadedAhead = std::move(loaded);
            service.m_queue->loadedAheadFrom = before;
        }
    });
}

void LocalStorageService::loadThemeMode(QObject* context,
                                        std::function<void(ThemeMode)> done) const {
    runQueued(m_queue, context, std::move(done), themeFailure,
              [service = *this] { return service.loadThemeModeSync(); });
}

void LocalStorageService::saveProjects(SaveRequest request, QObject* context,
                                       std::function<void(SaveResult)> done) const {
    runQueued(
        m_queue, context, std::move(done), saveFailure,
        [service = *this, request = std::move(request)] { return service.saveSync(request); });
    keepVersionsLater(m_queue);
}

void LocalStorageService::saveThemeMode(std::function<ThemeMode()> currentMode, QObject* context,
                                        std::function<void(SaveResult)> done) const {
    runQueued(m_queue, context, std::move(done), saveFailure,
              [service = *this, currentMode = std::move(currentMode)] {
                  return saved(service.saveThemeModeSync(currentMode));
              });
}

bool LocalStorageService::createEmptyDatabase(const QString& path) {
    return FileThread(path).runAndWait([path] {
        makeFolder(QFileInfo(path).absolutePath());
        try {
            writeFileAtomically(path, QByteArrayLiteral(R"({"projects":[]})"));
            return true;
        } catch (const StorageError&) {
            return false;
        }
    });
}

std::vector<KeptVersion> LocalStorageService::historySync() const {
    FileQueue& queue = *m_queue;
    keepPendingVersions(queue);
    std::shared_ptr<VersionStore> versions;
    lineage::Lineage current;
    {
        std::lock_guard lock(queue.stateMutex);
        versions = queue.versions;
        if (queue.mergedBase) {
            current = queue.mergedBase->lineage;
        } else if (queue.base) {
            current = queue.base->lineage;
        }
    }
    if (!versions) {
        return {};
    }
    if (!current.known()) {
        // Not opened in this run: the file tells which versions it comes from.
        const FileRead read = readFile(m_filePath);
        if (!read.root) {
            return {};
        }
        current = lineageOf(read);
    }
    return versions->history(current);
}

std::optional<LoadedWorkspace>
LocalStorageService::keptVersionSync(const std::string& revision) const {
    const std::vector<KeptVersion> kept = historySync();
    if (std::none_of(kept.begin(), kept.end(),
                     [&](const KeptVersion& version) { return version.revision == revision; })) {
        return std::nullopt; // not a version of this workspace
    }
    std::shared_ptr<VersionStore> versions;
    {
        std::lock_guard lock(m_queue->stateMutex);
        versions = m_queue->versions;
    }
    std::optional<documentmerge::Document> document = versions->get(revision);
    if (!document) {
        return std::nullopt;
    }
    return workspaceread::loadedFrom(std::move(*document));
}

void LocalStorageService::history(QObject* context,
                                  std::function<void(std::vector<KeptVersion>)> done) const {
    runQueued(
        m_queue, context, std::move(done), [](const char*) { return std::vector<KeptVersion>(); },
        [service = *this] { return service.historySync(); });
}

void LocalStorageService::keptVersion(
    std::string revision, QObject* context,
    std::function<void(std::optional<LoadedWorkspace>)> done) const {
    runQueued(
        m_queue, context, std::move(done),
        [](const char*) { return std::optional<LoadedWorkspace>(); },
        [service = *this, revision = std::move(revision)] {
            return service.keptVersionSync(revision);
        });
}

std::shared_ptr<VersionStore> LocalStorageService::versionStore() const {
    std::lock_guard lock(m_queue->stateMutex);
    return m_queue->versions;
}

void LocalStorageService::useVersionStore(std::shared_ptr<VersionStore> versions) const {
    std::lock_guard lock(m_queue->stateMutex);
    m_queue->versions = std::move(versions);
}

} // namespace quillbox
