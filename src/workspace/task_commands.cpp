#include "workspace/task_commands.h"

#include <utility>

namespace quillbox {

namespace {

bool sameFields(const Task& a, const Task& b) {
    return a.title == b.title && a.completed == b.completed && a.indentLevel == b.indentLevel;
}

} // namespace

InsertTasksCommand::InsertTasksCommand(WorkspaceController& controller, UndoContext before,
                                       UndoContext after, int row, std::vector<Task> tasks)
    : WorkspaceCommand(controller, std::move(before), std::move(after)), m_row(row),
      m_tasks(std::move(tasks)) {}

void InsertTasksCommand::apply() {
    document().insertTasks(m_row, m_tasks);
}

void InsertTasksCommand::revert() {
    document().eraseTasks(m_row, static_cast<int>(m_tasks.size()));
}

RemoveTasksCommand::RemoveTasksCommand(WorkspaceController& controller, UndoContext before,
                                       UndoContext after, std::vector<Run> runs)
    : WorkspaceCommand(controller, std::move(before), std::move(after)), m_runs(std::move(runs)) {}

void RemoveTasksCommand::apply() {
    // From the bottom up, so the rows of the runs above stay where they were.
    for (auto run = m_runs.rbegin(); run != m_runs.rend(); ++run) {
        document().eraseTasks(run->row, static_cast<int>(run->tasks.size()));
    }
}

void RemoveTasksCommand::revert() {
    for (const Run& run : m_runs) {
        document().insertTasks(run.row, run.tasks);
    }
}

ChangeTaskCommand::ChangeTaskCommand(WorkspaceController& controller, UndoContext before,
                                     UndoContext after, Task old, Task changed, bool typing)
    : WorkspaceCommand(controller, std::move(before), std::move(after)), m_old(std::move(old)),
      m_new(std::move(changed)), m_typing(typing), m_group(typingGroup()), m_lastEdit(now()) {}

bool ChangeTaskCommand::mergeWith(const QUndoCommand* other) {
    const auto* next = static_cast<const ChangeTaskCommand*>(other);
    if (next->m_new.id != m_new.id || next->m_group != m_group ||
        next->m_lastEdit - m_lastEdit > typingGroupWindow()) {
        return false;
    }
    m_new = next->m_new;
    m_after = next->m_after;
    m_lastEdit = next->m_lastEdit;
    // Typed and deleted again: nothing left to undo.
    setObsolete(sameFields(m_old, m_new));
    return true;
}

void ChangeTaskCommand::apply() {
    document().setTaskFields(m_new);
}

void ChangeTaskCommand::revert() {
    document().setTaskFields(m_old);
}

ChangeTasksCommand::ChangeTasksCommand(WorkspaceController& controller, UndoContext before,
                                       UndoContext after, std::vector<Task> old,
                                       std::vector<Task> changed)
    : WorkspaceCommand(controller, std::move(before), std::move(after)), m_old(std::move(old)),
      m_new(std::move(changed)) {}

void ChangeTasksCommand::apply() {
    document().setTasksFields(m_new);
}

void ChangeTasksCommand::revert() {
    document().setTasksFields(m_old);
}

MoveRowsCommand::MoveRowsCommand(WorkspaceController& controller, UndoContext before,
                                 UndoContext after, WorkspaceDocument::RowMove move,
                                 std::int64_t levelDelta)
    : WorkspaceCommand(controller, std::move(before), std::move(after)), m_move(move),
      m_levelDelta(levelDelta) {}

void MoveRowsCommand::apply() {
    document().moveRows(m_move, m_levelDelta);
}

void MoveRowsCommand::revert() {
    const WorkspaceDocument::RowMove back = WorkspaceDocument::inverse(m_move);
    // A move onto the rows' own place changes only their levels.
    const bool inPlace = m_move.to >= m_move.first && m_move.to <= m_move.last + 1;
    document().moveRows(inPlace ? m_move : back, -m_levelDelta);
}

PasteLinesCommand::PasteLinesCommand(WorkspaceController& controller, UndoContext before,
                                     UndoContext after, Task oldRow, Task newRow, int row,
                                     std::vector<Task> tasks)
    : WorkspaceCommand(controller, std::move(before), std::move(after)),
      m_oldRow(std::move(oldRow)), m_newRow(std::move(newRow)), m_row(row),
      m_tasks(std::move(tasks)) {}

void PasteLinesCommand::apply() {
    document().setTaskFields(m_newRow);
    document().insertTasks(m_row + 1, m_tasks);
}

void PasteLinesCommand::revert() {
    document().eraseTasks(m_row + 1, static_cast<int>(m_tasks.size()));
    document().setTaskFields(m_oldRow);
}

} // namespace quillbox
