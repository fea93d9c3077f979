#pragma once

#include "core/records/note_model.h"
#include "core/records/project_model.h"
#include "workspace/workspace_command.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace quillbox {

// Steps that bring records back from a kept version of the workspace. Each takes back exactly
// what it put in, so undo leaves the workspace as the user had it.

// Rows of one project's outline replaced by others (either side may be empty): a task with
// its subtasks brought back beside the current ones, or in their place.
class RestoreRowsCommand : public WorkspaceCommand {
public:
    RestoreRowsCommand(WorkspaceDocument& document, UndoContext before, UndoContext after,
                       std::string projectId, int row, std::vector<Task> removed,
                       std::vector<Task> inserted);

protected:
    void apply() override;
    void revert() override;
    std::optional<Rows> reshapedRows() const override;

private:
    std::string m_projectId;
    int m_row;
    std::vector<Task> m_removed;
    std::vector<Task> m_inserted;
};

// A project brought back at `index`: put in where there was none, or in place of the one
// with its id (its name, outline and notes).
class RestoreProjectCommand : public WorkspaceCommand {
public:
    RestoreProjectCommand(WorkspaceDocument& document, UndoContext before, UndoContext after,
                          int index, std::optional<Project> replaced, Project restored,
                          std::vector<Note> notesBefore, std::vector<Note> notesAfter);

protected:
    void apply() override;
    void revert() override;

private:
    // The project's notes become `to` (they were `from`).
    void swapNotes(const std::vector<Note>& from, const std::vector<Note>& to);

    int m_index;
    std::optional<Project> m_replaced;
    Project m_restored;
    std::vector<Note> m_notesBefore;
    std::vector<Note> m_notesAfter;
    bool m_hadNotesEntry = true;
};

// A note brought back: put in at `pos` of its project's notes, or in place of the one with
// its id.
class RestoreNoteCommand : public WorkspaceCommand {
public:
    RestoreNoteCommand(WorkspaceDocument& document, UndoContext context, std::string projectId,
                       int pos, std::optional<Note> replaced, Note restored);

protected:
    void apply() override;
    void revert() override;

private:
    std::string m_projectId;
    int m_pos;
    std::optional<Note> m_replaced;
    Note m_restored;
};

// The whole content of a workspace: its projects in order, their notes and its name.
struct WorkspaceContent {
    std::vector<Project> projects; // copies share their outlines' blocks
    NotesByProject notes;
    QString name;
};

// The workspace's whole content replaced by a kept version's; undo puts back what was there.
class RestoreWorkspaceCommand : public WorkspaceCommand {
public:
    RestoreWorkspaceCommand(WorkspaceDocument& document, UndoContext before, UndoContext after,
                            WorkspaceContent restored);

    // What the document holds now.
    static WorkspaceContent contentOf(const WorkspaceDocument& document);

protected:
    void apply() override;
    void revert() override;

private:
    // Ends with `selected` shown when it is among the projects, else the first.
    void put(const WorkspaceContent& content, const std::string& selected);

    WorkspaceContent m_replaced;
    WorkspaceContent m_restored;
};

} // namespace quillbox
