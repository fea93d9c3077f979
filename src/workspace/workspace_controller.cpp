#include "workspace/workspace_controller.h"

#include "core/records/uuid.h"
#include "core/storage/file_queue.h"
#include "workspace/undo_commands.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace quillbox {

namespace {

const QString kTitlePrefix = QStringLiteral("Quillbox \u2014 ");

int utf16Length(const std::string& text) {
    return static_cast<int>(QString::fromStdString(text).size());
}

// Where two versions of a text differ: the common start ends at `start`; the changed stretch
// runs to `oldEnd` in the old text and to `newEnd` in the new one.
struct ChangedStretch {
    int start = 0;
    int oldEnd = 0;
    int newEnd = 0;
};

ChangedStretch changedStretch(const QString& before, const QString& after) {
    const auto oldSize = static_cast<int>(before.size());
    const auto newSize = static_cast<int>(after.size());
    const int shorter = std::min(oldSize, newSize);
    int start = 0;
    while (start < shorter && before[start] == after[start]) {
        ++start;
    }
    int tail = 0;
    while (tail < shorter - start && before[oldSize - 1 - tail] == after[newSize - 1 - tail]) {
        ++tail;
    }
    return {start, oldSize - tail, newSize - tail};
}

} // namespace

std::vector<PastedLine> parsePastedLines(const QString& text) {
    struct Marker {
        QLatin1StringView text;
        bool completed;
    };
    // Longest first, so "- [x] " is not read as "- ".
    static const Marker kMarkers[] = {{QLatin1StringView("- [ ] "), false},
                                      {QLatin1StringView("- [x] "), true},
                                      {QLatin1StringView("- [X] "), true},
                                      {QLatin1StringView("- "), false},
                                      {QLatin1StringView("* "), false}};
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::vector<PastedLine> lines;
    for (const QString& line : normalized.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) {
            continue;
        }
        // Half levels: a tab is two, a space one.
        int halves = 0;
        qsizetype i = 0;
        for (; i < line.size(); ++i) {
            if (line[i] == QLatin1Char('\t')) {
                halves += 2;
            } else if (line[i] == QLatin1Char(' ')) {
                halves += 1;
            } else {
                break;
            }
        }
        PastedLine pasted;
        pasted.depth = halves / 2;
        QStringView rest = QStringView(line).mid(i);
        for (const Marker& marker : kMarkers) {
            // A box with nothing after it is an empty task.
            if (rest.startsWith(marker.text) || rest == marker.text.chopped(1)) {
                rest = rest.mid(std::min(marker.text.size(), rest.size()));
                pasted.completed = marker.completed;
                break;
            }
        }
        pasted.text = rest.toString();
        lines.push_back(std::move(pasted));
    }
    return lines;
}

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
    m_autoSaveTimer.setSingleShot(true);
    m_autoSaveTimer.setInterval(kAutoSaveDelayMs);
    connect(&m_autoSaveTimer, &QTimer::timeout, this, [this] { forceSave(); });
    m_clock.start();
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
    static const std::vector<Task> kEmpty;
    if (m_selectedIndex < 0 || static_cast<std::size_t>(m_selectedIndex) >= m_projects.size()) {
        return kEmpty;
    }
    return m_projects[static_cast<std::size_t>(m_selectedIndex)].tasks;
}

std::vector<Task>* WorkspaceController::currentTasksMutable() {
    if (m_selectedIndex < 0 || static_cast<std::size_t>(m_selectedIndex) >= m_projects.size()) {
        return nullptr;
    }
    Project& project = m_projects[static_cast<std::size_t>(m_selectedIndex)];
    outlineTouched(project.id);
    return &project.tasks;
}

std::uint64_t WorkspaceController::outlineRevision(const std::string& projectId) const {
    const auto it = m_outlineRevisions.find(projectId);
    return it == m_outlineRevisions.end() ? 0 : it->second;
}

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

const std::vector<Note>& WorkspaceController::currentNotes() {
    static const std::vector<Note> kEmpty;
    auto* notes = currentNotesMutable();
    return notes ? *notes : kEmpty;
}

Progress WorkspaceController::progressOf(const std::vector<Task>& tasks) {
    Progress p;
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

int WorkspaceController::rowOf(const std::string& taskId) const {
    const auto& tasks = currentTasks();
    const int n = static_cast<int>(tasks.size());
    // Typing hits the same row again and again, so try the last answer first.
    if (m_rowHint >= 0 && m_rowHint < n &&
        tasks[static_cast<std::size_t>(m_rowHint)].id == taskId) {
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
    m_storage.loadWorkspace(this, [this](LoadResult result) { applyLoad(std::move(result)); });
}

void WorkspaceController::applyLoad(LoadResult result) {
    std::vector<Project> projects;
    NotesByProject notes;
    std::optional<QString> name;
    bool ok = result.workspace.has_value();
    if (ok) {
        // Notes are read in full before anything is taken over, so a note that fails to read
        // leaves the same fall-back as a project that fails to read.
        try {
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
    m_outlineModel.beginResetModel();
    m_projectModel.beginResetModel();
    m_projects.clear();
    m_notesByProject.clear();
    if (ok) {
        projects = std::move(result.workspace->projects);
        if (projects.empty()) {
            projects.emplace_back(newId(), "Projeto 1");
        }
        m_projects = std::move(projects);
        m_notesByProject = std::move(notes);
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
    m_loading = false;
    if (name) {
        m_workspaceName = *name;
    }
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
    m_autoSaveTimer.start();
}

SaveRequest WorkspaceController::snapshot() const {
    SaveRequest request;
    // Only outlines changed since the last save are copied (a project of ten thousand tasks
    // takes milliseconds); the others go as the text that save stored.
    request.projects.reserve(m_projects.size());
    request.storedOutlines.reserve(m_projects.size());
    for (const Project& project : m_projects) {
        const auto saved = m_savedOutlines.find(project.id);
        if (saved != m_savedOutlines.end() &&
            saved->second.revision == outlineRevision(project.id) &&
            saved->second.taskCount == project.tasks.size()) {
            request.projects.emplace_back(project.id, project.name);
            request.storedOutlines.push_back(saved->second.text);
        } else {
            request.projects.push_back(project);
            request.storedOutlines.emplace_back();
        }
    }
    request.notesByProject = serializeNotes();
    request.workspaceName = m_workspaceName.toStdString();
    request.setAsideExisting = m_keepStoredFileAside;
    return request;
}

void WorkspaceController::startSave(std::function<void(bool ok)> done) {
    SaveRequest request = snapshot();
    const bool keptAside = request.setAsideExisting;
    m_keepStoredFileAside = false;
    ++m_savesInFlight;
    // What each outline was when the snapshot was taken, to know whether the text the save
    // stored still describes it.
    std::vector<SavedOutline> taken;
    taken.reserve(m_projects.size());
    for (const Project& project : m_projects) {
        taken.push_back({outlineRevision(project.id), project.tasks.size(), {}});
    }
    std::vector<std::string> ids;
    ids.reserve(m_projects.size());
    for (const Project& project : m_projects) {
        ids.push_back(project.id);
    }
    m_storage.saveProjects(std::move(request), this,
                           [this, keptAside, taken = std::move(taken), ids = std::move(ids),
                            done = std::move(done)](SaveResult result) mutable {
                               --m_savesInFlight;
                               if (result.ok) {
                                   rememberStoredOutlines(ids, taken, result.storedOutlines);
                               }
                               if (!result.ok && keptAside) {
                                   m_keepStoredFileAside = true; // still there; try again
                               }
                               setSaveFailed(!result.ok, result.error);
                               emit saved(result.ok);
                               if (done) {
                                   done(result.ok);
                               }
                           });
}

void WorkspaceController::rememberStoredOutlines(const std::vector<std::string>& ids,
                                                 const std::vector<SavedOutline>& taken,
                                                 const std::vector<StoredOutline>& texts) {
    // Projects gone or changed since the snapshot are left out: their text is stale. So are
    // projects that share their id with another (a file may hold such): one entry per id
    // could not tell their outlines apart.
    std::unordered_map<std::string, int> uses;
    for (const std::string& id : ids) {
        ++uses[id];
    }
    std::unordered_map<std::string, SavedOutline> kept;
    for (std::size_t i = 0; i < ids.size() && i < texts.size(); ++i) {
        if (texts[i] && uses[ids[i]] == 1 && outlineRevision(ids[i]) == taken[i].revision) {
            kept[ids[i]] = {taken[i].revision, taken[i].taskCount, texts[i]};
        }
    }
    m_savedOutlines = std::move(kept);
}

void WorkspaceController::forceSave(std::function<void(bool ok)> done) {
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
    if (m_autoSaveTimer.isActive()) {
        m_autoSaveTimer.stop();
        if (!m_loading) {
            startSave({});
        }
    }
}

void WorkspaceController::setSaveFailed(bool failed, const QString& error) {
    if (failed == m_lastSaveFailed && error == m_lastSaveError) {
        return;
    }
    m_lastSaveFailed = failed;
    m_lastSaveError = failed ? error : QString();
    emit saveStatusChanged();
}

// ---- outline commands ----------------------------------------------------------------------

void WorkspaceController::requestFocus(const std::string& taskId, int anchor, int cursor) {
    const QString id = QString::fromStdString(taskId);
    // After the next frame, when the rows of this change exist.
    QTimer::singleShot(0, this,
                       [this, id, anchor, cursor] { emit focusRequested(id, anchor, cursor); });
}

void WorkspaceController::outlineRowsChanged(int first, int last) {
    const int n = static_cast<int>(currentTasks().size());
    first = std::max(first, 0);
    last = std::min(last, n - 1);
    if (first <= last) {
        emit m_outlineModel.dataChanged(m_outlineModel.index(first), m_outlineModel.index(last));
    }
    emit outlineChanged();
}

void WorkspaceController::projectRowChanged(int row) {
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
    const int pos = (atIndex && *atIndex >= 0 && *atIndex < n) ? *atIndex + 1 : n;
    Task task = newTask();
    const std::string id = task.id;
    const UndoContext before = captureContext();
    UndoContext after = before;
    after.focus = UndoContext::Focus::Task;
    after.focusId = id;
    after.caret = {};
    std::vector<Task> added;
    added.push_back(std::move(task));
    m_undoStack.push(new InsertTasksCommand(*this, before, after, pos, std::move(added)));
    m_editStates[id] = TaskEditState{0, 0};
    requestFocus(id, 0, 0);
}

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
    const std::string targetId =
        target >= 0 ? (*tasks)[static_cast<std::size_t>(target)].id : std::string();
    const int targetEnd =
        target >= 0 ? utf16Length((*tasks)[static_cast<std::size_t>(target)].title) : 0;

    const UndoContext before = captureContext();
    UndoContext after = before;
    after.focus = targetId.empty() ? UndoContext::Focus::None : UndoContext::Focus::Task;
    after.focusId = targetId;
    after.caret = {targetEnd, targetEnd};
    m_undoStack.push(
        new RemoveTaskCommand(*this, before, after, i, (*tasks)[static_cast<std::size_t>(i)]));

    if (!targetId.empty() && rowOf(targetId) >= 0) {
        m_editStates[targetId] = TaskEditState{targetEnd, targetEnd};
        requestFocus(targetId, targetEnd, targetEnd);
    }
}

namespace {

// The record with this id: first in the given outline (with its row), then anywhere.
std::pair<Task*, int> findTask(std::vector<Project>& projects, std::vector<Task>* current,
                               int currentRow, const std::string& id,
                               const std::function<void(const std::string&)>& touched) {
    if (current && currentRow >= 0) {
        return {&(*current)[static_cast<std::size_t>(currentRow)], currentRow};
    }
    for (auto& project : projects) {
        for (auto& task : project.tasks) {
            if (task.id == id) {
                touched(project.id); // the caller is about to change it
                return {&task, -1};
            }
        }
    }
    return {nullptr, -1};
}

// The fields of a task record without its (always empty) children.
Task fieldsOf(const Task& task) {
    return Task(task.id, task.title, task.completed, task.indentLevel);
}

} // namespace

void WorkspaceController::indent(const std::string& taskId, int delta) {
    auto [task, row] = findTask(m_projects, currentTasksMutable(), rowOf(taskId), taskId,
                                [this](const std::string& id) { outlineTouched(id); });
    if (!task) {
        return;
    }
    const std::int64_t level = std::clamp<std::int64_t>(task->indentLevel + delta, 0, kMaxIndent);
    if (level == task->indentLevel) {
        // Nothing to undo, but the outline is still redrawn and saved.
        if (row >= 0) {
            outlineRowsChanged(row - 1, row);
        }
        scheduleAutoSave();
        return;
    }
    Task changed = fieldsOf(*task);
    changed.indentLevel = level;
    const UndoContext context = captureContext();
    m_undoStack.push(
        new ChangeTaskCommand(*this, context, context, fieldsOf(*task), changed, false));
}

void WorkspaceController::edit(const std::string& taskId, const QString& title) {
    auto [task, row] = findTask(m_projects, currentTasksMutable(), rowOf(taskId), taskId,
                                [this](const std::string& id) { outlineTouched(id); });
    if (!task) {
        return;
    }
    const QString oldTitle = QString::fromStdString(task->title);
    if (oldTitle == title) {
        if (row >= 0) {
            outlineRowsChanged(row, row);
        }
        scheduleAutoSave();
        return;
    }
    // Undo puts the caret back where it was before the change (the row reports its caret
    // after its text), redo at the end of the changed stretch.
    const ChangedStretch stretch = changedStretch(oldTitle, title);
    UndoContext before = captureContext();
    before.focus = UndoContext::Focus::Task;
    before.focusId = taskId;
    const TaskEditState* state = editState(taskId);
    before.caret = state ? *state : TaskEditState{stretch.start, stretch.oldEnd};
    UndoContext after = before;
    after.caret = {stretch.newEnd, stretch.newEnd};
    Task changed = fieldsOf(*task);
    changed.title = title.toStdString();
    m_undoStack.push(new ChangeTaskCommand(*this, before, after, fieldsOf(*task), changed, true));
}

void WorkspaceController::toggle(const std::string& taskId) {
    auto [task, row] = findTask(m_projects, currentTasksMutable(), rowOf(taskId), taskId,
                                [this](const std::string& id) { outlineTouched(id); });
    if (!task) {
        return;
    }
    Task changed = fieldsOf(*task);
    changed.completed = !changed.completed;
    const UndoContext context = captureContext();
    m_undoStack.push(
        new ChangeTaskCommand(*this, context, context, fieldsOf(*task), changed, false));
}

void WorkspaceController::moveTask(const std::string& taskId, int direction) {
    if (direction == 0 || !blockMoveFor(taskId, direction)) {
        return;
    }
    UndoContext context = captureContext();
    context.focus = UndoContext::Focus::Task;
    context.focusId = taskId;
    const TaskEditState* state = editState(taskId);
    context.caret = state ? *state : TaskEditState{};
    m_undoStack.push(new MoveTaskCommand(*this, context, taskId, direction));
    requestFocus(taskId, context.caret.anchor, context.caret.cursor);
}

void WorkspaceController::pasteLines(const std::string& taskId, TaskEditState selection,
                                     const QString& text) {
    const std::vector<PastedLine> lines = parsePastedLines(text);
    auto* tasks = currentTasksMutable();
    const int row = rowOf(taskId);
    if (lines.empty() || !tasks || row < 0) {
        return;
    }
    const Task& task = (*tasks)[static_cast<std::size_t>(row)];
    const QString title = QString::fromStdString(task.title);
    const int length = static_cast<int>(title.size());
    const int from = std::clamp(std::min(selection.anchor, selection.cursor), 0, length);
    const int to = std::clamp(std::max(selection.anchor, selection.cursor), 0, length);
    Task newRow = fieldsOf(task);
    newRow.title = (title.left(from) + lines.front().text + title.mid(to)).toStdString();
    const int rowCaret = from + static_cast<int>(lines.front().text.size());

    std::vector<Task> added;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::int64_t level = std::clamp<std::int64_t>(
            task.indentLevel + lines[i].depth - lines.front().depth, 0, kMaxIndent);
        added.emplace_back(newId(), lines[i].text.toStdString(), lines[i].completed, level);
    }

    UndoContext before = captureContext();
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
    m_undoStack.push(
        new PasteLinesCommand(*this, before, after, fieldsOf(task), newRow, row, added));
    m_editStates[taskId] = TaskEditState{rowCaret, rowCaret};
    m_editStates[after.focusId] = after.caret;
    requestFocus(after.focusId, after.caret.anchor, after.caret.cursor);
}

// ---- project, workspace and database commands ---------------------------------------------

void WorkspaceController::selectProject(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_projects.size()) {
        return;
    }
    const int previous = m_selectedIndex;
    m_outlineModel.beginResetModel();
    m_selectedIndex = index;
    m_rowHint = 0;
    m_outlineModel.endResetModel();
    currentNotesMutable(); // records an entry for the project, as showing its notes does
    projectRowChanged(previous);
    projectRowChanged(index);
    emit selectionChanged();
    emit projectsChanged();
    emit notesChanged();
}

void WorkspaceController::addProject() {
    m_undoStack.push(
        new AddProjectCommand(*this, captureContext(), Project(newId(), "Novo projeto")));
}

void WorkspaceController::renameProject(int index, const QString& name) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_projects.size()) {
        return;
    }
    const Project& project = m_projects[static_cast<std::size_t>(index)];
    const std::string newName = name.toStdString();
    if (project.name == newName) {
        projectRowChanged(index);
        emit projectsChanged();
        scheduleAutoSave();
        return;
    }
    const UndoContext context = captureContext();
    m_undoStack.push(new RenameProjectCommand(*this, context, project.id, project.name, newName));
}

void WorkspaceController::deleteProject(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_projects.size()) {
        return;
    }
    const UndoContext before = captureContext();
    UndoContext after = before;
    after.projectId.clear(); // the selection follows the position, as the deletion left it
    m_undoStack.push(new DeleteProjectCommand(*this, before, after, index,
                                              m_projects[static_cast<std::size_t>(index)]));
}

void WorkspaceController::promptRenameProject(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_projects.size()) {
        return;
    }
    const QString current =
        QString::fromStdString(m_projects[static_cast<std::size_t>(index)].name);
    QPointer<WorkspaceController> self(this);
    const std::optional<QString> result = m_dialogs.askProjectName(current);
    if (!self || !result || result->isEmpty()) {
        return;
    }
    renameProject(index, *result);
}

void WorkspaceController::promptDeleteProject(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_projects.size()) {
        return;
    }
    if (m_projects.size() == 1) {
        m_dialogs.explainLastProject();
        return;
    }
    const QString name = QString::fromStdString(m_projects[static_cast<std::size_t>(index)].name);
    QPointer<WorkspaceController> self(this);
    if (m_dialogs.confirmDeleteProject(name) && self) {
        deleteProject(index);
    }
}

Project WorkspaceController::takeProject(int index) {
    m_outlineModel.beginResetModel();
    m_projectModel.beginRemoveRows({}, index, index);
    Project taken = std::move(m_projects[static_cast<std::size_t>(index)]);
    m_projects.erase(m_projects.begin() + index);
    const int count = static_cast<int>(m_projects.size());
    if (m_selectedIndex >= count) {
        m_selectedIndex = count - 1;
    }
    m_projectModel.endRemoveRows();
    m_rowHint = 0;
    m_outlineModel.endResetModel();
    if (count > 0) {
        emit m_projectModel.dataChanged(m_projectModel.index(0), m_projectModel.index(count - 1));
    }
    loadCurrentTasksFromSelectedProject();
    emit projectsChanged();
    emit selectionChanged();
    emit notesChanged();
    scheduleAutoSave();
    return taken;
}

void WorkspaceController::renameWorkspace() {
    QPointer<WorkspaceController> self(this);
    const std::optional<QString> result = m_dialogs.askWorkspaceName(m_workspaceName);
    if (!self || !result || result->isEmpty()) {
        return;
    }
    if (*result == m_workspaceName) {
        setWorkspaceName(*result);
        return;
    }
    m_undoStack.push(new RenameWorkspaceCommand(*this, captureContext(), m_workspaceName, *result));
}

void WorkspaceController::newDatabase() {
    QPointer<WorkspaceController> self(this);
    std::optional<QString> chosen = m_dialogs.askNewDatabasePath();
    if (!self || !chosen || chosen->isEmpty()) {
        return;
    }
    QString path = *chosen;
    if (!path.endsWith(QStringLiteral(".qbxdb"))) {
        path += QStringLiteral(".qbxdb");
    }
    // A change of the last 400 ms goes to the current file first; the new file's first
    // content is then written through the same per-file queue, after anything pending there.
    flushPendingSave();
    const bool ok = LocalStorageService::createEmptyDatabase(path); // the switch must follow it
    if (!self || !ok) {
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
    forceSave([self, path](bool ok) {
        if (ok && self) {
            self->m_host.changeDatabasePath(path);
        }
    });
}

void WorkspaceController::toggleFocusMode() {
    m_focusMode = !m_focusMode;
    emit viewModeChanged();
}

void WorkspaceController::toggleNotesPanel() {
    m_showNotes = !m_showNotes;
    emit viewModeChanged();
}

// ---- note commands -------------------------------------------------------------------------

void WorkspaceController::addNote() {
    if (!currentNotesMutable()) {
        return;
    }
    m_undoStack.push(
        new AddNoteCommand(*this, captureContext(), selectedProjectId(), Note(newId())));
}

namespace {

std::vector<Note>::iterator findNote(std::vector<Note>& notes, const std::string& id) {
    return std::find_if(notes.begin(), notes.end(), [&](const Note& n) { return n.id == id; });
}

} // namespace

void WorkspaceController::editNote(const std::string& noteId, const QString& text) {
    auto* notes = currentNotesMutable();
    if (!notes) {
        return;
    }
    auto it = findNote(*notes, noteId);
    if (it == notes->end()) {
        return;
    }
    const QString oldText = QString::fromStdString(it->text);
    if (oldText == text) {
        emit notesChanged();
        scheduleAutoSave();
        return;
    }
    // The note field does not report its caret ahead of its text, so both places come from
    // the change itself: the stretch it replaced, and the end of what replaced it.
    const ChangedStretch stretch = changedStretch(oldText, text);
    UndoContext before = captureContext();
    before.focus = UndoContext::Focus::Note;
    before.focusId = noteId;
    before.caret = {stretch.start, stretch.oldEnd};
    UndoContext after = before;
    after.caret = {stretch.newEnd, stretch.newEnd};
    m_undoStack.push(new ChangeNoteCommand(*this, before, after, selectedProjectId(), *it,
                                           it->copyWith(text.toStdString()), true));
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
    if (it->color == color) {
        emit notesChanged();
        scheduleAutoSave();
        return;
    }
    const UndoContext context = captureContext();
    m_undoStack.push(new ChangeNoteCommand(*this, context, context, selectedProjectId(), *it,
                                           it->copyWith(std::nullopt, color), false));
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
    const int pos = static_cast<int>(it - notes->begin());
    m_undoStack.push(new DeleteNoteCommand(*this, captureContext(), selectedProjectId(), pos, *it));
}

// ---- history -------------------------------------------------------------------------------

void WorkspaceController::undo() {
    m_undoStack.undo();
}

void WorkspaceController::redo() {
    m_undoStack.redo();
}

void WorkspaceController::setFocusedTask(const std::string& taskId) {
    if (m_focusKind != UndoContext::Focus::Task || m_focusId != taskId) {
        endTypingGroup();
    }
    m_focusKind = UndoContext::Focus::Task;
    m_focusId = taskId;
}

void WorkspaceController::setFocusedNote(const std::string& noteId, TaskEditState caret) {
    if (m_focusKind != UndoContext::Focus::Note || m_focusId != noteId) {
        endTypingGroup();
    }
    m_focusKind = UndoContext::Focus::Note;
    m_focusId = noteId;
    m_noteCaret = caret;
}

void WorkspaceController::clearFocus() {
    endTypingGroup();
    m_focusKind = UndoContext::Focus::None;
    m_focusId.clear();
}

std::string WorkspaceController::selectedProjectId() const {
    if (m_selectedIndex < 0 || static_cast<std::size_t>(m_selectedIndex) >= m_projects.size()) {
        return {};
    }
    return m_projects[static_cast<std::size_t>(m_selectedIndex)].id;
}

int WorkspaceController::projectIndexOf(const std::string& projectId) const {
    for (std::size_t i = 0; i < m_projects.size(); ++i) {
        if (m_projects[i].id == projectId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

UndoContext WorkspaceController::captureContext() const {
    UndoContext context;
    context.projectId = selectedProjectId();
    context.focus = m_focusKind;
    context.focusId = m_focusId;
    if (m_focusKind == UndoContext::Focus::Task) {
        if (const TaskEditState* state = editState(m_focusId)) {
            context.caret = *state;
        }
    } else if (m_focusKind == UndoContext::Focus::Note) {
        context.caret = m_noteCaret;
    }
    return context;
}

void WorkspaceController::restoreContext(const UndoContext& context) {
    showProject(context.projectId);
    switch (context.focus) {
    case UndoContext::Focus::None:
        break;
    case UndoContext::Focus::Task:
        if (rowOf(context.focusId) >= 0) {
            m_editStates[context.focusId] = context.caret;
            requestFocus(context.focusId, context.caret.anchor, context.caret.cursor);
        }
        break;
    case UndoContext::Focus::Note: {
        revealNotes();
        const QString id = QString::fromStdString(context.focusId);
        const TaskEditState caret = context.caret;
        // After the next frame, when the panel has its cards.
        QTimer::singleShot(0, this, [this, id, caret] {
            emit noteFocusRequested(id, caret.anchor, caret.cursor);
        });
        break;
    }
    }
}

void WorkspaceController::showProject(const std::string& projectId) {
    const int index = projectIndexOf(projectId);
    if (index < 0 || index == m_selectedIndex) {
        return;
    }
    const int previous = m_selectedIndex;
    m_outlineModel.beginResetModel();
    m_selectedIndex = index;
    m_rowHint = 0;
    m_outlineModel.endResetModel();
    projectRowChanged(previous);
    projectRowChanged(index);
    emit selectionChanged();
    emit projectsChanged();
    emit notesChanged();
}

void WorkspaceController::revealNotes() {
    if (!m_showNotes) {
        toggleNotesPanel();
    }
}

// ---- changes made by the history's steps -------------------------------------------------

void WorkspaceController::insertTasks(int row, std::vector<Task> added) {
    auto* tasks = currentTasksMutable();
    if (!tasks || added.empty()) {
        return;
    }
    row = std::clamp(row, 0, static_cast<int>(tasks->size()));
    const int count = static_cast<int>(added.size());
    m_outlineModel.beginInsertRows({}, row, row + count - 1);
    tasks->insert(tasks->begin() + row, std::make_move_iterator(added.begin()),
                  std::make_move_iterator(added.end()));
    m_outlineModel.endInsertRows();
    // The row above may have become or stopped being a parent.
    outlineRowsChanged(row - 1, row - 1);
    projectRowChanged(m_selectedIndex);
    scheduleAutoSave();
}

std::vector<Task> WorkspaceController::eraseTasks(int row, int count) {
    auto* tasks = currentTasksMutable();
    const int n = tasks ? static_cast<int>(tasks->size()) : 0;
    count = std::min(count, n - row);
    if (!tasks || row < 0 || count <= 0) {
        return {};
    }
    const auto first = tasks->begin() + row;
    m_outlineModel.beginRemoveRows({}, row, row + count - 1);
    std::vector<Task> erased(std::make_move_iterator(first),
                             std::make_move_iterator(first + count));
    tasks->erase(first, first + count);
    m_outlineModel.endRemoveRows();
    for (const Task& task : erased) {
        m_editStates.erase(task.id);
    }
    outlineRowsChanged(row - 1, row - 1);
    projectRowChanged(m_selectedIndex);
    scheduleAutoSave();
    return erased;
}

void WorkspaceController::setTaskFields(const Task& fields) {
    auto [task, row] = findTask(m_projects, currentTasksMutable(), rowOf(fields.id), fields.id,
                                [this](const std::string& id) { outlineTouched(id); });
    if (!task) {
        return;
    }
    task->title = fields.title;
    task->completed = fields.completed;
    task->indentLevel = fields.indentLevel;
    if (row >= 0) {
        // The level also decides whether the row above is a parent.
        outlineRowsChanged(row - 1, row);
        projectRowChanged(m_selectedIndex);
    } else {
        emit m_projectModel.dataChanged(m_projectModel.index(0),
                                        m_projectModel.index(m_projectModel.rowCount() - 1));
    }
    scheduleAutoSave();
}

std::optional<WorkspaceController::BlockMove>
WorkspaceController::blockMoveFor(const std::string& taskId, int direction) const {
    const auto& tasks = currentTasks();
    const int row = rowOf(taskId);
    if (row < 0 || direction == 0) {
        return std::nullopt;
    }
    const int n = static_cast<int>(tasks.size());
    const auto level = [&](int r) { return tasks[static_cast<std::size_t>(r)].indentLevel; };
    // A block is a row and the rows right below it that are indented deeper.
    const auto blockEnd = [&](int start) {
        int end = start;
        while (end + 1 < n && level(end + 1) > level(start)) {
            ++end;
        }
        return end;
    };
    const std::int64_t own = level(row);
    const int end = blockEnd(row);
    if (direction < 0) {
        int previous = row - 1;
        while (previous >= 0 && level(previous) > own) {
            --previous;
        }
        // The top of the list, or of the parent: nowhere to go.
        if (previous < 0 || level(previous) < own) {
            return std::nullopt;
        }
        return BlockMove{row, end, previous};
    }
    // The row after the block is never deeper than the task; shallower ends its parent.
    const int next = end + 1;
    if (next >= n || level(next) != own) {
        return std::nullopt;
    }
    return BlockMove{next, blockEnd(next), row};
}

void WorkspaceController::moveBlock(const std::string& taskId, int direction) {
    auto* tasks = currentTasksMutable();
    const std::optional<BlockMove> move = blockMoveFor(taskId, direction);
    if (!tasks || !move) {
        return;
    }
    m_outlineModel.beginMoveRows({}, move->first, move->last, {}, move->before);
    std::rotate(tasks->begin() + move->before, tasks->begin() + move->first,
                tasks->begin() + move->last + 1);
    m_outlineModel.endMoveRows();
    m_rowHint = 0;
    // Parent flags of the rows around both blocks.
    outlineRowsChanged(move->before - 1, move->last);
    scheduleAutoSave();
}

void WorkspaceController::insertProject(int index, Project project) {
    index = std::clamp(index, 0, static_cast<int>(m_projects.size()));
    m_projectModel.beginInsertRows({}, index, index);
    m_projects.insert(m_projects.begin() + index, std::move(project));
    if (index <= m_selectedIndex && m_projects.size() > 1) {
        ++m_selectedIndex; // the same project stays selected
    }
    m_projectModel.endInsertRows();
    const int count = static_cast<int>(m_projects.size());
    emit m_projectModel.dataChanged(m_projectModel.index(0), m_projectModel.index(count - 1));
    emit projectsChanged();
    scheduleAutoSave();
}

void WorkspaceController::setProjectName(const std::string& projectId, const std::string& name) {
    const int index = projectIndexOf(projectId);
    if (index < 0) {
        return;
    }
    m_projects[static_cast<std::size_t>(index)].name = name;
    projectRowChanged(index);
    emit projectsChanged();
    scheduleAutoSave();
}

void WorkspaceController::setWorkspaceName(const QString& name) {
    m_workspaceName = name;
    emit workspaceNameChanged();
    m_host.setWindowTitle(kTitlePrefix + m_workspaceName);
    scheduleAutoSave();
}

std::vector<Note>* WorkspaceController::notesOf(const std::string& projectId) {
    for (auto& [id, notes] : m_notesByProject) {
        if (id == projectId) {
            return &notes;
        }
    }
    return nullptr;
}

bool WorkspaceController::hasNotesEntry(const std::string& projectId) const {
    return std::any_of(m_notesByProject.begin(), m_notesByProject.end(),
                       [&](const auto& entry) { return entry.first == projectId; });
}

void WorkspaceController::eraseNotesEntry(const std::string& projectId) {
    std::erase_if(m_notesByProject, [&](const auto& entry) { return entry.first == projectId; });
    emit notesChanged();
    scheduleAutoSave();
}

void WorkspaceController::insertNote(const std::string& projectId, int pos, Note note) {
    std::vector<Note>* notes = notesOf(projectId);
    if (!notes) {
        notes = &m_notesByProject.emplace_back(projectId, std::vector<Note>{}).second;
    }
    pos = std::clamp(pos, 0, static_cast<int>(notes->size()));
    notes->insert(notes->begin() + pos, std::move(note));
    emit notesChanged();
    scheduleAutoSave();
}

void WorkspaceController::eraseNote(const std::string& projectId, const std::string& noteId) {
    if (std::vector<Note>* notes = notesOf(projectId)) {
        auto it = findNote(*notes, noteId);
        if (it != notes->end()) {
            notes->erase(it);
        }
    }
    emit notesChanged();
    scheduleAutoSave();
}

void WorkspaceController::replaceNote(const std::string& projectId, const Note& note) {
    if (std::vector<Note>* notes = notesOf(projectId)) {
        auto it = findNote(*notes, note.id);
        if (it != notes->end()) {
            *it = note;
        }
    }
    emit notesChanged();
    scheduleAutoSave();
}

} // namespace quillbox
