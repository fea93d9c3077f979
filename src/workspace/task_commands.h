#pragma once

#include "core/records/task_model.h"
#include "workspace/workspace_command.h"

#include <string>
#include <vector>

namespace quillbox {

// Steps that change the selected outline.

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

} // namespace quillbox
