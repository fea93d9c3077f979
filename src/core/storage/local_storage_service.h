#pragma once

#include "core/records/json.h"
#include "core/records/project_model.h"
#include "core/records/theme_mode.h"
#include "core/storage/kept_version.h"
#include "core/storage/root_document.h"
#include "core/storage/storage_error.h"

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

// What the three loaders give, taken from one read of the file.
struct LoadedWorkspace {
    std::vector<Project> projects;
    NotesRaw notesRaw;
    std::optional<std::string> workspaceName;
    // Set when a file exists that could not be read as a workspace (the rest is then empty):
    // why, in the user's words.
    QString unreadable;
};

struct LoadResult {
    std::optional<LoadedWorkspace> workspace; // none when a record failed to read
    std::string error;                        // the record failure, when there is one
};

// The stored text of one project's outline (see outlinewriter::storedOutline), shared and
// never changed once made.
using StoredOutline = std::shared_ptr<const std::string>;

struct SaveRequest {
    std::vector<Project> projects; // flat outlines; stored as trees
    // Where storedOutlines[i] is set, it is the stored text of projects[i]'s outline, known
    // from an earlier save, and is written instead of encoding the outline again. The outline
    // stays in projects[i].tasks all the same (a copy shares its blocks): the save keeps it as
    // what later merges start from. May be shorter than projects.
    std::vector<StoredOutline> storedOutlines;
    // Object: project id -> array of note objects. Shared and never changed once made: the
    // editor hands the same one to every save until a note changes.
    std::shared_ptr<const Json> notesByProject;
    std::optional<ThemeMode> themeMode;
    std::optional<std::string> workspaceName;
    // Keep the current file aside before writing, also when it reads as a document (used
    // after a load whose records failed, so those records are not overwritten).
    bool setAsideExisting = false;
    // Writes nothing unless another writer changed the file (then merges as any save does):
    // how the editor takes in a change made elsewhere.
    bool onlyWhenChangedElsewhere = false;
    // The last merge (SaveResult::merged) the editor has taken into its document.
    std::uint64_t mergesTakenIn = 0;
};

// A save that found the file changed by another writer merged the two (see documentmerge).
struct MergedWorkspace {
    LoadedWorkspace merged; // what the file holds now
    LoadedWorkspace ours;   // what the save was asked to write
    // For each project of `merged`, the index of the project of `ours` with the same id and
    // the same tasks, or -1: the editor keeps its own records of those instead of comparing
    // (and freeing) a hundred thousand tasks on its thread.
    std::vector<int> outlineAsOurs;
    bool notesAsOurs = false; // `merged` holds the notes of `ours`
    std::uint64_t generation = 0;
    // File name of the copy of the other writer's document kept beside the file when a field
    // had been changed on both sides; empty when there was none.
    QString conflictCopy;
};

// What taking in the conflict copies a sync engine left beside the workspace did.
struct ConflictTakeIn {
    QStringList recovered;  // copies whose changes the workspace file now holds, by name
    QStringList unreadable; // copies that could not be read, by name (each told once a run)
};

struct SaveResult {
    bool ok = false;
    bool written = false; // false when nothing had to be written (a skipped theme save)
    QString error;
    // After a written save: the stored text of each project's outline, indexed like the
    // request's projects, for the next save to reuse.
    std::vector<StoredOutline> storedOutlines;
    // Set when the save merged with another writer's version of the file.
    // The editor takes `merged` out of it.
    std::shared_ptr<MergedWorkspace> merged;
    // The file was gone (deleted or moved away) and was written anew.
    bool recreated = false;
    // Where the file that could not be read was kept before this save replaced it.
    QString setAsideAs;
};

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

    enum class FileState { Missing, Document, Unreadable };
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
