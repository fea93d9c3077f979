#pragma once

#include "core/records/note_model.h"
#include "core/records/project_model.h"
#include "core/records/task_model.h"
#include "workspace/workspace_controller.h"

#include <QUndoCommand>

#include <string>
#include <vector>

namespace quillbox {

// The steps of the workspace controller's history. Each one holds just what it needs to make
// its change again and to take it back, and the two places the user was: before the change
// and after it. The change itself always goes through the document's mutators, which keep
// its models and views informed and have it saved.
//
// Pushing a step makes the change the first time; the command that pushed it then does what
// the command always did around it (moving the focus to a new task, for instance). From then
// on undo restores the place before, redo the place after.
class WorkspaceCommand : public QUndoCommand {
public:
    void undo() final;
    void redo() final;

protected:
    WorkspaceCommand(WorkspaceController& controller, UndoContext before, UndoContext after);

    virtual void apply() = 0;
    virtual void revert() = 0;
    // True once the step is undone or redone from the history rather than made.
    bool replaying() const { return m_replay; }

    WorkspaceDocument& document() { return m_controller.document(); }
    // Opens the notes panel if it is closed, so that a changed note is seen.
    void revealNotes();
    // For merging typing: the controller's current group, its clock and the group's window.
    int typingGroup() const;
    qint64 now() const;
    int typingGroupWindow() const { return m_controller.typingGroupWindow(); }

    UndoContext m_before;
    UndoContext m_after;

private:
    WorkspaceController& m_controller;
    bool m_replay = false;
};

// Ids that let QUndoStack merge consecutive steps of one kind.
enum CommandId { kTaskTypingId = 1, kNoteTypingId = 2 };

// ---- outline ------------------------------------------------------------------------------

// New tasks at a row of the selected outline.
class InsertTasksCommand : public WorkspaceCommand {
public:
    InsertTasksCommand(WorkspaceController& controller, UndoContext before, UndoContext after,
                       int row, std::vector<Task> tasks);

protected:
    void apply() override;
    void revert() override;

private:
    int m_row;
    std::vector<Task> m_tasks;
};

class RemoveTaskCommand : public WorkspaceCommand {
public:
    RemoveTaskCommand(WorkspaceController& controller, UndoContext before, UndoContext after,
                      int row, Task task);

protected:
    void apply() override;
    void revert() override;

private:
    int m_row;
    Task m_task;
};

// Title, completion or level of one task. Title edits made while typing merge into one step.
class ChangeTaskCommand : public WorkspaceCommand {
public:
    ChangeTaskCommand(WorkspaceController& controller, UndoContext before, UndoContext after,
                      Task old, Task changed, bool typing);

    int id() const override { return m_typing ? kTaskTypingId : -1; }
    bool mergeWith(const QUndoCommand* other) override;

protected:
    void apply() override;
    void revert() override;

private:
    Task m_old;
    Task m_new;
    bool m_typing;
    int m_group;
    qint64 m_lastEdit;
};

class MoveTaskCommand : public WorkspaceCommand {
public:
    MoveTaskCommand(WorkspaceController& controller, UndoContext context, std::string taskId,
                    int direction);

protected:
    void apply() override;
    void revert() override;

private:
    std::string m_taskId;
    int m_direction;
};

// The first pasted line into the row's title, the others as tasks below it.
class PasteLinesCommand : public WorkspaceCommand {
public:
    PasteLinesCommand(WorkspaceController& controller, UndoContext before, UndoContext after,
                      Task oldRow, Task newRow, int row, std::vector<Task> tasks);

protected:
    void apply() override;
    void revert() override;

private:
    Task m_oldRow;
    Task m_newRow;
    int m_row;
    std::vector<Task> m_tasks;
};

// ---- projects and workspace -----------------------------------------------------------------

class AddProjectCommand : public WorkspaceCommand {
public:
    AddProjectCommand(WorkspaceController& controller, UndoContext before, Project project);

protected:
    void apply() override;
    void revert() override;

private:
    Project m_project;
    // Selecting the new project records an empty note entry; undo takes it away again.
    bool m_hadNotesEntry = true;
};

class RenameProjectCommand : public WorkspaceCommand {
public:
    RenameProjectCommand(WorkspaceController& controller, UndoContext context,
                         std::string projectId, std::string oldName, std::string newName);

protected:
    void apply() override;
    void revert() override;

private:
    std::string m_projectId;
    std::string m_oldName;
    std::string m_newName;
};

// Its notes stay in the workspace under the project's id, so bringing the project back
// brings them back too.
class DeleteProjectCommand : public WorkspaceCommand {
public:
    DeleteProjectCommand(WorkspaceController& controller, UndoContext before, UndoContext after,
                         int index, Project project);

protected:
    void apply() override;
    void revert() override;

private:
    int m_index;
    Project m_project;
};

class RenameWorkspaceCommand : public WorkspaceCommand {
public:
    RenameWorkspaceCommand(WorkspaceController& controller, UndoContext context, QString oldName,
                           QString newName);

protected:
    void apply() override;
    void revert() override;

private:
    QString m_oldName;
    QString m_newName;
};

// ---- notes ----------------------------------------------------------------------------------

class AddNoteCommand : public WorkspaceCommand {
public:
    AddNoteCommand(WorkspaceController& controller, UndoContext context, std::string projectId,
                   Note note);

protected:
    void apply() override;
    void revert() override;

private:
    std::string m_projectId;
    Note m_note;
};

// Text or colour of one note. Text edits made while typing merge into one step.
class ChangeNoteCommand : public WorkspaceCommand {
public:
    ChangeNoteCommand(WorkspaceController& controller, UndoContext before, UndoContext after,
                      std::string projectId, Note old, Note changed, bool typing);

    int id() const override { return m_typing ? kNoteTypingId : -1; }
    bool mergeWith(const QUndoCommand* other) override;

protected:
    void apply() override;
    void revert() override;

private:
    std::string m_projectId;
    Note m_old;
    Note m_new;
    bool m_typing;
    int m_group;
    qint64 m_lastEdit;
};

class DeleteNoteCommand : public WorkspaceCommand {
public:
    DeleteNoteCommand(WorkspaceController& controller, UndoContext context, std::string projectId,
                      int pos, Note note);

protected:
    void apply() override;
    void revert() override;

private:
    std::string m_projectId;
    int m_pos;
    Note m_note;
};

} // namespace quillbox
