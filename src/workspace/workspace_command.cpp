/*
 * Runs one history step forwards and backwards. The first redo makes the change, then works out
 * and stores which tasks must be lifted; undo puts those tasks' old fields back before reverting,
 * and a later redo applies the change and the stored lifts again. Replays select the step's
 * project first and restore the user's place last.
 */
#include "workspace/workspace_command.h"

#include "core/records/outline_shape.h"

#include <algorithm>
#include <utility>

namespace quillbox {

WorkspaceCommand::WorkspaceCommand(WorkspaceDocument& document, UndoContext before,
                                   UndoContext after)
    : m_before(std::move(before)), m_after(std::move(after)), m_document(document) {}

void WorkspaceCommand::undo() {
    m_replay = true;
    m_document.history().endTypingGroup();
    // The change was made in the project selected then; it is taken back there.
    document().showProject(m_before.projectId);
    if (!m_unlifted.empty()) {
        document().setTasksFields(m_unlifted);
    }
    revert();
    m_document.history().restore(m_before);
}

void WorkspaceCommand::redo() {
    if (!m_replay) {
        apply();
        keepShape();
        return;
    }
    m_document.history().endTypingGroup();
    document().showProject(m_before.projectId);
    apply();
    if (!m_lifted.empty()) {
        document().setTasksFields(m_lifted);
    }
    m_document.history().restore(m_after);
}

void WorkspaceCommand::keepShape() {
    const std::optional<Rows> rows = reshapedRows();
    if (!rows) {
        return;
    }
    const TaskList& tasks = document().currentTasks();
    // A negative first row becomes 0 before the cast to an unsigned type, and a last row smaller
    // than the first is raised to it: first 3 with last 1 is read as 3 to 3.
    const auto first = static_cast<std::size_t>(std::max(0, rows->first));
    const auto last = static_cast<std::size_t>(std::max(rows->first, rows->last));
    for (const outlineshape::Lift& lift :
         outlineshape::lifts(tasks.begin(), tasks.end(), first, last)) {
        const Task& task = tasks[lift.row];
        m_unlifted.emplace_back(task.id, task.title, task.completed, task.indentLevel);
        m_lifted.emplace_back(task.id, task.title, task.completed, lift.level);
    }
    if (!m_lifted.empty()) {
        document().setTasksFields(m_lifted);
    }
}

} // namespace quillbox
