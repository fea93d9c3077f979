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

RemoveTaskCommand::RemoveTaskCommand(WorkspaceController& controller, UndoContext before,
                                     UndoContext after, int row, Task task)
    : WorkspaceCommand(controller, std::move(before), std::move(after)), m_row(row),
      m_task(std::move(task)) {}

void RemoveTaskCommand::apply() {
    document().eraseTasks(m_row, 1);
}

void RemoveTaskCommand::revert() {
    document().insertTasks(m_row, {m_task});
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

MoveTaskCommand::MoveTaskCommand(WorkspaceController& controller, UndoContext context,
                                 std::string taskId, int direction)
    : WorkspaceCommand(controller, context, context), m_taskId(std::move(taskId)),
      m_direction(direction) {}

// Moving a block over its neighbour block and back over the same neighbour are inverses: the
// block jumped over is exactly the task's sibling block on the other side afterwards.
void MoveTaskCommand::apply() {
    document().moveBlock(m_taskId, m_direction);
}

void MoveTaskCommand::revert() {
    document().moveBlock(m_taskId, -m_direction);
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
