// The editing commands the screens call, with the caret and focus each one leaves: the data
// lives in WorkspaceDocument, the file in FileSession, the focus in FocusHistory, the rows on
// screen in Navigation, the steps in the *_commands files.

#include "workspace/workspace_controller.h"

#include "core/records/outline_shape.h"
#include "core/records/uuid.h"
#include "workspace/note_commands.h"
#include "workspace/project_commands.h"
#include "workspace/task_commands.h"

#include <QPointer>

#include <algorithm>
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
    // A merge rebuilt the rows: the task being edited gets its editor and caret back.
    connect(&m_session, &FileSession::outlineRebuilt, &m_focus, &FocusHistory::keepFocus);
    m_session.autosave().setFieldInUse([this] { return m_focus.fieldInUse(); });
    connect(&m_document.history(), &HistoryContext::notesRevealRequested, this,
            &WorkspaceController::revealNotes);
}

// The session writes a pending change on its own way out.
WorkspaceController::~WorkspaceController() = default;

void WorkspaceController::start() {
    m_session.start();
}

// ---- outline commands ----------------------------------------------------------------------

void WorkspaceController::addTask(std::optional<int> atIndex, std::int64_t level) {
    if (!m_document.hasSelection()) {
        return;
    }
    const int n = static_cast<int>(m_document.currentTasks().size());
    const int pos = (atIndex && *atIndex >= 0 && *atIndex < n) ? *atIndex + 1 : n;
    Task task = newTask();
    task.indentLevel = std::clamp<std::int64_t>(level, 0, outlineshape::kMaxIndent);
    const std::string id = task.id;
    const UndoContext before = m_focus.captureContext();
    UndoContext after = before;
    after.focus = UndoContext::Focus::Task;
    after.focusId = id;
    after.caret = {};
    std::vector<Task> added;
    added.push_back(std::move(task));
    push(new InsertTasksCommand(m_document, before, after, pos, std::move(added)));
    m_document.setEditState(id, CaretState{0, 0});
    m_focus.requestFocus(id, 0, 0);
}

void WorkspaceController::removeTask(const std::string& taskId, bool focusPrev) {
    removeRows({taskId}, focusPrev);
}

void WorkspaceController::indent(const std::string& taskId, int delta) {
    indentRows({taskId}, delta);
}

void WorkspaceController::edit(const std::string& taskId, const QString& title) {
    const auto [task, row] = m_document.findTask(taskId);
    if (!task) {
        return;
    }
    const QString oldTitle = QString::fromStdString(task->title);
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
    const CaretState* state = m_document.editState(taskId);
    const auto [before, after] =
        typingContexts(m_focus.captureContext(), UndoContext::Focus::Task, taskId,
                       state ? *state : CaretState{stretch.start, stretch.oldEnd}, stretch);
    Task changed = fieldsOf(*task);
    changed.title = title.toStdString();
    m_focus.markTypedIn(taskId);
    push(new ChangeTaskCommand(m_document, before, after, fieldsOf(*task), changed, true));
}

void WorkspaceController::toggle(const std::string& taskId) {
    const auto [task, row] = m_document.findTask(taskId);
    if (!task) {
        return;
    }
    Task changed = fieldsOf(*task);
    changed.completed = !changed.completed;
    const UndoContext context = m_focus.captureContext();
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
    const int from = std::clamp(std::min(selection.anchor, selection.cursor), 0, length);
    const int to = std::clamp(std::max(selection.anchor, selection.cursor), 0, length);
    Task newRow = fieldsOf(task);
    newRow.title = (title.left(from) + lines.front().text + title.mid(to)).toStdString();
    if (title.isEmpty()) {
        // Pasted into an empty row, the first line is that row whole: copied rows come back
        // as they were.
        newRow.completed = lines.front().completed;
    }
    const int rowCaret = from + static_cast<int>(lines.front().text.size());

    std::vector<Task> added;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::int64_t level = std::clamp<std::int64_t>(
            task.indentLevel + lines[i].depth - lines.front().depth, 0, outlineshape::kMaxIndent);
        added.emplace_back(newId(), lines[i].text.toStdString(), lines[i].completed, level);
    }

    UndoContext before = m_focus.captureContext();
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
    push(new PasteLinesCommand(m_document, before, after, fieldsOf(task), newRow, row, added));
    m_document.setEditState(taskId, CaretState{rowCaret, rowCaret});
    m_document.setEditState(after.focusId, after.caret);
    m_focus.requestFocus(after.focusId, after.caret.anchor, after.caret.cursor);
}

// ---- project, workspace and database commands ---------------------------------------------

void WorkspaceController::addProject() {
    push(new AddProjectCommand(m_document, m_focus.captureContext(),
                               Project(newId(), "Novo projeto")));
}

void WorkspaceController::renameProject(int index, const QString& name) {
    const Project* project = m_document.projectAt(index);
    if (!project) {
        return;
    }
    const std::string newName = name.toStdString();
    if (project->name == newName) {
        m_document.refreshProject(index);
        m_session.autosave().schedule();
        return;
    }
    const UndoContext context = m_focus.captureContext();
    push(new RenameProjectCommand(m_document, context, project->id, project->name, newName));
}

void WorkspaceController::deleteProject(int index) {
    const Project* project = m_document.projectAt(index);
    if (!project) {
        return;
    }
    const UndoContext before = m_focus.captureContext();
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
    if (*result == current) {
        m_document.setWorkspaceName(*result);
        return;
    }
    push(new RenameWorkspaceCommand(m_document, m_focus.captureContext(), current, *result));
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
    push(new AddNoteCommand(m_document, m_focus.captureContext(), m_document.selectedProjectId(),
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
    const auto [before, after] = typingContexts(m_focus.captureContext(), UndoContext::Focus::Note,
                                                noteId, {stretch.start, stretch.oldEnd}, stretch);
    m_focus.markTypedIn(noteId);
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
    const UndoContext context = m_focus.captureContext();
    push(new ChangeNoteCommand(m_document, context, context, m_document.selectedProjectId(), *note,
                               note->copyWith(std::nullopt, color), false));
}

void WorkspaceController::deleteNote(const std::string& noteId) {
    int pos = 0;
    const Note* note = findCurrentNote(m_document, noteId, &pos);
    if (!note) {
        return;
    }
    push(new DeleteNoteCommand(m_document, m_focus.captureContext(), m_document.selectedProjectId(),
                               pos, *note));
}

void WorkspaceController::revealNotes() {
    // Goes through the toggle so that viewModeChanged() is emitted, and only when the panel is
    // closed, since a toggle would otherwise shut it.
    if (!m_showNotes) {
        toggleNotesPanel();
    }
}

} // namespace quillbox
