// Every command the screens call, with the caret and focus bookkeeping each one needs: the data
// lives in WorkspaceDocument, the file in FileSession, the steps in the *_commands files.

#include "workspace/workspace_controller.h"

#include "core/records/uuid.h"
#include "core/storage/file_kinds.h"
#include "core/storage/file_thread.h"
#include "core/storage/recovery_file.h"
#include "workspace/fold_commands.h"
#include "workspace/note_commands.h"
#include "workspace/project_commands.h"
#include "workspace/task_commands.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace quillbox {

namespace {

// Where two versions of a text differ: the common start ends at `start`; the changed stretch
// runs to `oldEnd` in the old text and to `newEnd` in the new one.
struct ChangedStretch {
    int start = 0;
    int oldEnd = 0;
    int newEnd = 0;
};

// Compares from the front, then from the back, and leaves the stretch in between. "tea now"
// changed to "milk now" shares no start and the four characters " now" at the end, which gives
// start 0, oldEnd 3 and newEnd 4. Equal texts give an empty stretch at their end.
ChangedStretch changedStretch(const QString& before, const QString& after) {
    const auto oldSize = static_cast<int>(before.size());
    const auto newSize = static_cast<int>(after.size());
    const int shorter = std::min(oldSize, newSize);
    int start = 0;
    while (start < shorter && before[start] == after[start]) {
        ++start;
    }
    int tail = 0;
    // The tail may not reach back into the common start. From "aa" to "aaa" the start is 2, so no
    // tail is counted and the result is 2, 2, 3; without the limit the same letters would count
    // twice and oldEnd would fall before start.
    while (tail < shorter - start && before[oldSize - 1 - tail] == after[newSize - 1 - tail]) {
        ++tail;
    }
    return {start, oldSize - tail, newSize - tail};
}

// The two places of a typing step in a task's title or a note's text: undo brings the caret
// back to `caretBefore`, redo to the end of the changed stretch.
std::pair<UndoContext, UndoContext> typingContexts(UndoContext here, UndoContext::Focus focus,
                                                   const std::string& id, CaretState caretBefore,
                                                   const ChangedStretch& stretch) {
    here.focus = focus;
    here.focusId = id;
    here.caret = caretBefore;
    // Copied only once project, focus and id are set, so both places name the same field and
    // differ in nothing but the caret.
    UndoContext after = here;
    after.caret = {stretch.newEnd, stretch.newEnd};
    return {std::move(here), std::move(after)};
}

} // namespace

WorkspaceController::WorkspaceController(const QString& databasePath, WorkspaceHost& host,
                                         WorkspaceDialogs& dialogs, QObject* parent)
    : QObject(parent), m_dialogs(dialogs), m_session(databasePath, m_document, host, dialogs) {
    connect(&m_session, &FileSession::outlineRebuilt, this,
            &WorkspaceController::refocusAfterMerge);
    // The answer is worked out at each call from the focus members. A field that merely has the
    // focus gives nothing, because m_typedIn is filled by edit() and editNote() alone and emptied
    // when the focus moves.
    m_session.autosave().setFieldInUse([this]() -> std::optional<FieldInUse> {
        if (m_typedIn.empty() || m_typedIn != m_focusId) {
            return std::nullopt; // only what was typed since the field got the keyboard
        }
        switch (m_focusKind) {
        case UndoContext::Focus::Task:
            return FieldInUse{FieldInUse::Kind::Task, m_focusId};
        case UndoContext::Focus::Note:
            return FieldInUse{FieldInUse::Kind::Note, m_focusId};
        case UndoContext::Focus::None:
            break;
        }
        return std::nullopt;
    });
    connect(&m_document.history(), &HistoryContext::restoreRequested, this,
            &WorkspaceController::restoreContext);
    connect(&m_document.history(), &HistoryContext::notesRevealRequested, this,
            &WorkspaceController::revealNotes);
}

// The session writes a pending change on its own way out.
WorkspaceController::~WorkspaceController() = default;

void WorkspaceController::start() {
    m_session.start();
}

// A merge rebuilt the rows: the task being edited gets its editor and caret back.
void WorkspaceController::refocusAfterMerge() {
    // A task the merge took away has no row, and then no focus is requested. A task without a
    // stored edit state gets its caret at the start.
    if (m_focusKind == UndoContext::Focus::Task && m_document.rowOf(m_focusId) >= 0) {
        const CaretState* caret = m_document.editState(m_focusId);
        requestFocus(m_focusId, caret ? caret->anchor : 0, caret ? caret->cursor : 0);
    }
}

// ---- outline commands ----------------------------------------------------------------------

void WorkspaceController::requestFocus(const std::string& taskId, int anchor, int cursor) {
    // The id is turned into a string of its own, because the lambda runs after this call has
    // returned and the caller's reference may be gone. Passing this as the timer's context drops
    // the call if the controller is destroyed first.
    const QString id = QString::fromStdString(taskId);
    // After the next frame, when the rows of this change exist.
    QTimer::singleShot(0, this,
                       [this, id, anchor, cursor] { emit focusRequested(id, anchor, cursor); });
}

void WorkspaceController::addTask(std::optional<int> atIndex, std::int64_t level) {
    if (!m_document.hasSelection()) {
        return;
    }
    const int n = static_cast<int>(m_document.currentTasks().size());
    // With five tasks, atIndex 2 inserts at 3, just below that row. No index, a negative one, or
    // one of 5 and above appends at 5.
    const int pos = (atIndex && *atIndex >= 0 && *atIndex < n) ? *atIndex + 1 : n;
    Task task = newTask();
    task.indentLevel = std::clamp<std::int64_t>(level, 0, kMaxIndent);
    // Kept apart because the task itself is moved into the step below, while its id is still
    // needed for the focus and the edit state.
    const std::string id = task.id;
    const UndoContext before = captureContext();
    UndoContext after = before;
    after.focus = UndoContext::Focus::Task;
    after.focusId = id;
    after.caret = {};
    std::vector<Task> added;
    added.push_back(std::move(task));
    push(new InsertTasksCommand(m_document, before, after, pos, std::move(added)));
    // The push has already run the step's first redo, so the new task is in the document when its
    // caret is set.
    m_document.setEditState(id, CaretState{0, 0});
    requestFocus(id, 0, 0);
}

void WorkspaceController::removeTask(const std::string& taskId, bool focusPrev) {
    removeRows({taskId}, focusPrev);
}

void WorkspaceController::indent(const std::string& taskId, int delta) {
    indentRows({taskId}, delta);
}

// ---- folding, zoom, filters ----------------------------------------------------------------

void WorkspaceController::toggleFold(const std::string& taskId) {
    const int row = m_document.rowOf(taskId);
    const auto& tasks = m_document.currentTasks();
    // A task without subtasks is refused here, so no step is recorded that would change nothing on
    // screen.
    if (row < 0 || !VisibleOutlineModel::hasChildren(tasks, row)) {
        return;
    }
    const bool collapsed = tasks[static_cast<std::size_t>(row)].collapsed;
    push(new FoldTasksCommand(m_document, captureContext(), {{taskId, !collapsed}}));
}

void WorkspaceController::toggleFoldAll() {
    const auto& tasks = m_document.currentTasks();
    // While zoomed, the parents inside the zoomed task; the task itself stays open.
    const int root = m_document.rowOf(m_visible.zoomId());
    // Without a zoom root is negative and the scan covers the whole outline. With one it starts a
    // row below the zoomed task, which therefore never lands in either list.
    const int begin = root < 0 ? 0 : root + 1;
    const int end =
        root < 0 ? static_cast<int>(tasks.size()) : VisibleOutlineModel::subtreeEnd(tasks, root);
    std::vector<std::pair<std::string, bool>> toFold;
    std::vector<std::pair<std::string, bool>> toUnfold;
    for (int r = begin; r < end; ++r) {
        if (!VisibleOutlineModel::hasChildren(tasks, r)) {
            continue;
        }
        const Task& task = tasks[static_cast<std::size_t>(r)];
        (task.collapsed ? toUnfold : toFold).emplace_back(task.id, !task.collapsed);
    }
    // One open parent is enough to make this a fold. With two parents folded and one open, only
    // the open one changes; the next call finds none open and unfolds all three.
    auto& folds = toFold.empty() ? toUnfold : toFold;
    if (!folds.empty()) {
        push(new FoldTasksCommand(m_document, captureContext(), std::move(folds)));
    }
}

void WorkspaceController::zoomOut() {
    const std::vector<const Task*> path = m_visible.zoomPath();
    // The entry before the last is the parent: for a path A, B, C the zoom goes from C to B. With
    // one entry or none there is no parent to show, and the empty id brings back the whole
    // outline.
    m_visible.setZoom(path.size() >= 2 ? path[path.size() - 2]->id : std::string());
}

Progress WorkspaceController::shownProgress() const {
    const int root = m_document.rowOf(m_visible.zoomId());
    if (root < 0) {
        return m_document.progress();
    }
    // The zoomed subtree's figures are counted: it is the part on screen, not the outline.
    const auto& tasks = m_document.currentTasks();
    const int end = VisibleOutlineModel::subtreeEnd(tasks, root);
    // The zoomed task itself is left out of the count. If it is at row 4 and its subtree ends
    // before row 9, rows 5 to 8 are counted.
    return WorkspaceDocument::progressOf(tasks.begin() + root + 1, tasks.begin() + end);
}

std::vector<SearchHit> WorkspaceController::searchAll(const QString& query, std::size_t limit) {
    std::vector<SearchHit> hits;
    const QStringList words = TaskSearch::words(query);
    if (words.isEmpty()) {
        return hits;
    }
    const auto& projects = m_document.projects();
    // The limit is shared by all projects: with a limit of 50 and 20 hits so far, the next project
    // is asked for at most 30 rows. Once it is reached, or when it is 0, no further project is
    // looked at.
    for (std::size_t p = 0; p < projects.size() && hits.size() < limit; ++p) {
        const Project& project = projects[p];
        const QString projectName = QString::fromStdString(project.name);
        for (const int row : m_search.matchingRows(project, m_document.outlineRevision(project.id),
                                                   words, limit - hits.size())) {
            const Task& task = project.tasks[static_cast<std::size_t>(row)];
            hits.push_back(
                {static_cast<int>(p), task.id, QString::fromStdString(task.title), projectName});
        }
    }
    return hits;
}

void WorkspaceController::prepareSearchAll() {
    // A lambda cannot name itself, so each turn hands it on as next. The guarded pointer ends the
    // chain when the controller is gone, and the project list is fetched and its size checked anew
    // each turn, because projects can be added or deleted between turns.
    const auto step = [self = QPointer<WorkspaceController>(this)](auto& next, std::size_t p) {
        if (!self) {
            return;
        }
        const auto& projects = self->m_document.projects();
        if (p >= projects.size()) {
            return;
        }
        self->m_search.prepare(projects[p], self->m_document.outlineRevision(projects[p].id));
        QTimer::singleShot(0, self, [next, p] { next(next, p + 1); });
    };
    QTimer::singleShot(0, this, [step] { step(step, 0); });
}

void WorkspaceController::openTask(int projectIndex, const std::string& taskId) {
    // The project has to be selected before the lookup below, since rowOf() searches the selected
    // outline. The query and zoom are cleared so that neither keeps the task off the screen.
    m_document.selectProject(projectIndex);
    m_visible.setQuery(QString());
    m_visible.setZoom(std::string());
    const int row = m_document.rowOf(taskId);
    if (row < 0) {
        return;
    }
    const auto& tasks = m_document.currentTasks();
    std::vector<std::pair<std::string, bool>> unfold;
    std::int64_t level = tasks[static_cast<std::size_t>(row)].indentLevel;
    // Walks upwards and takes a row as an ancestor only when it is shallower than the last one
    // found. For levels 0, 1, 2, 1, 2 and the last row as target, rows 3 and 0 are ancestors,
    // while rows 2 and 1 belong to another branch. Reaching level 0 ends the walk.
    for (int r = row - 1; r >= 0 && level > 0; --r) {
        const Task& task = tasks[static_cast<std::size_t>(r)];
        if (task.indentLevel < level) {
            if (task.collapsed) {
                unfold.emplace_back(task.id, false);
            }
            level = task.indentLevel;
        }
    }
    if (!unfold.empty()) {
        push(new FoldTasksCommand(m_document, captureContext(), std::move(unfold)));
    }
    // Carets count UTF-16 units, as QString does, while the title is stored as a std::string. The
    // byte length would put the caret too far right: "é" is two bytes in UTF-8 but one caret
    // position.
    const int end = utf16Length(tasks[static_cast<std::size_t>(row)].title);
    m_document.setEditState(taskId, CaretState{end, end});
    requestFocus(taskId, end, end);
}

void WorkspaceController::edit(const std::string& taskId, const QString& title) {
    const auto [task, row] = m_document.findTask(taskId);
    if (!task) {
        return;
    }
    const QString oldTitle = QString::fromStdString(task->title);
    // An unchanged title adds no step, so undo never has an empty change to go through. The row is
    // still refreshed, if the task has one in the selected outline, and a save is still scheduled.
    if (oldTitle == title) {
        if (row >= 0) {
            m_document.refreshRows(row, row);
        }
        m_session.autosave().schedule();
        return;
    }
    // Undo puts the caret back where it was before the change (the row reports its caret
    // after its text), redo at the end of the changed stretch.
    const ChangedStretch stretch = changedStretch(oldTitle, title);
    // When no caret is stored for the task, the stretch that was replaced stands in for it, so
    // undo selects the old text that comes back.
    const CaretState* state = m_document.editState(taskId);
    const auto [before, after] =
        typingContexts(captureContext(), UndoContext::Focus::Task, taskId,
                       state ? *state : CaretState{stretch.start, stretch.oldEnd}, stretch);
    Task changed = fieldsOf(*task);
    changed.title = title.toStdString();
    // Set before the push, so that while the change is being made the field-in-use callback
    // already answers for this task, provided it has the focus.
    m_typedIn = taskId;
    push(new ChangeTaskCommand(m_document, before, after, fieldsOf(*task), changed, true));
}

void WorkspaceController::toggle(const std::string& taskId) {
    const auto [task, row] = m_document.findTask(taskId);
    if (!task) {
        return;
    }
    Task changed = fieldsOf(*task);
    changed.completed = !changed.completed;
    // Completing a task moves no caret, so one context serves as the place both before and after.
    const UndoContext context = captureContext();
    push(new ChangeTaskCommand(m_document, context, context, fieldsOf(*task), changed, false));
}

void WorkspaceController::moveTask(const std::string& taskId, int direction) {
    moveRows({taskId}, direction);
}

void WorkspaceController::pasteLines(const std::string& taskId, CaretState selection,
                                     const QString& text) {
    const std::vector<PastedLine> lines = parsePastedLines(text);
    const int row = m_document.rowOf(taskId);
    if (lines.empty() || row < 0) {
        return;
    }
    const Task& task = m_document.currentTasks()[static_cast<std::size_t>(row)];
    const QString title = QString::fromStdString(task.title);
    const int length = static_cast<int>(title.size());
    // A selection made backwards has its anchor after its cursor: anchor 7 and cursor 2 give from
    // 2 and to 7. Both ends are clamped to the title, so positions beyond its length cannot cut
    // outside it.
    const int from = std::clamp(std::min(selection.anchor, selection.cursor), 0, length);
    const int to = std::clamp(std::max(selection.anchor, selection.cursor), 0, length);
    Task newRow = fieldsOf(task);
    newRow.title = (title.left(from) + lines.front().text + title.mid(to)).toStdString();
    if (title.isEmpty()) {
        // Pasted into an empty row, the first line is that row whole: copied rows come back
        // as they were.
        newRow.completed = lines.front().completed;
    }
    // The caret of the row ends up after the inserted text, not at the end of the title. Pasting
    // "tea" over positions 4 to 8 of "Buy milk now" gives "Buy tea now" with the caret at 7.
    const int rowCaret = from + static_cast<int>(lines.front().text.size());

    std::vector<Task> added;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Only the difference in depth to the first line counts, so a list copied from deep inside
        // an outline keeps its shape here. A row at level 1 with a first line at depth 2 and a
        // later one at depth 0 gives 1 + 0 - 2 = -1, which becomes 0.
        const std::int64_t level = std::clamp<std::int64_t>(
            task.indentLevel + lines[i].depth - lines.front().depth, 0, kMaxIndent);
        added.emplace_back(newId(), lines[i].text.toStdString(), lines[i].completed, level);
    }

    UndoContext before = captureContext();
    // The recorded focus is replaced by the row pasted into and the selection given, so undo
    // returns there even if the controller last knew of another focus.
    before.focus = UndoContext::Focus::Task;
    before.focusId = taskId;
    before.caret = selection;
    UndoContext after = before;
    if (added.empty()) {
        after.caret = {rowCaret, rowCaret};
    } else {
        const int end = static_cast<int>(lines.back().text.size());
        after.focusId = added.back().id;
        after.caret = {end, end};
    }
    // The reference task points into the outline's own list, which grows when rows are inserted.
    // It must not be read after this push.
    push(new PasteLinesCommand(m_document, before, after, fieldsOf(task), newRow, row, added));
    m_document.setEditState(taskId, CaretState{rowCaret, rowCaret});
    // With a single line this repeats the state just set, as the focus stays on the row. With more
    // lines it gives the last added task its own caret, at its end.
    m_document.setEditState(after.focusId, after.caret);
    requestFocus(after.focusId, after.caret.anchor, after.caret.cursor);
}

// ---- project, workspace and database commands ---------------------------------------------

void WorkspaceController::addProject() {
    push(new AddProjectCommand(m_document, captureContext(), Project(newId(), "Novo projeto")));
}

void WorkspaceController::renameProject(int index, const QString& name) {
    const Project* project = m_document.projectAt(index);
    if (!project) {
        return;
    }
    const std::string newName = name.toStdString();
    // The same name adds no step; the refresh and the scheduled save happen all the same.
    if (project->name == newName) {
        m_document.refreshProject(index);
        m_session.autosave().schedule();
        return;
    }
    const UndoContext context = captureContext();
    // The step gets the project's id instead of its index, because an index can stand for another
    // project once one has been added or deleted.
    push(new RenameProjectCommand(m_document, context, project->id, project->name, newName));
}

void WorkspaceController::deleteProject(int index) {
    const Project* project = m_document.projectAt(index);
    if (!project) {
        return;
    }
    const UndoContext before = captureContext();
    UndoContext after = before;
    after.projectId.clear(); // the selection follows the position, as the deletion left it
    push(new DeleteProjectCommand(m_document, before, after, index, *project));
}

void WorkspaceController::promptRenameProject(int index) {
    const Project* project = m_document.projectAt(index);
    if (!project) {
        return;
    }
    const QString current = QString::fromStdString(project->name);
    // The controller may be destroyed while the dialog is open, so self is tested before any
    // member is used again. The project pointer is not used after the dialog either:
    // renameProject() looks the index up afresh.
    QPointer<WorkspaceController> self(this);
    const std::optional<QString> result = m_dialogs.askProjectName(current);
    if (!self || !result || result->isEmpty()) {
        return;
    }
    renameProject(index, *result);
}

void WorkspaceController::promptDeleteProject(int index) {
    const Project* project = m_document.projectAt(index);
    if (!project) {
        return;
    }
    // Checked before the question, so the user is never asked to confirm a deletion that would
    // then be refused.
    if (m_document.projects().size() == 1) {
        m_dialogs.explainLastProject();
        return;
    }
    const QString name = QString::fromStdString(project->name);
    QPointer<WorkspaceController> self(this);
    // The order matters: self is read only after the dialog has returned, which is when it tells
    // whether the controller still exists.
    if (m_dialogs.confirmDeleteProject(name) && self) {
        deleteProject(index);
    }
}

void WorkspaceController::renameWorkspace() {
    QPointer<WorkspaceController> self(this);
    const QString current = m_document.workspaceName();
    const std::optional<QString> result = m_dialogs.askWorkspaceName(current);
    if (!self || !result || result->isEmpty()) {
        return;
    }
    // The same name is set on the document directly, which leaves the history without a step.
    if (*result == current) {
        m_document.setWorkspaceName(*result);
        return;
    }
    push(new RenameWorkspaceCommand(m_document, captureContext(), current, *result));
}

void WorkspaceController::toggleFocusMode() {
    // How the screen is arranged is not stored data, so this goes round the history and undo does
    // not bring it back.
    m_focusMode = !m_focusMode;
    emit viewModeChanged();
}

void WorkspaceController::toggleNotesPanel() {
    m_showNotes = !m_showNotes;
    emit viewModeChanged();
}

// ---- note commands -------------------------------------------------------------------------

void WorkspaceController::addNote() {
    if (!m_document.hasSelection()) {
        return;
    }
    push(new AddNoteCommand(m_document, captureContext(), m_document.selectedProjectId(),
                            Note(newId())));
}

namespace {

// The note with this id among the selected project's notes, or null. Looking records an
// entry for the project, as showing its notes does.
const Note* findCurrentNote(WorkspaceDocument& document, const std::string& id, int* pos) {
    const std::vector<Note>& notes = document.currentNotes();
    const auto it =
        std::find_if(notes.begin(), notes.end(), [&](const Note& n) { return n.id == id; });
    if (it == notes.end()) {
        return nullptr;
    }
    if (pos) {
        *pos = static_cast<int>(it - notes.begin());
    }
    // Points into the project's own list of notes, so it holds only until that list changes.
    // Callers read what they need from it while building their step.
    return &*it;
}

} // namespace

void WorkspaceController::editNote(const std::string& noteId, const QString& text) {
    const Note* note = findCurrentNote(m_document, noteId, nullptr);
    if (!note) {
        return;
    }
    const QString oldText = QString::fromStdString(note->text);
    if (oldText == text) {
        m_document.refreshNotes();
        m_session.autosave().schedule();
        return;
    }
    // The note field does not report its caret ahead of its text, so both places come from
    // the change itself: the stretch it replaced, and the end of what replaced it.
    const ChangedStretch stretch = changedStretch(oldText, text);
    // The caret before is given as a selection over the replaced text. For "tea now" changed to
    // "milk now", undo selects 0 to 3 and redo puts the caret at 4.
    const auto [before, after] = typingContexts(captureContext(), UndoContext::Focus::Note, noteId,
                                                {stretch.start, stretch.oldEnd}, stretch);
    m_typedIn = noteId;
    push(new ChangeNoteCommand(m_document, before, after, m_document.selectedProjectId(), *note,
                               note->copyWith(text.toStdString()), true));
}

void WorkspaceController::editNoteColor(const std::string& noteId, Argb color) {
    const Note* note = findCurrentNote(m_document, noteId, nullptr);
    if (!note) {
        return;
    }
    if (note->color == color) {
        m_document.refreshNotes();
        m_session.autosave().schedule();
        return;
    }
    const UndoContext context = captureContext();
    // The empty first argument leaves the text as it is and only the colour differs. The place is
    // the same before and after, as a colour change moves no caret.
    push(new ChangeNoteCommand(m_document, context, context, m_document.selectedProjectId(), *note,
                               note->copyWith(std::nullopt, color), false));
}

void WorkspaceController::deleteNote(const std::string& noteId) {
    int pos = 0;
    const Note* note = findCurrentNote(m_document, noteId, &pos);
    if (!note) {
        return;
    }
    push(new DeleteNoteCommand(m_document, captureContext(), m_document.selectedProjectId(), pos,
                               *note));
}

// ---- history -------------------------------------------------------------------------------

void WorkspaceController::setFocusedTask(const std::string& taskId) {
    // A repeated report for the same task changes nothing, so typing goes on in the same group.
    // The kind is compared as well as the id, since m_focusId holds task and note ids alike.
    if (m_focusKind != UndoContext::Focus::Task || m_focusId != taskId) {
        m_document.history().endTypingGroup();
        m_typedIn.clear();
    }
    m_focusKind = UndoContext::Focus::Task;
    m_focusId = taskId;
}

void WorkspaceController::setFocusedNote(const std::string& noteId, CaretState caret) {
    if (m_focusKind != UndoContext::Focus::Note || m_focusId != noteId) {
        m_document.history().endTypingGroup();
        m_typedIn.clear();
    }
    m_focusKind = UndoContext::Focus::Note;
    m_focusId = noteId;
    // Stored at every report, even for the same note, because the caret moves while the focus
    // stays. captureContext() reads it from here.
    m_noteCaret = caret;
}

void WorkspaceController::clearFocus() {
    m_document.history().endTypingGroup();
    m_typedIn.clear();
    m_focusKind = UndoContext::Focus::None;
    // m_noteCaret keeps its old value, which does no harm: it is read only while a note has the
    // focus, and setFocusedNote() sets it anew.
    m_focusId.clear();
}

UndoContext WorkspaceController::captureContext() const {
    UndoContext context;
    context.projectId = m_document.selectedProjectId();
    context.focus = m_focusKind;
    context.focusId = m_focusId;
    if (m_focusKind == UndoContext::Focus::Task) {
        // A task's caret is held by the document as edit state, a note's by the controller. A task
        // without edit state leaves the context's default caret.
        if (const CaretState* state = m_document.editState(m_focusId)) {
            context.caret = *state;
        }
    } else if (m_focusKind == UndoContext::Focus::Note) {
        context.caret = m_noteCaret;
    }
    return context;
}

void WorkspaceController::restoreContext(const UndoContext& context) {
    // Comes first because the row lookup and the note request below both concern the selected
    // project.
    m_document.showProject(context.projectId);
    switch (context.focus) {
    case UndoContext::Focus::None:
        break;
    case UndoContext::Focus::Task:
        // A task that is not in the outline shown gets neither an edit state nor a focus request.
        if (m_document.rowOf(context.focusId) >= 0) {
            m_document.setEditState(context.focusId, context.caret);
            requestFocus(context.focusId, context.caret.anchor, context.caret.cursor);
        }
        break;
    case UndoContext::Focus::Note: {
        revealNotes();
        const QString id = QString::fromStdString(context.focusId);
        // Id and caret are copied, because the lambda runs after the context passed in may have
        // gone. The panel was opened above, so it has a turn of the event loop to build its cards.
        const CaretState caret = context.caret;
        // After the next frame, when the panel has its cards.
        QTimer::singleShot(0, this, [this, id, caret] {
            emit noteFocusRequested(id, caret.anchor, caret.cursor);
        });
        break;
    }
    }
}

void WorkspaceController::revealNotes() {
    // Goes through the toggle so that viewModeChanged() is emitted, and only when the panel is
    // closed, since a toggle would otherwise shut it.
    if (!m_showNotes) {
        toggleNotesPanel();
    }
}

} // namespace quillbox
