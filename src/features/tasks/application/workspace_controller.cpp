/*
 * Holds the workspace in memory (projects with their tasks, notes by project id, the selected
 * project) and carries out the commands that change it. A typical command finds its record,
 * changes it between the models' begin and end calls or reports the changed rows, emits signals
 * and restarts the auto-save timer. When the timer fires, a snapshot goes to the storage, whose
 * result comes back through a callback and updates the save status. Loading replaces the whole
 * state at once, and saving is refused until it has finished. Both list models read the same
 * project vector, so changes to it must be announced to each model they affect.
 */
#include "features/tasks/application/workspace_controller.h"

#include "core/storage/file_queue.h"
#include "core/uuid.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace quillbox {

namespace {

const QString kTitlePrefix = QStringLiteral("Quillbox \u2014 ");

// Caret positions in Qt count UTF-16 units, not the bytes of the stored UTF-8. An accented "é" is
// two bytes but one unit, and an emoji outside the basic plane is four bytes and two units.
int utf16Length(const std::string& text) {
    return static_cast<int>(QString::fromStdString(text).size());
}

} // namespace

// One task done of eight gives 0.125, then 12.5, shown as 13. An empty list counts as 0 and avoids
// a division by zero.
int Progress::percent() const {
    if (total <= 0) {
        return 0;
    }
    // Same order as written on screen: the quotient first, then the scaling; std::round
    // rounds halves away from zero.
    return static_cast<int>(std::round(static_cast<double>(done) / total * 100.0));
}

WorkspaceController::WorkspaceController(const QString& databasePath, WorkspaceHost& host,
                                         WorkspaceDialogs& dialogs, QObject* parent)
    : QObject(parent), m_databasePath(databasePath), m_host(host), m_dialogs(dialogs),
      m_storage(databasePath), m_outlineModel(*this), m_projectModel(*this) {
    // Single-shot, so one burst of changes leads to one save. Loading does not begin here but in
    // start(), which lets the owner connect signals first.
    m_autoSaveTimer.setSingleShot(true);
    m_autoSaveTimer.setInterval(kAutoSaveDelayMs);
    connect(&m_autoSaveTimer, &QTimer::timeout, this, [this] { forceSave(); });
}

WorkspaceController::~WorkspaceController() {
    // The save is queued on the file's worker and runs even though nobody waits for its
    // result any more.
    flushPendingSave();
}

void WorkspaceController::start() {
    load();
}

// ---- state ---------------------------------------------------------------------------------

const std::vector<Task>& WorkspaceController::currentTasks() const {
    // The function returns a reference, so the empty list has to be static to outlive the call.
    static const std::vector<Task> kEmpty;
    // The index is -1 once the last project has been deleted, so it is checked before the cast to
    // an unsigned type.
    if (m_selectedIndex < 0 || static_cast<std::size_t>(m_selectedIndex) >= m_projects.size()) {
        return kEmpty;
    }
    return m_projects[static_cast<std::size_t>(m_selectedIndex)].tasks;
}

std::vector<Task>* WorkspaceController::currentTasksMutable() {
    // A null result tells the commands that no project is selected, and they return without
    // changing anything.
    if (m_selectedIndex < 0 || static_cast<std::size_t>(m_selectedIndex) >= m_projects.size()) {
        return nullptr;
    }
    return &m_projects[static_cast<std::size_t>(m_selectedIndex)].tasks;
}

// Finds the selected project's notes by id, and adds an empty entry when there is none. Use the
// returned pointer at once and do not keep it, as entries added later may move the vector it
// points to.
std::vector<Note>* WorkspaceController::currentNotesMutable() {
    if (m_selectedIndex < 0 || static_cast<std::size_t>(m_selectedIndex) >= m_projects.size()) {
        return nullptr;
    }
    const std::string& id = m_projects[static_cast<std::size_t>(m_selectedIndex)].id;
    for (auto& [projectId, notes] : m_notesByProject) {
        if (projectId == id) {
            return &notes;
        }
    }
    m_notesByProject.emplace_back(id, std::vector<Note>{});
    return &m_notesByProject.back().second;
}

// Not const, because merely reading the notes can add the project's entry.
const std::vector<Note>& WorkspaceController::currentNotes() {
    static const std::vector<Note> kEmpty;
    auto* notes = currentNotesMutable();
    return notes ? *notes : kEmpty;
}

Progress WorkspaceController::progressOf(const std::vector<Task>& tasks) {
    Progress p;
    // Each task counts once whatever its indent, so a parent weighs the same as its subtasks.
    p.total = static_cast<int>(tasks.size());
    for (const Task& task : tasks) {
        p.done += task.completed ? 1 : 0;
    }
    return p;
}

Progress WorkspaceController::progress() const {
    return progressOf(currentTasks());
}

void WorkspaceController::ensureNodes(const Task& task) {
    // A fresh state puts the caret after the title, where a click-less focus would put it.
    if (m_editStates.find(task.id) == m_editStates.end()) {
        const int end = utf16Length(task.title);
        m_editStates.emplace(task.id, TaskEditState{end, end});
    }
}

const TaskEditState* WorkspaceController::editState(const std::string& taskId) const {
    auto it = m_editStates.find(taskId);
    return it == m_editStates.end() ? nullptr : &it->second;
}

void WorkspaceController::setEditState(const std::string& taskId, TaskEditState state) {
    m_editStates[taskId] = state;
}

// Searches the selected project only and returns -1 for a task that lives elsewhere or not at all.
int WorkspaceController::rowOf(const std::string& taskId) const {
    const auto& tasks = currentTasks();
    const int n = static_cast<int>(tasks.size());
    // Typing hits the same row again and again, so try the last answer first.
    if (m_rowHint >= 0 && m_rowHint < n && tasks[static_cast<std::size_t>(m_rowHint)].id == taskId) {
        return m_rowHint;
    }
    for (int i = 0; i < n; ++i) {
        if (tasks[static_cast<std::size_t>(i)].id == taskId) {
            m_rowHint = i;
            return i;
        }
    }
    return -1;
}

// Writes one array per project id, in the order the notes are held. A project whose notes are
// empty still gets an empty array.
Json WorkspaceController::serializeNotes() const {
    Json map = Json::object();
    for (const auto& [projectId, notes] : m_notesByProject) {
        Json list = Json::array();
        for (const Note& note : notes) {
            list.push_back(note.toJson());
        }
        map[projectId] = std::move(list);
    }
    return map;
}

// ---- loading -------------------------------------------------------------------------------

void WorkspaceController::load() {
    // Passing this as the context ties the callback to the controller's lifetime.
    m_storage.loadWorkspace(this, [this](LoadResult result) { applyLoad(std::move(result)); });
}

// Takes over a finished load, or falls back to one default project if the workspace or a note
// could not be read. The new state is complete before the model resets end and the signals go out,
// so listeners never see half of it.
void WorkspaceController::applyLoad(LoadResult result) {
    std::vector<Project> projects;
    NotesByProject notes;
    std::optional<QString> name;
    bool ok = result.workspace.has_value();
    if (ok) {
        // Notes are read in full before anything is taken over, so a note that fails to read
        // leaves the same fall-back as a project that fails to read.
        try {
            // Conversion goes into a local list, so an exception halfway leaves the members
            // untouched and only clears ok.
            for (auto& [projectId, rawNotes] : result.workspace->notesRaw) {
                std::vector<Note> list;
                list.reserve(rawNotes.size());
                for (const Json& raw : rawNotes) {
                    list.push_back(Note::fromJson(raw));
                }
                notes.emplace_back(projectId, std::move(list));
            }
        } catch (const std::exception&) {
            ok = false;
        }
    }
    // Both models draw on m_projects, so both resets must begin before it is cleared.
    m_outlineModel.beginResetModel();
    m_projectModel.beginResetModel();
    m_projects.clear();
    m_notesByProject.clear();
    if (ok) {
        projects = std::move(result.workspace->projects);
        // A readable file without projects also gets a default one, so a finished load leaves at
        // least one project and index 0 is valid.
        if (projects.empty()) {
            projects.emplace_back(newId(), "Projeto 1");
        }
        m_projects = std::move(projects);
        m_notesByProject = std::move(notes);
        // A missing or empty stored name leaves the current name as it is.
        if (result.workspace->workspaceName && !result.workspace->workspaceName->empty()) {
            name = QString::fromStdString(*result.workspace->workspaceName);
        }
    } else {
        m_projects.emplace_back(newId(), "Projeto 1");
        // The stored records could not be read; keep that file aside before the first save
        // replaces it.
        m_keepStoredFileAside = true;
    }
    m_selectedIndex = 0;
    // Cleared before the signals below, so that a listener which asks for a save is not refused.
    m_loading = false;
    if (name) {
        m_workspaceName = *name;
    }
    // The resets end only after the selection is set, because views read rows again at this point
    // and the outline's rows depend on the selected project.
    m_projectModel.endResetModel();
    m_outlineModel.endResetModel();

    emit loadingChanged();
    emit projectsChanged();
    emit selectionChanged();
    emit notesChanged();
    emit workspaceNameChanged();
    if (ok) {
        m_host.setWindowTitle(kTitlePrefix + m_workspaceName);
    }
}

void WorkspaceController::loadCurrentTasksFromSelectedProject() {
    // Edit states are made when a row first needs one; nothing to prepare up front.
}

// ---- saving --------------------------------------------------------------------------------

void WorkspaceController::scheduleAutoSave() {
    // Starting a running timer restarts it, so the save comes one full delay after the last change
    // and not after the first.
    m_autoSaveTimer.start();
}

// Copies everything the save needs, so edits made while the write is under way cannot alter it.
SaveRequest WorkspaceController::snapshot() const {
    SaveRequest request;
    request.projects = m_projects;
    request.notesByProject = serializeNotes();
    request.workspaceName = m_workspaceName.toStdString();
    request.setAsideExisting = m_keepStoredFileAside;
    return request;
}

// Sends a snapshot to the storage without checking m_loading. The callers, forceSave and
// flushPendingSave, make that check.
void WorkspaceController::startSave(std::function<void(bool ok)> done) {
    SaveRequest request = snapshot();
    const bool keptAside = request.setAsideExisting;
    // Cleared as soon as the request has taken it, so a second save started before the first
    // reports back does not ask to set the file aside again.
    m_keepStoredFileAside = false;
    ++m_savesInFlight;
    m_storage.saveProjects(std::move(request), this,
                           [this, keptAside, done = std::move(done)](SaveResult result) {
                               --m_savesInFlight;
                               if (!result.ok && keptAside) {
                                   m_keepStoredFileAside = true; // still there; try again
                               }
                               // The status is updated first, so a slot on saved() already sees
                               // the current failure state.
                               setSaveFailed(!result.ok, result.error);
                               emit saved(result.ok);
                               // Runs last because the callback from openDatabase makes the host
                               // change databases. Nothing after it touches the controller.
                               if (done) {
                                   done(result.ok);
                               }
                           });
}

void WorkspaceController::forceSave(std::function<void(bool ok)> done) {
    // This save includes whatever the timer was waiting to write, so the timer must not start
    // another.
    m_autoSaveTimer.stop();
    if (m_loading) {
        // Saving now would write the still-empty workspace over the file being loaded.
        if (done) {
            done(false);
        }
        return;
    }
    startSave(std::move(done));
}

void WorkspaceController::flushPendingSave() {
    // A running timer means there is a change not yet handed to the storage. Without one, nothing
    // is written.
    if (m_autoSaveTimer.isActive()) {
        m_autoSaveTimer.stop();
        if (!m_loading) {
            startSave({});
        }
    }
}

void WorkspaceController::setSaveFailed(bool failed, const QString& error) {
    // Repeated results with the same outcome and message emit nothing, so a run of successful
    // saves does not keep refreshing the status.
    if (failed == m_lastSaveFailed && error == m_lastSaveError) {
        return;
    }
    m_lastSaveFailed = failed;
    m_lastSaveError = failed ? error : QString();
    emit saveStatusChanged();
}

// ---- outline commands ----------------------------------------------------------------------

void WorkspaceController::requestFocus(const std::string& taskId, int anchor, int cursor) {
    // The id is copied because the timer fires after this call has returned, when the caller's
    // string may be gone.
    const QString id = QString::fromStdString(taskId);
    // After the next frame, when the rows of this change exist.
    QTimer::singleShot(0, this, [this, id, anchor, cursor] { emit focusRequested(id, anchor, cursor); });
}

void WorkspaceController::outlineRowsChanged(int first, int last) {
    const int n = static_cast<int>(currentTasks().size());
    // Callers may pass neighbours that do not exist. For the first row of an outline, addTask
    // passes -1 to -1, which becomes 0 to -1: no row is reported, but outlineChanged is still
    // emitted.
    first = std::max(first, 0);
    last = std::min(last, n - 1);
    if (first <= last) {
        emit m_outlineModel.dataChanged(m_outlineModel.index(first), m_outlineModel.index(last));
    }
    emit outlineChanged();
}

void WorkspaceController::projectRowChanged(int row) {
    // The range check lets callers pass an index that may no longer be valid, such as the previous
    // selection after all projects were deleted.
    if (row >= 0 && static_cast<std::size_t>(row) < m_projects.size()) {
        emit m_projectModel.dataChanged(m_projectModel.index(row), m_projectModel.index(row));
    }
}

void WorkspaceController::addTask(std::optional<int> atIndex) {
    auto* tasks = currentTasksMutable();
    if (!tasks) {
        return;
    }
    const int n = static_cast<int>(tasks->size());
    // The new task goes below the given row: with four tasks, index 1 gives position 2. No index,
    // or one outside 0 to 3, gives position 4, the end.
    const int pos = (atIndex && *atIndex >= 0 && *atIndex < n) ? *atIndex + 1 : n;
    Task task = newTask();
    // The id is copied now because the task is moved into the vector below.
    const std::string id = task.id;
    // Qt requires the begin call before the data changes and the end call after it, or views and
    // persistent indexes go out of step.
    m_outlineModel.beginInsertRows({}, pos, pos);
    tasks->insert(tasks->begin() + pos, std::move(task));
    m_outlineModel.endInsertRows();
    // The row above may have stopped being a parent.
    outlineRowsChanged(pos - 1, pos - 1);
    // The new task raises the project's total, so its figure in the project list has to be painted
    // again.
    projectRowChanged(m_selectedIndex);
    ensureNodes((*tasks)[static_cast<std::size_t>(pos)]);
    m_editStates[id] = TaskEditState{0, 0};
    requestFocus(id, 0, 0);
    scheduleAutoSave();
}

// Removes the task and moves the focus to a neighbour. With rows A, B, C, removing B picks A if
// focusPrev is set and C otherwise. At either end the other neighbour is used, and removing the
// only task leaves nothing to focus.
void WorkspaceController::removeTask(const std::string& taskId, bool focusPrev) {
    auto* tasks = currentTasksMutable();
    if (!tasks) {
        return;
    }
    const int i = rowOf(taskId);
    if (i < 0) {
        return;
    }
    const int n = static_cast<int>(tasks->size());
    int target = -1;
    if (focusPrev) {
        target = i > 0 ? i - 1 : (i + 1 < n ? i + 1 : -1);
    } else {
        target = i + 1 < n ? i + 1 : (i > 0 ? i - 1 : -1);
    }
    // The target is remembered by id, since its row number may change with the removal.
    std::string targetId = target >= 0 ? (*tasks)[static_cast<std::size_t>(target)].id : std::string();

    m_outlineModel.beginRemoveRows({}, i, i);
    tasks->erase(tasks->begin() + i);
    m_outlineModel.endRemoveRows();
    m_editStates.erase(taskId);
    // The row above may have lost its only child, which changes how it is shown.
    outlineRowsChanged(i - 1, i - 1);
    projectRowChanged(m_selectedIndex);

    if (!targetId.empty()) {
        // Looked up again because rows below the removed one have moved up: when row 2 is removed,
        // the target at row 3 is now at row 2.
        const int row = rowOf(targetId);
        if (row >= 0) {
            const Task& t = (*tasks)[static_cast<std::size_t>(row)];
            ensureNodes(t);
            const int end = utf16Length(t.title);
            // The caret goes to the end of the neighbour's title, replacing any position stored
            // for it.
            m_editStates[targetId] = TaskEditState{end, end};
            requestFocus(targetId, end, end);
        }
    }
    scheduleAutoSave();
}

namespace {

// The record with this id: first in the given outline (with its row), then anywhere.
std::pair<Task*, int> findTask(std::vector<Project>& projects, std::vector<Task>* current,
                               int currentRow, const std::string& id) {
    // The row must come from rowOf for this same id and outline. It is used as given, without
    // comparing ids again.
    if (current && currentRow >= 0) {
        return {&(*current)[static_cast<std::size_t>(currentRow)], currentRow};
    }
    for (auto& project : projects) {
        for (auto& task : project.tasks) {
            if (task.id == id) {
                // A row of -1 tells the caller that the task is outside the visible outline, so
                // there is no outline row to refresh. The pointer is good only until a task or
                // project vector changes.
                return {&task, -1};
            }
        }
    }
    return {nullptr, -1};
}

} // namespace

void WorkspaceController::indent(const std::string& taskId, int delta) {
    auto [task, row] = findTask(m_projects, currentTasksMutable(), rowOf(taskId), taskId);
    if (!task) {
        return;
    }
    const std::int64_t level = task->indentLevel + delta;
    // Clamping makes further steps at either end harmless: level 0 with a delta of -1 stays at 0.
    task->indentLevel = std::clamp<std::int64_t>(level, 0, kMaxIndent);
    if (row >= 0) {
        // The row above is included because whether it is a parent depends on the level of the row
        // that follows it.
        outlineRowsChanged(row - 1, row);
    }
    scheduleAutoSave();
}

// Changes the title only. Progress does not depend on it, so the project row is not repainted with
// each typed letter.
void WorkspaceController::edit(const std::string& taskId, const QString& title) {
    auto [task, row] = findTask(m_projects, currentTasksMutable(), rowOf(taskId), taskId);
    if (!task) {
        return;
    }
    task->title = title.toStdString();
    if (row >= 0) {
        outlineRowsChanged(row, row);
    }
    scheduleAutoSave();
}

void WorkspaceController::toggle(const std::string& taskId) {
    auto [task, row] = findTask(m_projects, currentTasksMutable(), rowOf(taskId), taskId);
    if (!task) {
        return;
    }
    task->completed = !task->completed;
    if (row >= 0) {
        outlineRowsChanged(row, row);
        projectRowChanged(m_selectedIndex);
    } else {
        // The task belongs to some project other than the selected one and findTask does not say
        // which, so all project rows are refreshed.
        emit m_projectModel.dataChanged(m_projectModel.index(0),
                                        m_projectModel.index(m_projectModel.rowCount() - 1));
    }
    scheduleAutoSave();
}

// ---- project, workspace and database commands ---------------------------------------------

void WorkspaceController::selectProject(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_projects.size()) {
        return;
    }
    // Kept so that the row losing the mark can be repainted as well as the one gaining it.
    const int previous = m_selectedIndex;
    m_outlineModel.beginResetModel();
    m_selectedIndex = index;
    m_rowHint = 0;
    m_outlineModel.endResetModel();
    currentNotesMutable(); // records an entry for the project, as showing its notes does
    projectRowChanged(previous);
    projectRowChanged(index);
    // No save is scheduled, as the selection is not part of the snapshot. After a load the first
    // project is selected.
    emit selectionChanged();
    emit projectsChanged();
    emit notesChanged();
}

void WorkspaceController::addProject() {
    // The size before the insertion is the new project's index, which is then used to select it.
    const int row = static_cast<int>(m_projects.size());
    m_projectModel.beginInsertRows({}, row, row);
    m_projects.emplace_back(newId(), "Novo projeto");
    m_projectModel.endInsertRows();
    selectProject(row);
    scheduleAutoSave();
}

void WorkspaceController::renameProject(int index, const QString& name) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_projects.size()) {
        return;
    }
    // The id stays the same, so the notes, which are found by project id, remain with the renamed
    // project.
    m_projects[static_cast<std::size_t>(index)].name = name.toStdString();
    projectRowChanged(index);
    emit projectsChanged();
    scheduleAutoSave();
}

void WorkspaceController::deleteProject(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_projects.size()) {
        return;
    }
    // The outline shows tasks stored inside the projects, so its reset has to enclose the removal
    // from the project list.
    m_outlineModel.beginResetModel();
    m_projectModel.beginRemoveRows({}, index, index);
    m_projects.erase(m_projects.begin() + index);
    const int count = static_cast<int>(m_projects.size());
    // Deleting the last of three projects while it is selected moves the selection from 2 to 1.
    // Deleting the only project gives -1, which means no selection.
    if (m_selectedIndex >= count) {
        m_selectedIndex = count - 1;
    }
    m_projectModel.endRemoveRows();
    m_rowHint = 0;
    m_outlineModel.endResetModel();
    // With no projects left, count - 1 would be -1 and there would be no row to report.
    if (count > 0) {
        emit m_projectModel.dataChanged(m_projectModel.index(0), m_projectModel.index(count - 1));
    }
    loadCurrentTasksFromSelectedProject();
    emit projectsChanged();
    emit selectionChanged();
    emit notesChanged();
    scheduleAutoSave();
}

void WorkspaceController::renameWorkspace() {
    // The dialog may process events while it is open, and the controller could be destroyed
    // meanwhile. The guarded pointer is therefore tested before any member is used.
    QPointer<WorkspaceController> self(this);
    const std::optional<QString> result = m_dialogs.askWorkspaceName(m_workspaceName);
    if (!self || !result || result->isEmpty()) {
        return;
    }
    m_workspaceName = *result;
    emit workspaceNameChanged();
    m_host.setWindowTitle(kTitlePrefix + m_workspaceName);
    scheduleAutoSave();
}

void WorkspaceController::newDatabase() {
    QPointer<WorkspaceController> self(this);
    std::optional<QString> chosen = m_dialogs.askNewDatabasePath();
    if (!self || !chosen || chosen->isEmpty()) {
        return;
    }
    QString path = *chosen;
    // A name typed as "work" becomes "work.qbxdb", and one that already has the ending is kept.
    if (!path.endsWith(QStringLiteral(".qbxdb"))) {
        path += QStringLiteral(".qbxdb");
    }
    // A change of the last 400 ms goes to the current file first; the new file's first
    // content is then written through the same per-file queue, after anything pending there.
    flushPendingSave();
    auto queue = FileQueue::forPath(path);
    // Shared between this function and the queued job, so the flag stays valid for whichever of
    // them finishes last.
    auto ok = std::make_shared<bool>(false);
    queue->post([path, ok] {
        QFileInfo info(path);
        // Creates missing folders first, since opening the file for writing would not.
        QDir().mkpath(info.absolutePath());
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and replaces the target at commit. With the
        // fallback off, a folder that allows no temporary file makes the open fail, and an
        // existing file is not overwritten in place.
        file.setDirectWriteFallback(false);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("{\"projects\":[]}");
            *ok = file.commit();
        }
    });
    queue->drain(); // a 15-byte write; the switch must follow it
    // If the write failed, the host is not told to switch and the current database stays in use.
    if (!self || !*ok) {
        return;
    }
    m_host.changeDatabasePath(path);
}

void WorkspaceController::openDatabase() {
    QPointer<WorkspaceController> self(this);
    std::optional<QString> chosen = m_dialogs.askOpenDatabasePath();
    if (!self || !chosen || chosen->isEmpty()) {
        return;
    }
    const QString path = *chosen;
    if (m_loading) {
        // Nothing has been loaded that could be lost.
        m_host.changeDatabasePath(path);
        return;
    }
    // The switch waits for the save to succeed. If it fails, the user stays on the current
    // database and the unsaved changes remain in memory.
    forceSave([self, path](bool ok) {
        if (ok && self) {
            self->m_host.changeDatabasePath(path);
        }
    });
}

void WorkspaceController::toggleFocusMode() {
    // The view modes are not part of the snapshot, so switching one does not schedule a save.
    m_focusMode = !m_focusMode;
    emit viewModeChanged();
}

void WorkspaceController::toggleNotesPanel() {
    m_showNotes = !m_showNotes;
    emit viewModeChanged();
}

// ---- note commands -------------------------------------------------------------------------

void WorkspaceController::addNote() {
    auto* notes = currentNotesMutable();
    if (!notes) {
        return;
    }
    // New notes go to the front, so the newest is listed first.
    notes->insert(notes->begin(), Note(newId()));
    emit notesChanged();
    scheduleAutoSave();
}

namespace {

// Returns end() for an unknown id, which callers must check before using the result. The iterator
// is valid only until the vector changes.
std::vector<Note>::iterator findNote(std::vector<Note>& notes, const std::string& id) {
    return std::find_if(notes.begin(), notes.end(), [&](const Note& n) { return n.id == id; });
}

} // namespace

// Replaces the note with a changed copy in the same position, so the order of the notes is kept.
// An unknown id changes nothing and schedules no save.
void WorkspaceController::editNote(const std::string& noteId, const QString& text) {
    auto* notes = currentNotesMutable();
    if (!notes) {
        return;
    }
    auto it = findNote(*notes, noteId);
    if (it == notes->end()) {
        return;
    }
    *it = it->copyWith(text.toStdString());
    emit notesChanged();
    scheduleAutoSave();
}

void WorkspaceController::editNoteColor(const std::string& noteId, Argb color) {
    auto* notes = currentNotesMutable();
    if (!notes) {
        return;
    }
    auto it = findNote(*notes, noteId);
    if (it == notes->end()) {
        return;
    }
    *it = it->copyWith(std::nullopt, color);
    emit notesChanged();
    scheduleAutoSave();
}

void WorkspaceController::deleteNote(const std::string& noteId) {
    auto* notes = currentNotesMutable();
    if (!notes) {
        return;
    }
    auto it = findNote(*notes, noteId);
    if (it == notes->end()) {
        return;
    }
    // Only the note is removed. The project's entry stays even when its list becomes empty.
    notes->erase(it);
    emit notesChanged();
    scheduleAutoSave();
}

} // namespace quillbox
