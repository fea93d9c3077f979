#pragma once

#include "core/storage/local_storage_service.h"

#include <QString>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillbox {

// What changed from one version of a workspace to a later one, record by record (records are
// told apart by id, so a renamed task is the same task). The marks are on the records of the
// newer version; what it no longer has is listed.
struct VersionDiff {
    // A task's changes, as bits: a task may be both edited and ticked.
    enum TaskChange : std::uint8_t {
        TaskAdded = 1,
        TaskEdited = 2,   // its title
        TaskTicked = 4,   // completed
        TaskUnticked = 8, // reopened
        TaskMoved = 16,   // another parent, project or place among its siblings
    };
    enum class RecordChange : std::uint8_t { Added, Edited };

    struct Removed {
        std::string id;
        std::string name; // a task's title, a project's name, a note's text
        std::string projectId;
    };
    struct Renamed {
        std::string id;
        std::string oldName;
        std::string newName;
    };

    std::unordered_map<std::string, std::uint8_t> taskMarks;    // by task id: TaskChange bits
    std::unordered_map<std::string, RecordChange> projectMarks; // Edited: renamed
    std::unordered_map<std::string, RecordChange> noteMarks;

    // Counted outside the projects added or removed, which take their tasks and notes along.
    int tasksAdded = 0;
    int tasksEdited = 0;
    int tasksTicked = 0;
    int tasksUnticked = 0;
    int tasksMoved = 0;
    int notesAdded = 0;
    int notesEdited = 0;
    std::vector<Removed> removedTasks;
    std::vector<Removed> removedNotes;

    std::vector<Removed> addedProjects; // id and name
    std::vector<Removed> removedProjects;
    std::vector<Renamed> renamedProjects;
    std::optional<std::string> newWorkspaceName; // set when the name changed

    bool empty() const;
};

// Compares two versions of a workspace by the ids of their records. Linear in their sizes.
VersionDiff diffVersions(const LoadedWorkspace& older, const LoadedWorkspace& newer);

// One line in the user's words: "3 tarefas adicionadas, 1 concluída, projeto “X” removido".
QString summaryOf(const VersionDiff& diff);

// The words for a version with none before it to compare with.
QString firstVersionSummary();

} // namespace quillbox
