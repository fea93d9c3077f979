#pragma once

#include "core/records/json.h"
#include "core/records/theme_mode.h"
#include "core/storage/kept_version.h"
#include "core/storage/storage_error.h"
#include "core/storage/workspace_io.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillbox {

class FileQueue;
class VersionStore;

// The only reader and writer of a workspace database file: a JSON root document inside the
// storage envelope. Reading forgives at the file level (missing, damaged or undecryptable
// files read as no document) and is strict at the record level (RecordError).
//
// An operation exists twice where both are used: a synchronous core that runs on the caller's
// thread, and an asynchronous form that runs the core on the file's own thread (see FileThread) and
// delivers the result on the thread of `context`, unless `context` is gone by then (the work itself
// still runs, so a save is never dropped). To wait for what was asked of the file so far:
// FileThread(filePath()).wait().
class LocalStorageService {
public:
    explicit LocalStorageService(QString filePath);

    const QString& filePath() const { return m_filePath; }

    // ---- synchronous core --------------------------------------------------------------

    using FileState = WorkspaceFileState;
    // Whether the file is absent, reads as a root document, or exists but does not.
    FileState fileState() const;
    // The root document, or none for a missing or unreadable file.
    std::optional<Json> readRoot() const;

    ThemeMode loadThemeModeSync() const;       // dark by default
    LoadedWorkspace loadWorkspaceSync() const; // one read; throws RecordError

    // Read-modify-write of the root document. An existing file that is unreadable (or any
    // file, with setAsideExisting) is first renamed to "<name>.unreadable-<yyyyMMdd-HHmmss>".
    // The first save of each run keeps the previous file as "<name>.bak". The write is atomic
    // (temp file in the same folder, flushed, renamed, folder flushed); a missing folder is
    // created for a file not seen earlier in the run. Throws StorageError on failure, leaving the
    // old file as it was.
    // Gives the stored text of each project's outline, indexed like request.projects. When
    // the file is still the version this run last read or wrote, its other members are taken
    // from then rather than read again. When the file is no longer the version the edits
    // started from and holds a document, the save merges (see documentmerge) and tells so; a
    // copy of the other writer's document is then kept beside the file when fields conflicted.
    SaveResult saveSync(const SaveRequest& request) const;

    // Makes a new, empty database at `path` (creating its folder when missing), written on
    // the file's queue after anything pending there. Blocks until it is written: the caller
    // switches to the file next. False when it could not be written.
    static bool createEmptyDatabase(const QString& path);

    // The text (before the envelope) of a file holding `root`'s members with the request's
    // set in it, as a save writes it. (Reading a root document's members: rootdocument.)
    static std::string composeDocument(const SaveRequest& request, Json root);

    // ---- asynchronous, on the file's queue ---------------------------------------------

    void loadWorkspace(QObject* context, std::function<void(LoadResult)> done) const;
    // Starts loading the file on its thread now, for the next loadWorkspace() to take while
    // the file is still the version read: start-up reads a large workspace while the window
    // and the main screen are being built.
    void loadAhead() const;
    void loadThemeMode(QObject* context, std::function<void(ThemeMode)> done) const;
    void saveProjects(SaveRequest request, QObject* context,
                      std::function<void(SaveResult)> done) const;
    // Stores a theme mode: reloads the projects and saves them with the mode that
    // `currentMode` gives when the save runs. Writes nothing (`written` false) when a file
    // exists that cannot be read as a document or whose projects fail to read.
    void saveThemeMode(std::function<ThemeMode()> currentMode, QObject* context,
                       std::function<void(SaveResult)> done) const;
    // Lets go of `data` on the file's worker, after the jobs posted before: freeing a whole
    // workspace's records takes milliseconds the UI thread should not spend.
    void releaseLater(std::shared_ptr<void> data) const;
    // Merges each conflict copy a sync engine left beside the file (see conflictcopies) into
    // the file, against the newest version both come from, and moves it to the folder kept
    // for them. The file's version wins a field both changed. A copy that shares no version
    // with the file is left where it is; one that cannot be read is told once.
    void takeInConflictCopies(QObject* context, std::function<void(ConflictTakeIn)> done) const;

    // ---- history: the versions of this workspace kept in the version store ------------
    // Newest first; empty when none is kept or the store cannot be read.
    std::vector<KeptVersion> historySync() const;
    // One kept version of this workspace as a load gives it; none when it is no longer kept
    // or cannot be read.
    std::optional<LoadedWorkspace> keptVersionSync(const std::string& revision) const;
    void history(QObject* context, std::function<void(std::vector<KeptVersion>)> done) const;
    void keptVersion(std::string revision, QObject* context,
                     std::function<void(std::optional<LoadedWorkspace>)> done) const;

    // Keeps the versions of this file (see VersionStore) in `versions` instead of the user's
    // store; none keeps none.
    void useVersionStore(std::shared_ptr<VersionStore> versions) const;
    // Where the versions of this file are kept (its size and use, for the history to show);
    // none when they are not.
    std::shared_ptr<VersionStore> versionStore() const;

private:
    // The cores of takeInConflictCopies and saveThemeMode, on the file's thread.
    ConflictTakeIn takeInConflictCopiesSync() const;
    bool saveThemeModeSync(const std::function<ThemeMode()>& currentMode) const;

    QString m_filePath;
    std::shared_ptr<FileQueue> m_queue;
};

} // namespace quillbox
