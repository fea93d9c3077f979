#pragma once

#include "core/records/json.h"
#include "core/records/project_model.h"
#include "core/records/theme_mode.h"
#include "core/storage/root_document.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a workspace file's loads and saves take and give (see LocalStorageService), apart
// from the service so that storage's own jobs can name them.
namespace quillbox {

// Whether a workspace file is absent, reads as a root document, or exists but does not.
enum class WorkspaceFileState { Missing, Document, Unreadable };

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

} // namespace quillbox
