#pragma once

#include "core/records/task_model.h"
#include "workspace/workspace_command.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillbox {

// Steps that change the selected outline.

// New tasks at a row of the selected outline.
class InsertTasksCommand : public WorkspaceCommand {
public:
    InsertTasksCommand(WorkspaceDocument& document, UndoContext before, UndoContext after, int row,
                       std::vector<Task> tasks);

protected:
    void apply() override;
    void revert() override;
    std::optional<Rows> reshapedRows() const override;

private:
    int m_row;
    std::vector<Task> m_tasks;
};

// Tasks taken out of the selected outline: runs of rows, each given by the row of its first
// task, in outline order.
class RemoveTasksCommand : public WorkspaceCommand {
public:
    struct Run {
        int row = 0;
        std::vector<Task> tasks;
    };
    RemoveTasksCommand(WorkspaceDocument& document, UndoContext before, UndoContext after,
                       std::vector<Run> runs);

protected:
    void apply() override;
    void revert() override;
    std::optional<Rows> reshapedRows() const override;

private:
    std::vector<Run> m_runs;
};

// Title, completion or level of one task. Title edits made while typing merge into one step.
class ChangeTaskCommand : public WorkspaceCommand {
public:
    ChangeTaskCommand(WorkspaceDocument& document, UndoContext before, UndoContext after, Task old,
                      Task changed, bool typing);

    int id() const override { return m_typing ? kTaskTypingId : -1; }
    bool mergeWith(const QUndoCommand* other) override;

protected:
    void apply() override;
    void revert() override;
    std::optional<Rows> reshapedRows() const override;

private:
    Task m_old;
    Task m_new;
    bool m_typing;
    int m_group;
    qint64 m_lastEdit;
};

// Title, completion or level of several tasks at once (a selection of rows).
class ChangeTasksCommand : public WorkspaceCommand {
public:
    ChangeTasksCommand(WorkspaceDocument& document, UndoContext before, UndoContext after,
                       std::vector<Task> old, std::vector<Task> changed);

protected:
    void apply() override;
    void revert() override;
    std::optional<Rows> reshapedRows() const override;

private:
    std::vector<Task> m_old;
    std::vector<Task> m_new;
};

// Rows moved elsewhere in the outline, their levels shifted by the same amount.
class MoveRowsCommand : public WorkspaceCommand {
public:
    MoveRowsCommand(WorkspaceDocument& document, UndoContext before, UndoContext after,
                    WorkspaceDocument::RowMove move, std::int64_t levelDelta);

protected:
    void apply() override;
    void revert() override;
    std::optional<Rows> reshapedRows() const override;

private:
    WorkspaceDocument::RowMove m_move;
    std::int64_t m_levelDelta;
};

// The first pasted line into the row's title, the others as tasks below it.
class PasteLinesCommand : public WorkspaceCommand {
public:
    PasteLinesCommand(WorkspaceDocument& document, UndoContext before, UndoContext after,
                      Task oldRow, Task newRow, int row, std::vector<Task> tasks);

protected:
    void apply() override;
    void revert() override;
    std::optional<Rows> reshapedRows() const override;

private:
    Task m_oldRow;
    Task m_newRow;
    int m_row;
    std::vector<Task> m_tasks;
};

} // namespace quillbox
