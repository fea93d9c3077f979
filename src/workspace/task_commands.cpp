/*
 * Makes and takes back edits of the selected outline from values stored when the step was built:
 * apply() puts the new state into the document, revert() the old one. Steps that keep row numbers
 * rely on the outline standing as it did when they first ran, which undoing and redoing in stack
 * order gives. reshapedRows() reports one span of rows, its last row included, or nothing when
 * there is no such row.
 */
#include "workspace/task_commands.h"

#include <algorithm>
#include <utility>

namespace quillbox {

namespace {

bool sameFields(const Task& a, const Task& b) {
    return a.title == b.title && a.completed == b.completed && a.indentLevel == b.indentLevel;
}

} // namespace

InsertTasksCommand::InsertTasksCommand(WorkspaceDocument& document, UndoContext before,
                                       UndoContext after, int row, std::vector<Task> tasks)
    : WorkspaceCommand(document, std::move(before), std::move(after)), m_row(row),
      m_tasks(std::move(tasks)) {}

void InsertTasksCommand::apply() {
    document().insertTasks(m_row, m_tasks);
}

void InsertTasksCommand::revert() {
    document().eraseTasks(m_row, static_cast<int>(m_tasks.size()));
}

// Two tasks put in at row 3 give rows 3 to 5: 3 and 4 are new, 5 is the old row 3.
std::optional<WorkspaceCommand::Rows> InsertTasksCommand::reshapedRows() const {
    // The new tasks and the row below them, which has new tasks above it.
    return Rows{m_row, m_row + static_cast<int>(m_tasks.size())};
}

RemoveTasksCommand::RemoveTasksCommand(WorkspaceDocument& document, UndoContext before,
                                       UndoContext after, std::vector<Run> runs)
    : WorkspaceCommand(document, std::move(before), std::move(after)), m_runs(std::move(runs)) {}

void RemoveTasksCommand::apply() {
    // From the bottom up, so the rows of the runs above stay where they were.
    for (auto run = m_runs.rbegin(); run != m_runs.rend(); ++run) {
        document().eraseTasks(run->row, static_cast<int>(run->tasks.size()));
    }
}

// Top down, the reverse of apply(): each run's row counts the rows of the runs above it, so those
// must be back first. With two tasks at row 2 and one at row 6, putting the lower one in first
// would leave it at row 8.
void RemoveTasksCommand::revert() {
    for (const Run& run : m_runs) {
        document().insertTasks(run.row, run.tasks);
    }
}

std::optional<WorkspaceCommand::Rows> RemoveTasksCommand::reshapedRows() const {
    if (m_runs.empty()) {
        return std::nullopt;
    }
    // The rows that now stand where each run was: the last run's moved up by the others.
    int removedAbove = 0;
    for (std::size_t i = 0; i + 1 < m_runs.size(); ++i) {
        removedAbove += static_cast<int>(m_runs[i].tasks.size());
    }
    // Runs of two tasks at row 2 and one at row 6 give rows 2 to 4; a single run gives its own row
    // twice.
    return Rows{m_runs.front().row, m_runs.back().row - removedAbove};
}

ChangeTaskCommand::ChangeTaskCommand(WorkspaceDocument& document, UndoContext before,
                                     UndoContext after, Task old, Task changed, bool typing)
    : WorkspaceCommand(document, std::move(before), std::move(after)), m_old(std::move(old)),
      m_new(std::move(changed)), m_typing(typing), m_group(typingGroup()), m_lastEdit(now()) {}

// QUndoStack calls this only when both ids are equal and not -1, which the cast rests on. m_old
// and m_before stay, so one undo goes back to before the first edit.
bool ChangeTaskCommand::mergeWith(const QUndoCommand* other) {
    const auto* next = static_cast<const ChangeTaskCommand*>(other);
    if (next->m_new.id != m_new.id || next->m_group != m_group ||
        next->m_lastEdit - m_lastEdit > typingGroupWindow()) {
        return false;
    }
    m_new = next->m_new;
    m_after = next->m_after;
    // The window runs from the latest edit, so steady typing can merge for longer than one window
    // in total.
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

std::optional<WorkspaceCommand::Rows> ChangeTaskCommand::reshapedRows() const {
    if (m_old.indentLevel == m_new.indentLevel) {
        return std::nullopt;
    }
    const int row = document().rowOf(m_new.id);
    if (row < 0) {
        return std::nullopt; // a task of another project
    }
    return Rows{row, row + 1};
}

ChangeTasksCommand::ChangeTasksCommand(WorkspaceDocument& document, UndoContext before,
                                       UndoContext after, std::vector<Task> old,
                                       std::vector<Task> changed)
    : WorkspaceCommand(document, std::move(before), std::move(after)), m_old(std::move(old)),
      m_new(std::move(changed)) {}

void ChangeTasksCommand::apply() {
    document().setTasksFields(m_new);
}

void ChangeTasksCommand::revert() {
    document().setTasksFields(m_old);
}

// m_old and m_new must match index by index. Changed levels at rows 2 and 5 give one span, 2 to 6,
// which takes in the rows between.
std::optional<WorkspaceCommand::Rows> ChangeTasksCommand::reshapedRows() const {
    std::optional<Rows> rows;
    for (std::size_t i = 0; i < m_new.size(); ++i) {
        if (m_old[i].indentLevel == m_new[i].indentLevel) {
            continue;
        }
        const int row = document().rowOf(m_new[i].id);
        if (row < 0) {
            continue;
        }
        if (!rows) {
            rows = Rows{row, row + 1};
        }
        rows->first = std::min(rows->first, row);
        rows->last = std::max(rows->last, row + 1);
    }
    return rows;
}

MoveRowsCommand::MoveRowsCommand(WorkspaceDocument& document, UndoContext before, UndoContext after,
                                 WorkspaceDocument::RowMove move, std::int64_t levelDelta)
    : WorkspaceCommand(document, std::move(before), std::move(after)), m_move(move),
      m_levelDelta(levelDelta) {}

void MoveRowsCommand::apply() {
    document().moveRows(m_move, m_levelDelta);
}

void MoveRowsCommand::revert() {
    const WorkspaceDocument::RowMove back = WorkspaceDocument::inverse(m_move);
    // A move onto the rows' own place changes only their levels.
    const bool inPlace = m_move.to >= m_move.first && m_move.to <= m_move.last + 1;
    // For rows 3 to 5 a target from 3 to 6 is in place: the same move runs again and only the
    // level shift is negated. Otherwise the rows go back and lose the shift in one call.
    document().moveRows(inPlace ? m_move : back, -m_levelDelta);
}

std::optional<WorkspaceCommand::Rows> MoveRowsCommand::reshapedRows() const {
    // From where the rows were to where they went, and the row below each place.
    return Rows{std::min(m_move.first, m_move.to), std::max(m_move.last, m_move.to) + 1};
}

PasteLinesCommand::PasteLinesCommand(WorkspaceDocument& document, UndoContext before,
                                     UndoContext after, Task oldRow, Task newRow, int row,
                                     std::vector<Task> tasks)
    : WorkspaceCommand(document, std::move(before), std::move(after)), m_oldRow(std::move(oldRow)),
      m_newRow(std::move(newRow)), m_row(row), m_tasks(std::move(tasks)) {}

void PasteLinesCommand::apply() {
    document().setTaskFields(m_newRow);
    document().insertTasks(m_row + 1, m_tasks);
}

// Opposite order to apply(). The pasted tasks start below m_row, so the edited row keeps its
// number throughout.
void PasteLinesCommand::revert() {
    document().eraseTasks(m_row + 1, static_cast<int>(m_tasks.size()));
    document().setTaskFields(m_oldRow);
}

std::optional<WorkspaceCommand::Rows> PasteLinesCommand::reshapedRows() const {
    // Row 4 with three tasks gives 4 to 8: the edited row, the new rows 5 to 7 and the one below.
    return Rows{m_row, m_row + static_cast<int>(m_tasks.size()) + 1};
}

} // namespace quillbox
