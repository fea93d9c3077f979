#pragma once

#include "core/storage/local_storage_service.h"
#include "workspace/autosave.h"
#include "workspace/file_watch.h"
#include "workspace/workspace_host.h"

#include <QObject>
#include <QString>

#include <functional>

namespace quillbox {

class WorkspaceDocument;

// The open workspace's file: its one load (with a record or a whole file that cannot be
// read, and work a failed run left for recovery), saving it (see Autosave), what others
// write to it (a sync engine's changes and conflict copies, a second window), the notices
// about all of that, the window's title, and leaving it for another file. The data itself is
// the WorkspaceDocument's, which must outlive the session.
class FileSession : public QObject {
    Q_OBJECT
public:
    FileSession(const QString& databasePath, WorkspaceDocument& document, WorkspaceHost& host,
                WorkspaceDialogs& dialogs, QObject* parent = nullptr);
    // A pending autosave is written at once into this session's own file.
    ~FileSession() override;

    // Starts the one load, and watches the file from then on.
    void start();

    const QString& databasePath() const { return m_databasePath; }
    // The workspace's file as storage sees it (its history of versions, say).
    const LocalStorageService& storage() const { return m_storage; }

    // ---- saving --------------------------------------------------------------------------
    Autosave& autosave() { return m_autosave; }
    bool hasPendingSave() const { return m_autosave.isPending(); }
    bool saveInProgress() const { return m_autosave.inProgress(); }
    // Set after a save failed, cleared by the next successful one.
    bool lastSaveFailed() const { return m_autosave.lastSaveFailed(); }
    const QString& lastSaveError() const { return m_autosave.lastSaveError(); }
    void setAutoSaveDelay(int ms) { m_autosave.setDelay(ms); }
    // Saves now, cancelling a pending autosave; ignored while loading. `done` (optional)
    // runs with the outcome once the file has been written.
    void forceSave(std::function<void(bool ok)> done = {}) { m_autosave.saveNow(std::move(done)); }
    // Writes a pending autosave now (closing, discarding).
    void flushPendingSave() { m_autosave.flush(); }
    // Saves what is pending (or tries a failed save again) and waits for it; true when the
    // file holds everything. See Autosave::saveAndWait.
    bool saveAndWait() { return m_autosave.saveAndWait(); }
    // Writes the whole workspace to another file (made or replaced), waiting for it. The
    // open workspace stays this one. False when it could not be written.
    bool saveCopyTo(const QString& path);
    // This run's recovery file while it holds work the workspace file lacks, else empty.
    const QString& recoveryFile() const { return m_autosave.recoveryFile(); }
    // The user chose to leave the unsaved work: the recovery file goes to the discarded ones.
    void discardRecoveryFile() { m_autosave.discardRecoveryFile(); }

    // ---- what the header tells ------------------------------------------------------------
    // Set when the file exists but could not be read (or one of its records could not):
    // why, in the user's words. Cleared once the file has been kept aside by a save.
    const QString& unreadableReason() const { return m_unreadableReason; }
    // The header's words for that; empty when the file was read.
    QString unreadableNotice() const;
    // What the header tells about the file and other writers until dismissed: a merge that
    // kept a conflict copy, or a file written anew after it was gone. Empty when nothing.
    const QString& fileNotice() const { return m_fileNotice; }
    void dismissFileNotice();

    // ---- another file ------------------------------------------------------------------------
    // "Novo workspace...": asks where, makes the file and switches to it.
    void newDatabase();
    // "Abrir workspace...": asks which file and switches to it.
    void openDatabase();
    // Switches to the database at `path` as "Abrir workspace..." does once a file is chosen:
    // this workspace's pending change is saved first, and a failed save keeps it open.
    void openDatabaseAt(const QString& path);

signals:
    // Saving, a notice or the file's readability changed (see Autosave::statusChanged).
    void statusChanged();
    // A save finished (see Autosave::saved).
    void saved(bool ok);
    // A change made elsewhere was merged in and the selected outline's rows were rebuilt.
    void outlineRebuilt();

private:
    void applyLoad(LoadResult result);
    void setUnreadable(const QString& reason);
    // Looks for work a failed run left in the recovery folder and offers to take it in.
    void offerRecovery();
    void showFileNotice(const QString& text);
    // Merges the conflict copies a sync engine left beside the file into it, with a notice.
    void takeInConflictCopies();
    void afterMerge(const QString& conflictCopy, bool outlineRebuilt);
    void showTitle();

    QString m_databasePath;
    WorkspaceDocument& m_document;
    WorkspaceHost& m_host;
    WorkspaceDialogs& m_dialogs;
    // Declared in this order so that the autosave, which writes a pending change on its way
    // out, goes before the storage it uses.
    LocalStorageService m_storage;
    Autosave m_autosave;
    FileWatch m_fileWatch;
    QString m_fileNotice;
    QString m_unreadableReason;
    bool m_editedSinceLoad = false;
    // The next report of the workspace's name leaves the window title as it is.
    bool m_skipNextTitle = false;
};

} // namespace quillbox
