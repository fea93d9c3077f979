#pragma once

#include "core/storage/document_merge.h"
#include "core/storage/local_storage_service.h"
#include "workspace/field_in_use.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillbox {

class WorkspaceDocument;

// Writes a document to its file 400 ms after its last change, and at the latest 2 s after the
// first change not yet saved (so steady typing is saved too), and when asked. The UI thread
// only takes a snapshot; only outlines changed since the last save are copied for it, the
// others go as the text that save stored. Nothing is written while the document is loading.
// When a save fails, the document is written to a recovery file instead (see recovery), so
// nothing typed is lost while the failure lasts.
class Autosave : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 400;
    static constexpr int kMaxWaitMs = 2000;

    // Follows the document's modified() signal. Both arguments must outlive this object.
    Autosave(WorkspaceDocument& document, const LocalStorageService& storage,
             QObject* parent = nullptr);
    // A pending save is written at once (queued on the file's worker, which runs it even
    // though nobody waits for its result any more).
    ~Autosave() override;

    // Restarts the one-shot timer, cut short so the save starts no later than the maximum
    // wait after the first change not yet saved.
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
    // Saves what is pending, or tries a failed save again, and waits until it (and any
    // recovery file it led to) is written; the outcome has been delivered on return. True
    // when the file holds everything (also when there was nothing to save).
    bool saveAndWait();
    // The next save first keeps the file as it is aside: the records in it could not be read.
    void keepStoredFileAside() { m_keepStoredFileAside = true; }

    bool isPending() const { return m_timer.isActive(); }
    bool inProgress() const { return m_savesInFlight > 0; }
    // Set after a save failed, cleared by the next successful one.
    bool lastSaveFailed() const { return m_lastSaveFailed; }
    const QString& lastSaveError() const { return m_lastSaveError; }
    void setDelay(int ms) { m_delayMs = ms; }
    void setMaxWait(int ms) { m_maxWaitMs = ms; }
    // Milliseconds until the pending save starts; -1 when none is pending.
    int msUntilSave() const { return m_timer.isActive() ? m_timer.remainingTime() : -1; }
    // Test seam: where the time of a change comes from (milliseconds, monotonic).
    void setClockForTesting(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // Tells which task or note has the keyboard: a change taken in from elsewhere leaves its
    // text as it is here (see keepFieldInUse).
    void setFieldInUse(std::function<std::optional<FieldInUse>()> which) {
        m_fieldInUse = std::move(which);
    }

    // Where unsaved work goes when a save fails; none is written while this is empty.
    void setRecoveryFolder(const QString& folder) { m_recoveryFolder = folder; }
    // The recovery file this run wrote and that still holds work the workspace file lacks;
    // empty when there is none.
    const QString& recoveryFile() const { return m_recoveryFile; }
    // Merges the work a recovery file holds into the document (a change to be saved).
    void takeInRecovered(const documentmerge::Document& recovered);
    // Moves this run's recovery file to the discarded ones (the user chose to leave that work).
    void discardRecoveryFile();

signals:
    void statusChanged();
    void saved(bool ok);
    // A save found the file changed by another writer and merged; the document now shows the
    // merge. `conflictCopy` names the copy of the other version kept beside the file, if any;
    // `outlineRebuilt` says whether the outline on screen was built again.
    void mergedFromElsewhere(const QString& conflictCopy, bool outlineRebuilt);
    // The file had been deleted or moved away; the save wrote it again where it was.
    void fileRecreated();
    // The file that could not be read was kept aside under this name before the save.
    void unreadableKeptAside(const QString& fileName);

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
    // After a failed save: the document as it is now goes to this run's recovery file.
    void writeRecoveryFile();
    // The workspace file now holds everything: this run's recovery file is no longer needed.
    void dropRecoveryFile();
    // What the document held when a save's snapshot was taken.
    struct Sent {
        std::vector<SavedOutline> outlines; // each project's revision, in the document's order
        std::uint64_t notesRevision = 0;
    };
    // Shows a merge in the document. `asSent`: the document still holds exactly what the save
    // sent. With edits made since the save's snapshot the merge is shown only when those edits
    // touched outlines the other writer left alone (see heldAfterEdits); otherwise it is not
    // taken in and the next save merges again.
    // Returns whether the outline on screen was rebuilt.
    bool takeIn(MergedWorkspace& merged, bool editedSince, bool asSent, const Sent& sent);
    // After typing during a merging save: for each merged project, the index of the held
    // project to keep (see WorkspaceDocument::replaceContent), when the merge can be shown with
    // the outlines typed in since as they are here; none when it cannot.
    std::optional<std::vector<int>> heldAfterEdits(const MergedWorkspace& merged,
                                                   const Sent& sent) const;
    // Takes `target` into the document in place of what it holds, keeping a field in use.
    // Puts the records the document let go in `letGo` and returns whether the outline on
    // screen was rebuilt. `heldOutlines` and `notesAsHeld` say what the document already holds
    // (see WorkspaceDocument::replaceContent); empty: unknown.
    bool replaceWith(LoadedWorkspace target, bool modified, std::vector<Project>& letGo,
                     const std::vector<int>& heldOutlines = {}, bool notesAsHeld = false);

    WorkspaceDocument& m_document;
    const LocalStorageService& m_storage;
    QTimer m_timer;
    int m_delayMs = kDelayMs;
    int m_maxWaitMs = kMaxWaitMs;
    QElapsedTimer m_elapsed;
    std::function<qint64()> m_clock;
    // When the first change not yet handed to a save was made (m_clock's time).
    std::optional<qint64> m_firstUnsavedChange;
    QString m_recoveryFolder;
    QString m_recoveryPath; // chosen at this run's first failed save
    QString m_recoveryFile; // written and still needed
    bool m_keepStoredFileAside = false;
    int m_savesInFlight = 0;
    bool m_lastSaveFailed = false;
    QString m_lastSaveError;
    std::unordered_map<std::string, SavedOutline> m_savedOutlines;
    std::uint64_t m_changes = 0; // modified() signals so far
    std::uint64_t m_mergesTakenIn = 0;
    std::function<std::optional<FieldInUse>()> m_fieldInUse;
};

} // namespace quillbox
