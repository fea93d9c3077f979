#pragma once

#include "core/records/json.h"
#include "core/storage/file_identity.h"
#include "core/storage/kept_version.h"
#include "core/storage/lineage.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quillbox {

namespace documentmerge {
struct Document;
}
namespace fastreader {
class Parsed;
}
class VersionStore;

// The root document as this run last read or wrote it, without the value of "projects"
// (null in its place), and the version of the file it came from.
struct KnownDocument {
    Json rootWithoutProjects;
    FileIdentity identity;
};

// A document this run's edits start from, and the version of the file that held it (none
// once the file no longer does). Held as records where the load or save had them (sharing
// their outlines' blocks with the editor's, so it costs little memory), else as plain text.
struct MergeBase {
    std::shared_ptr<const documentmerge::Document> document;
    std::shared_ptr<const std::string> text;
    std::optional<FileIdentity> identity;
    // The version this is, or (for what a save sent, until the editor takes the merge in)
    // the version it was edited from.
    lineage::Lineage lineage;
};

// One worker thread per database file: every load and save of that file runs on it, one
// at a time, in request order. Every service bound to the same path (after making it
// absolute and clean) shares the same queue, so saves never interleave. Jobs are posted and
// waited for through FileThread alone; the queue holds the file's state for storage's jobs.
class FileQueue {
public:
    // The queue of this path, created on first use and kept for the rest of the run.
    static std::shared_ptr<FileQueue> forPath(const QString& path);

    ~FileQueue();
    FileQueue(const FileQueue&) = delete;
    FileQueue& operator=(const FileQueue&) = delete;

    // Per-run state of this file, touched only from inside jobs.
    bool backupTaken = false;
    // The file existed at some point in this run: its folder is no longer made anew.
    std::atomic<bool> fileSeen = false;
    // Lets a save skip reading and parsing the whole file again when it is still the version
    // this run read or wrote last. Guarded by stateMutex: the start-up reads the theme on
    // the UI thread.
    std::optional<KnownDocument> knownDocument;
    // The file as the theme read at start-up decrypted and parsed it, for the load that
    // follows to read its projects instead of reading, decrypting and parsing it again.
    struct ReadText {
        FileIdentity identity;
        std::string text;
        std::shared_ptr<const fastreader::Parsed> parsed;
    };
    std::optional<ReadText> decryptedText;
    // A load made ahead of its asking (see LocalStorageService::loadAhead), with the version
    // of the file it read, for the next load to take while the file is still that version.
    // Held behind a pointer so this header need not know the loaded records.
    std::shared_ptr<void> loadedAhead;
    FileIdentity loadedAheadFrom;
    // What the editor's document started from, for a save that finds the file changed by
    // another writer to merge against. After such a merge the base is what that save asked to
    // write, until the editor reports it has taken the merge in (mergeGeneration): from then
    // on the merged document is.
    std::optional<MergeBase> base;
    std::optional<MergeBase> mergedBase;
    std::uint64_t mergeGeneration = 0;
    // Conflict copies beside the file already told to be unreadable.
    std::vector<QString> unreadableCopiesTold;
    // Where the versions this file was read and written as are kept (none: not kept), and
    // those not kept yet: each is kept by the next job that saves, before it merges, so the
    // job that met it does not wait for it (see keepPendingVersions).
    std::shared_ptr<VersionStore> versions;
    struct PendingVersion {
        std::shared_ptr<const documentmerge::Document> document;
        std::shared_ptr<const std::string> text; // when there is no document
        std::string revision;
        std::vector<std::shared_ptr<const std::string>> outlines;
        KeptVersion::Origin origin = KeptVersion::Origin::Saved;
        qint64 metAtMs = 0;  // when it was read or written, by the store's clock
        std::string related; // what the editor had open then: a version of the same workspace
    };
    std::vector<PendingVersion> pendingVersions;
    std::mutex stateMutex;

private:
    friend class FileThread;

    FileQueue();
    // Runs the job on the worker after every job posted before it. Exceptions escaping the
    // job are swallowed; jobs report their own results.
    void post(std::function<void()> job);
    // Blocks until every job posted so far has run.
    void drain();
    // The same for every queue (before the program exits).
    static void drainAll();
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    // Jobs are numbered as they are posted, so drain() waits for exactly those posted
    // before it and is not held up by later ones.
    std::uint64_t m_posted = 0;
    std::uint64_t m_finished = 0;
    bool m_stop = false;
    std::thread m_worker;
};

} // namespace quillbox
