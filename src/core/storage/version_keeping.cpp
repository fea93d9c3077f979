#include "core/storage/version_keeping.h"

#include "core/storage/document_merge.h"
#include "core/storage/envelope.h"
#include "core/storage/file_queue.h"
#include "core/storage/file_thread.h"
#include "core/storage/version_store.h"

#include <QCoreApplication>

#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace quillbox::versionkeeping {

namespace {

void keepVersion(FileQueue& queue, FileQueue::PendingVersion version,
                 const lineage::Lineage& named) {
    if (!named.known()) {
        return;
    }
    std::lock_guard lock(queue.stateMutex);
    if (queue.versions) {
        version.revision = named.revision;
        version.metAtMs = queue.versions->now();
        if (queue.base) {
            version.related = queue.base->lineage.revision;
        }
        queue.pendingVersions.push_back(std::move(version));
    }
}

} // namespace

void keepVersion(FileQueue& queue, std::shared_ptr<const documentmerge::Document> document,
                 const lineage::Lineage& named, KeptVersion::Origin origin,
                 std::vector<StoredOutline> outlines) {
    if (document) {
        keepVersion(queue, {std::move(document), nullptr, {}, std::move(outlines), origin, 0, {}},
                    named);
    }
}

void keepVersion(FileQueue& queue, std::shared_ptr<const std::string> text,
                 const lineage::Lineage& named, KeptVersion::Origin origin) {
    if (text) {
        keepVersion(queue, {nullptr, std::move(text), {}, {}, origin, 0, {}}, named);
    }
}

void keepPendingVersions(FileQueue& queue) {
    std::shared_ptr<VersionStore> versions;
    std::vector<FileQueue::PendingVersion> pending;
    {
        std::lock_guard lock(queue.stateMutex);
        versions = queue.versions;
        pending.swap(queue.pendingVersions);
    }
    if (!versions) {
        return;
    }
    for (const FileQueue::PendingVersion& version : pending) {
        const VersionStore::Keep keep{version.origin, {}, version.metAtMs, version.related};
        try {
            if (version.document) {
                versions->put(*version.document, version.outlines, version.revision, keep);
            } else {
                versions->put(documentmerge::fromText(*version.text), {}, version.revision, keep);
            }
        } catch (const std::exception&) {
            // Not kept: a merge that would have needed it keeps both sides whole instead.
        }
    }
}

void keepVersionsLater(const std::shared_ptr<FileQueue>& queue) {
    // A program that ends right after a save still keeps its version, and the job keeping it
    // does not run on into the teardown of the statics it uses (Qt's, libcrypto's): the
    // queues are drained as the application object goes, before main() returns; without one,
    // at exit, before libcrypto's own handler (deriving the key starts libcrypto first).
    static const bool drainedAtExit = [] {
        if (QCoreApplication::instance() != nullptr) {
            qAddPostRoutine([] { FileThread::waitForAll(); });
        } else {
            envelope::encKey();
            std::atexit([] { FileThread::waitForAll(); });
        }
        return true;
    }();
    (void)drainedAtExit;
    FileThread(queue).post([queue] { keepPendingVersions(*queue); });
}

documentmerge::Document keptOrEmpty(FileQueue& queue, const std::string& revision) {
    std::shared_ptr<VersionStore> versions;
    {
        std::lock_guard lock(queue.stateMutex);
        versions = queue.versions;
    }
    std::optional<documentmerge::Document> kept;
    if (!revision.empty() && versions) {
        kept = versions->get(revision);
    }
    if (!kept) {
        kept.emplace();
        kept->rest["projects"] = Json();
    }
    return std::move(*kept);
}

} // namespace quillbox::versionkeeping
