// The controller's commands on several rows at once (a selection, a dragged subtree). Apart
// from workspace_controller.cpp, which is long enough; the single-row commands there are these
// with one row.

#include "workspace/workspace_controller.h"

#include "core/interchange/markdown_format.h"
#include "core/records/outline_shape.h"
#include "workspace/fold_commands.h"
#include "workspace/task_commands.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace quillbox {

namespace {

// Levels of outline rows, by row, that an indent is about to change.
using LevelsAfter = std::unordered_map<int, std::int64_t>;

// The level of the row once the levels in `after` are taken.
std::int64_t levelOnceTaken(const TaskList& tasks, const LevelsAfter& after, int row) {
    const auto it = after.find(row);
    return it != after.end() ? it->second : tasks[static_cast<std::size_t>(row)].indentLevel;
}

// The folded tasks that the rows, at their new levels, land under; each once, to be opened.
std::vector<std::pair<std::string, bool>>
foldedParentsOf(const TaskList& tasks, const LevelsAfter& after,
                const std::vector<std::pair<int, std::int64_t>>& moved) {
    std::vector<std::pair<std::string, bool>> unfold;
    for (const auto& [row, level] : moved) {
        for (int r = row - 1; r >= 0; --r) {
            if (levelOnceTaken(tasks, after, r) < level) {
                const Task& parent = tasks[static_cast<std::size_t>(r)];
                const bool listed = std::any_of(unfold.begin(), unfold.end(), [&](const auto& f) {
                    return f.first == parent.id;
                });
                if (parent.collapsed && !listed) {
                    unfold.emplace_back(parent.id, false);
                }
                break;
            }
        }
    }
    return unfold;
}

} // namespace

// ---- rows ----------------------------------------------------------------------------------

std::vector<int> WorkspaceController::rowsOf(const std::vector<std::string>& taskIds) const {
    const auto& tasks = m_document.currentTasks();
    std::vector<int> rows;
    rows.reserve(taskIds.size());
    // Ids come in outline order: each is looked for after the one before, which keeps a
    // long selection one pass over the outline. The first is looked up near the row last
    // found (the focused one, mostly), not from the top: a key on one row costs nothing
    // that grows with the outline.
    int from = -1;
    for (const std::string& id : taskIds) {
        int found = -1;
        if (from >= 0) {
            for (auto it = tasks.begin() + from; it != tasks.end(); ++it) {
                if (it->id == id) {
                    found = static_cast<int>(it.index());
                    break;
                }
            }
        }
        if (found < 0) {
            found = m_document.rowOf(id);
        }
        if (found >= 0) {
            rows.push_back(found);
            from = found + 1;
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

std::vector<std::pair<int, bool>> WorkspaceController::withSubtrees(const std::vector<int>& rows,
                                                                    bool whole) const {
    const auto& tasks = m_document.currentTasks();
    // While searching, folds hide nothing.
    const bool foldsHide = !m_navigation.visibleOutline()->searching();
    std::vector<std::pair<int, bool>> out;
    int covered = 0; // rows below this one are in already
    for (const int row : rows) {
        if (row < covered) {
            continue;
        }
        out.emplace_back(row, false);
        covered = row + 1;
        const Task& task = tasks[static_cast<std::size_t>(row)];
        if (whole || (foldsHide && task.collapsed)) {
            const int end = VisibleOutlineModel::subtreeEnd(tasks, row);
            for (int r = row + 1; r < end; ++r) {
                const bool given = std::binary_search(rows.begin(), rows.end(), r);
                out.emplace_back(r, !given);
            }
            covered = end;
        }
    }
    return out;
}

void WorkspaceController::indentRows(const std::vector<std::string>& taskIds, int delta) {
    const auto& tasks = m_document.currentTasks();
    const std::vector<std::pair<int, bool>> rows = withSubtrees(rowsOf(taskIds), false);
    if (rows.empty()) {
        // A task of another project, say: its level is never changed from here.
        return;
    }
    std::vector<Task> old;
    std::vector<Task> changed;
    // Rows given (not carried along under a fold) whose level changes, by row: the parent
    // each lands under may be folded, and then opens.
    std::vector<std::pair<int, std::int64_t>> moved;
    LevelsAfter levelAfter;
    // A carried row moves as far as the row that carries it did.
    std::int64_t carrierMoved = 0;
    for (const auto& [row, carried] : rows) {
        const Task& task = tasks[static_cast<std::size_t>(row)];
        std::int64_t level = std::clamp<std::int64_t>(
            task.indentLevel + (carried ? carrierMoved : delta), 0, outlineshape::kMaxIndent);
        if (!carried) {
            // Never more than one level deeper than the task above it: a Tab beyond that
            // does nothing.
            const std::int64_t above = row > 0 ? levelOnceTaken(tasks, levelAfter, row - 1) : -1;
            if (delta > 0) {
                level = std::min(level, std::max(task.indentLevel, above + 1));
            }
            carrierMoved = level - task.indentLevel;
        }
        if (level == task.indentLevel) {
            continue;
        }
        levelAfter[row] = level;
        old.push_back(fieldsOf(task));
        changed.push_back(fieldsOf(task));
        changed.back().indentLevel = level;
        if (!carried) {
            moved.emplace_back(row, level);
        }
    }
    if (changed.empty()) {
        // Nothing to undo, but the outline is still redrawn and saved.
        m_document.refreshRows(rows.front().first - 1, rows.back().first);
        m_session.autosave().schedule();
        return;
    }
    std::vector<std::pair<std::string, bool>> unfold = foldedParentsOf(tasks, levelAfter, moved);
    const UndoContext context = m_focus.captureContext();
    const bool macro = !unfold.empty();
    if (macro) {
        m_document.undoStack()->beginMacro(QStringLiteral("indent"));
    }
    if (changed.size() == 1) {
        push(new ChangeTaskCommand(m_document, context, context, old.front(), changed.front(),
                                   false));
    } else {
        push(new ChangeTasksCommand(m_document, context, context, std::move(old),
                                    std::move(changed)));
    }
    if (macro) {
        push(new FoldTasksCommand(m_document, context, std::move(unfold)));
        m_document.undoStack()->endMacro();
    }
    if (taskIds.size() > 1) {
        m_focus.keepFocus();
    }
}

void WorkspaceController::toggleRows(const std::vector<std::string>& taskIds) {
    const auto& tasks = m_document.currentTasks();
    const std::vector<int> rows = rowsOf(taskIds);
    if (rows.empty()) {
        if (taskIds.size() == 1) {
            toggle(taskIds.front()); // a task of another project
        }
        return;
    }
    if (rows.size() == 1) {
        toggle(tasks[static_cast<std::size_t>(rows.front())].id);
        return;
    }
    const bool allDone = std::all_of(rows.begin(), rows.end(), [&](int r) {
        return tasks[static_cast<std::size_t>(r)].completed;
    });
    std::vector<Task> old;
    std::vector<Task> changed;
    for (const int row : rows) {
        const Task& task = tasks[static_cast<std::size_t>(row)];
        if (task.completed == !allDone) {
            continue;
        }
        old.push_back(fieldsOf(task));
        changed.push_back(fieldsOf(task));
        changed.back().completed = !allDone;
    }
    const UndoContext context = m_focus.captureContext();
    push(new ChangeTasksCommand(m_document, context, context, std::move(old), std::move(changed)));
    m_focus.keepFocus();
}

void WorkspaceController::removeRows(const std::vector<std::string>& taskIds, bool focusPrev) {
    // Just the rows: the subtree of a folded one comes into sight in its place.
    removeRowSet(rowsOf(taskIds), focusPrev);
}

void WorkspaceController::removeRowSet(const std::vector<int>& rows, bool focusPrev) {
    if (rows.empty()) {
        return;
    }
    const TaskList& tasks = m_document.currentTasks();
    const int n = static_cast<int>(tasks.size());
    // The focus goes to the row above the first one removed, or the first one below it that
    // stays (the other way round without focusPrev).
    const int previous = rows.front() - 1;
    int next = rows.front() + 1;
    for (std::size_t i = 1; i < rows.size() && rows[i] == next; ++i) {
        ++next;
    }
    if (next >= n) {
        next = -1;
    }
    const int target =
        focusPrev ? (previous >= 0 ? previous : next) : (next >= 0 ? next : previous);
    const std::string targetId =
        target >= 0 ? tasks[static_cast<std::size_t>(target)].id : std::string();
    const int targetEnd =
        target >= 0 ? utf16Length(tasks[static_cast<std::size_t>(target)].title) : 0;

    std::vector<RemoveTasksCommand::Run> runs;
    for (const int row : rows) {
        if (runs.empty() || runs.back().row + static_cast<int>(runs.back().tasks.size()) != row) {
            runs.push_back({row, {}});
        }
        runs.back().tasks.push_back(tasks[static_cast<std::size_t>(row)]);
    }
    const UndoContext before = m_focus.captureContext();
    UndoContext after = before;
    after.focus = targetId.empty() ? UndoContext::Focus::None : UndoContext::Focus::Task;
    after.focusId = targetId;
    after.caret = {targetEnd, targetEnd};
    push(new RemoveTasksCommand(m_document, before, after, std::move(runs)));

    if (!targetId.empty() && m_document.rowOf(targetId) >= 0) {
        m_document.setEditState(targetId, CaretState{targetEnd, targetEnd});
        m_focus.requestFocus(targetId, targetEnd, targetEnd);
    }
}

void WorkspaceController::moveRows(const std::vector<std::string>& taskIds, int direction) {
    const std::vector<int> rows = rowsOf(taskIds);
    if (direction == 0 || rows.empty()) {
        return;
    }
    const std::optional<WorkspaceDocument::RowMove> move =
        m_document.blockMove(rows.front(), rows.back(), direction);
    if (!move) {
        return;
    }
    // The focus stays on its task, or goes to the (first) task moved.
    UndoContext context = m_focus.captureContext();
    const std::string focused = m_focus.focusedTask();
    const bool focusMoves =
        !focused.empty() && std::find(taskIds.begin(), taskIds.end(), focused) != taskIds.end();
    if (!focusMoves) {
        context.focus = UndoContext::Focus::Task;
        context.focusId = m_document.currentTasks()[static_cast<std::size_t>(rows.front())].id;
        const CaretState* state = m_document.editState(context.focusId);
        context.caret = state ? *state : CaretState{};
    }
    push(new MoveRowsCommand(m_document, context, context, *move, 0));
    m_focus.requestFocus(context.focusId, context.caret.anchor, context.caret.cursor);
}

QString WorkspaceController::rowsAsMarkdown(const std::vector<std::string>& taskIds) const {
    const auto& tasks = m_document.currentTasks();
    std::vector<Task> copied;
    // With `true` an unfolded task brings its subtree as well, and the ascending rows give the
    // text in outline order.
    for (const auto& [row, carried] : withSubtrees(rowsOf(taskIds), true)) {
        copied.push_back(fieldsOf(tasks[static_cast<std::size_t>(row)]));
    }
    return QString::fromStdString(interchange::exportMarkdownItems(copied));
}

QString WorkspaceController::cutRows(const std::vector<std::string>& taskIds) {
    // The text must be made before the rows go. Both steps ask withSubtrees() for the same rows,
    // so what is removed is exactly what was copied.
    const QString text = rowsAsMarkdown(taskIds);
    std::vector<int> rows;
    for (const auto& [row, carried] : withSubtrees(rowsOf(taskIds), true)) {
        rows.push_back(row);
    }
    removeRowSet(rows, true);
    return text;
}

void WorkspaceController::dropTask(const std::string& taskId, int to, std::int64_t level) {
    const int row = m_document.rowOf(taskId);
    const auto levels = m_navigation.visibleOutline()->dropLevels(row, to);
    if (!levels) {
        return;
    }
    const auto& tasks = m_document.currentTasks();
    const int end = VisibleOutlineModel::subtreeEnd(tasks, row);
    const std::int64_t delta = std::clamp(level, levels->first, levels->second) -
                               tasks[static_cast<std::size_t>(row)].indentLevel;
    const bool inPlace = to == row || to == end;
    if (inPlace && delta == 0) {
        return;
    }
    UndoContext before = m_focus.captureContext();
    UndoContext after = before;
    after.focus = UndoContext::Focus::Task;
    after.focusId = taskId;
    const CaretState* state = m_document.editState(taskId);
    after.caret = state ? *state : CaretState{};
    push(new MoveRowsCommand(m_document, before, after, {row, end - 1, inPlace ? row : to}, delta));
    m_focus.requestFocus(taskId, after.caret.anchor, after.caret.cursor);
}

} // namespace quillbox
