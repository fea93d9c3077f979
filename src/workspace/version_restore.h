#pragma once

#include "core/storage/local_storage_service.h"
#include "workspace/workspace_document.h"

#include <QString>

#include <optional>
#include <string>

namespace quillbox {

// What bringing a record back from a kept version did, or why it did nothing.
struct RestoreOutcome {
    enum class Status {
        Done,      // one new step of the history
        Unchanged, // the workspace holds the record as the version has it
        Clash,     // the record is in the workspace, changed since: ask, then try again
        Missing,   // the version has no such record
    };
    Status status = Status::Missing;
    // For the user: where the record landed, or why nothing was done.
    QString message;
    // Where to show it: its project, and the task brought back (the first one).
    std::string projectId;
    std::string taskId;
};

// The user's answer when the record is still in the workspace and differs from the version's.
enum class ClashAnswer {
    Replace,  // the version's takes its place (undo gives it back)
    KeepBoth, // the version's goes in beside it as a copy, with ids of its own
};

// Brings records back from a kept version into the open workspace, each as one step of the
// document's history. Nothing the user did since is overwritten without an answer: a record
// still present and different gives Clash until asked again with a ClashAnswer. A task or
// note whose id the workspace uses elsewhere comes back with a new one.
class VersionRestore {
public:
    // `versionLabel` names the version to the user ("18/12/2026 14:32"), for copies' names.
    VersionRestore(WorkspaceDocument& document, const LoadedWorkspace& version,
                   QString versionLabel);

    // The task with its subtasks: at its old place under its old parent when they are still
    // there, else at the end of its project (or of the selected one when that is gone).
    RestoreOutcome task(const std::string& taskId, std::optional<ClashAnswer> answer = {});
    // The project with its outline and notes; a deleted one goes back at its old place.
    RestoreOutcome project(const std::string& projectId, std::optional<ClashAnswer> answer = {});
    RestoreOutcome note(const std::string& noteId, std::optional<ClashAnswer> answer = {});
    // The workspace's whole content (projects, notes, name) becomes the version's. The
    // content replaced stays in the history (undo) and among the kept versions.
    RestoreOutcome workspace();

private:
    WorkspaceDocument& m_document;
    const LoadedWorkspace& m_version;
    QString m_label;
};

} // namespace quillbox
