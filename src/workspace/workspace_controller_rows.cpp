// The controller's commands on several rows at once (a selection, a dragged subtree) and on
// the files of other programs (export, import). Apart from workspace_controller.cpp, which is
// long enough; the single-row commands there are these with one row.

#include "workspace/workspace_controller.h"

#include "core/interchange/interchange_error.h"
#include "core/interchange/markdown_format.h"
#include "core/interchange/opml_format.h"
#include "core/records/outline_shape.h"
#include "core/storage/atomic_file.h"
#include "workspace/fold_commands.h"
#include "workspace/project_commands.h"
#include "workspace/task_commands.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace quillbox {

namespace {

const QString kExportFailed = QStringLiteral("Não foi possível exportar");
const QString kImportFailed = QStringLiteral("Não foi possível importar");

// A name fit for a file: the characters file systems refuse become '-'.
QString fileNameOf(const QString& name) {
    QString out = name.trimmed();
    for (QChar& c : out) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.category() == QChar::Other_Control) {
            c = QLatin1Char('-');
        }
    }
    return out.isEmpty() ? QStringLiteral("quillbox") : out;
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
    std::unordered_map<int, std::int64_t> levelAfter;
    const auto levelAt = [&](int r) {
        const auto it = levelAfter.find(r);
        return it != levelAfter.end() ? it->second : tasks[static_cast<std::size_t>(r)].indentLevel;
    };
    // A carried row moves as far as the row that carries it did.
    std::int64_t carrierMoved = 0;
    for (const auto& [row, carried] : rows) {
        const Task& task = tasks[static_cast<std::size_t>(row)];
        std::int64_t level = std::clamp<std::int64_t>(
            task.indentLevel + (carried ? carrierMoved : delta), 0, outlineshape::kMaxIndent);
        if (!carried) {
            // Never more than one level deeper than the task above it: a Tab beyond that
            // does nothing.
            const std::int64_t above = row > 0 ? levelAt(row - 1) : -1;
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
    std::vector<std::pair<std::string, bool>> unfold;
    for (const auto& [row, level] : moved) {
        for (int r = row - 1; r >= 0; --r) {
            if (levelAt(r) < level) {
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
    for (const auto& [row, carried] : withSubtrees(rowsOf(taskIds), true)) {
        copied.push_back(fieldsOf(tasks[static_cast<std::size_t>(row)]));
    }
    return QString::fromStdString(interchange::exportMarkdownItems(copied));
}

QString WorkspaceController::cutRows(const std::vector<std::string>& taskIds) {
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

// ---- other programs' files -----------------------------------------------------------------

void WorkspaceController::exportFile() {
    QPointer<WorkspaceController> self(this);
    const bool hasProject = m_document.hasSelection();
    const QString projectName =
        hasProject
            ? QString::fromStdString(
                  m_document.projects()[static_cast<std::size_t>(m_document.selectedIndex())].name)
            : QString();
    const std::optional<ExportChoice> choice = m_dialogs.askExportChoice(projectName);
    if (!self || !choice) {
        return;
    }
    const bool whole = choice->wholeWorkspace || !hasProject;
    const QString title = whole ? m_document.workspaceName() : projectName;
    const QString suggested = QFileInfo(m_session.databasePath()).absolutePath() + QLatin1Char('/') +
                              fileNameOf(title) + interchange::fileSuffix(choice->format);
    const std::optional<QString> path = m_dialogs.askExportPath(suggested, choice->format);
    if (!self || !path || path->isEmpty()) {
        return;
    }
    const QFileInfo target(*path);
    const QFileInfo workspaceFile(m_session.databasePath());
    if (target.absoluteFilePath() == workspaceFile.absoluteFilePath() ||
        (target.exists() && target.canonicalFilePath() == workspaceFile.canonicalFilePath())) {
        m_dialogs.explainFailure(kExportFailed,
                                 QStringLiteral("%1 é o arquivo do próprio workspace; escolha "
                                                "outro nome.")
                                     .arg(target.fileName()));
        return;
    }
    std::vector<Project> projects;
    if (whole) {
        projects = m_document.projects();
    } else {
        projects.push_back(
            m_document.projects()[static_cast<std::size_t>(m_document.selectedIndex())]);
    }
    interchange::OpmlHead head;
    head.title = title.toStdString();
    head.dateCreated = interchange::opmlDate(QDateTime::currentDateTimeUtc());
    const std::string text =
        interchange::exportDocument(choice->format, projects, m_document.notesByProject(), head);
    try {
        writeFileAtomically(*path, QByteArray::fromStdString(text));
    } catch (const std::exception& error) {
        if (self) {
            m_dialogs.explainFailure(kExportFailed, QString::fromStdString(error.what()));
        }
    }
}

void WorkspaceController::importFiles() {
    QPointer<WorkspaceController> self(this);
    const QStringList paths = m_dialogs.askImportPaths(m_session.databasePath());
    if (self && !paths.isEmpty()) {
        importFiles(paths);
    }
}

void WorkspaceController::importFiles(const QStringList& paths) {
    if (m_document.isLoading() || paths.isEmpty()) {
        return;
    }
    // Every file is read before anything is added: one that cannot be read adds nothing.
    std::vector<interchange::ImportedProject> imported;
    try {
        for (const QString& path : paths) {
            for (interchange::ImportedProject& one : interchange::importFile(path)) {
                imported.push_back(std::move(one));
            }
        }
    } catch (const interchange::InterchangeError& error) {
        m_dialogs.explainFailure(kImportFailed, QString::fromStdString(error.what()));
        return;
    }
    if (imported.empty()) {
        return;
    }
    UndoContext after;
    after.projectId = imported.front().project.id;
    push(new ImportProjectsCommand(m_document, m_focus.captureContext(), std::move(after),
                                   std::move(imported)));
}

} // namespace quillbox
