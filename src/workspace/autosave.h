#pragma once

#include "core/storage/local_storage_service.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillbox {

class WorkspaceDocument;

// Writes a document to its file 400 ms after its last change, and when asked. The UI thread
// only takes a snapshot; only outlines changed since the last save are copied for it, the
// others go as the text that save stored. Nothing is written while the document is loading.
class Autosave : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 400;

    // Follows the document's modified() signal. Both arguments must outlive this object.
    Autosave(WorkspaceDocument& document, const LocalStorageService& storage,
             QObject* parent = nullptr);
    // A pending save is written at once (queued on the file's worker, which runs it even
    // though nobody waits for its result any more).
    ~Autosave() override;

    // Restarts the one-shot timer.
    void schedule();
    // Saves now, cancelling a pending save; ignored while loading. `done` (optional) runs
    // with the outcome once the file has been written.
    void saveNow(std::function<void(bool ok)> done = {});
    // Takes in a change another writer made to the file, merging with this document; writes
    // only when the merge adds something of this document's. Ignored while anything is
    // pending or being saved here (that save merges instead) and while loading.
    void takeInChangesFromElsewhere();
    // Writes a pending save now (closing, discarding).
    void flush();
    // The next save first keeps the file as it is aside: the records in it could not be read.
    void keepStoredFileAside() { m_keepStoredFileAside = true; }

    bool isPending() const { return m_timer.isActive(); }
    bool inProgress() const { return m_savesInFlight > 0; }
    // Set after a save failed, cleared by the next successful one.
    bool lastSaveFailed() const { return m_lastSaveFailed; }
    const QString& lastSaveError() const { return m_lastSaveError; }
    void setDelay(int ms) { m_timer.setInterval(ms); }

signals:
    void statusChanged();
    void saved(bool ok);
    // A save found the file changed by another writer and merged; the document now shows the
    // merge. `conflictCopy` names the copy of the other version kept beside the file, if any.
    void mergedFromElsewhere(const QString& conflictCopy);
    // The file had been deleted or moved away; the save wrote it again where it was.
    void fileRecreated();

private:
    // Each project's outline as the last save stored it, with the revision it had then: a
    // save reuses it while the revision is unchanged instead of copying the tasks on this
    // thread and encoding them again.
    struct SavedOutline {
        std::uint64_t revision = 0;
        std::size_t taskCount = 0;
        StoredOutline text;
    };

    void start(std::function<void(bool ok)> done, bool onlyWhenChangedElsewhere = false);
    SaveRequest snapshot() const;
    void rememberStoredOutlines(const std::vector<std::string>& ids,
                                const std::vector<SavedOutline>& taken,
                                const std::vector<StoredOutline>& texts);
    void setFailed(bool failed, const QString& error);
    // Shows a merge in the document; edits made since the save's snapshot are merged on top.
    void takeIn(MergedWorkspace& merged, bool editedSince);

    WorkspaceDocument& m_document;
    const LocalStorageService& m_storage;
    QTimer m_timer;
    bool m_keepStoredFileAside = false;
    int m_savesInFlight = 0;
    bool m_lastSaveFailed = false;
    QString m_lastSaveError;
    std::unordered_map<std::string, SavedOutline> m_savedOutlines;
    std::uint64_t m_changes = 0; // modified() signals so far
    std::uint64_t m_mergesTakenIn = 0;
};

} // namespace quillbox
