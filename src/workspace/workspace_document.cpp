// The document's one job, keeping its data, list models, edit states and history in step,
// takes every mutator through the same bookkeeping (which outlines a save re-encodes, the
// done counts, the rows to redraw); over 600 lines because replaceContent(), the take-in of
// another writer's version, is one of them and must keep all of that at once.

#include "workspace/workspace_document.h"

#include "core/records/side_by_side.h"
#include "core/records/uuid.h"
#include "core/storage/document_merge.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>
#include <unordered_map>

namespace quillbox {

// Counts UTF-16 code units, the unit QString and the carets here use, not bytes: "é" takes two
// bytes in UTF-8 but counts as 1, and a character outside the basic plane counts as 2.
int utf16Length(const std::string& text) {
    return static_cast<int>(QString::fromStdString(text).size());
}

namespace {

constexpr std::size_t kCountSideBySideFrom = std::size_t{1} << 16;

// Completed tasks among [first, last), or among `tasks` (any range of tasks).
template <typename It> int countDone(It first, It last) {
    int done = 0;
    for (; first != last; ++first) {
        done += first->completed ? 1 : 0;
    }
    return done;
}
template <typename Tasks> int countDone(const Tasks& tasks) {
    return countDone(std::begin(tasks), std::end(tasks));
}

std::vector<Note>::iterator findNote(std::vector<Note>& notes, const std::string& id) {
    return std::find_if(notes.begin(), notes.end(), [&](const Note& n) { return n.id == id; });
}

} // namespace

// One done of 8 gives 0.125, then 12.5, shown as 13. A total of 0 is answered first because the
// division would otherwise have no result to convert to int.
int Progress::percent() const {
    if (total <= 0) {
        return 0;
    }
    // Same order as written on screen: the quotient first, then the scaling; std::round
    // rounds halves away from zero.
    return static_cast<int>(std::round(static_cast<double>(done) / total * 100.0));
}

WorkspaceDocument::WorkspaceDocument(QObject* parent)
    : QObject(parent), m_outlineModel(*this), m_projectModel(*this) {}

// ---- state ---------------------------------------------------------------------------------

bool WorkspaceDocument::hasSelection() const {
    // An index of -1 and one past the end both mean that nothing is selected. takeProject() leaves
    // -1 behind when it takes the last project, so code that indexes m_projects by the selection
    // asks here first.
    return m_selectedIndex >= 0 && static_cast<std::size_t>(m_selectedIndex) < m_projects.size();
}

std::string WorkspaceDocument::selectedProjectId() const {
    return hasSelection() ? m_projects[static_cast<std::size_t>(m_selectedIndex)].id
                          : std::string();
}

// A linear search; if an id occurred twice, the first project with it would win. The -1 for an
// unknown id is what replaceContent() uses to notice that the selected project is gone.
int WorkspaceDocument::projectIndexOf(const std::string& projectId) const {
    for (std::size_t i = 0; i < m_projects.size(); ++i) {
        if (m_projects[i].id == projectId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const TaskList& WorkspaceDocument::currentTasks() const {
    // The function returns a reference, so an empty list that outlives the call stands in when
    // nothing is selected. Callers can then loop over it without a check of their own.
    static const TaskList kEmpty;
    return hasSelection() ? m_projects[static_cast<std::size_t>(m_selectedIndex)].tasks : kEmpty;
}

// Asking for the list already marks the outline as touched, before any change and even if the
// caller then returns without making one. Code that only reads should use currentTasks(). Null
// means no project is selected.
TaskList* WorkspaceDocument::currentTasksMutable() {
    if (!hasSelection()) {
        return nullptr;
    }
    Project& project = m_projects[static_cast<std::size_t>(m_selectedIndex)];
    outlineTouched(project.id);
    return &project.tasks;
}

// Looks in three steps: the rows around the last hit, then the recent misses, then the whole
// outline. The hint and the misses only save time, since a hit near the hint is still confirmed by
// comparing ids. Only rows of the selected project are found; a task of another project gives -1
// here, and findTask() goes on from there.
int WorkspaceDocument::rowOf(const std::string& taskId) const {
    if (taskId.empty()) {
        return -1; // no task (not zoomed, say): no need to look through the outline
    }
    const auto& tasks = currentTasks();
    const int n = static_cast<int>(tasks.size());
    // Most lookups are for a task at or near the one found last (the row above, the next).
    if (m_rowHint >= 0 && m_rowHint < n) {
        // With the hint at row 100 of a long outline, rows 84 to 116 are tried before anything
        // else.
        constexpr int kNear = 16;
        const int last = std::min(n - 1, m_rowHint + kNear);
        for (int r = std::max(0, m_rowHint - kNear); r <= last; ++r) {
            if (tasks[static_cast<std::size_t>(r)].id == taskId) {
                m_rowHint = r;
                return r;
            }
        }
    }
    const std::string projectId = selectedProjectId();
    // A remembered miss holds only for the same project at the same outline revision: once the
    // outline is touched, the id may have come in. Where the project list itself is replaced or
    // shifted, m_misses is cleared as well.
    const std::uint64_t revision = outlineRevision(projectId);
    for (const Miss& miss : m_misses) {
        if (miss.revision == revision && miss.taskId == taskId && miss.projectId == projectId) {
            return -1;
        }
    }
    int i = 0;
    for (const Task& task : tasks) {
        if (task.id == taskId) {
            m_rowHint = i;
            return i;
        }
        ++i;
    }
    constexpr std::size_t kMisses = 4;
    // The newest miss goes to the back, so the front one dropped here is the oldest. A short list
    // keeps the check cheaper than the scan it saves.
    if (m_misses.size() >= kMisses) {
        m_misses.erase(m_misses.begin());
    }
    m_misses.push_back({taskId, projectId, revision});
    return -1;
}

// The int is the row in the outline on screen. A task found in another project comes back with row
// -1 and a valid pointer, so test the pointer, not the row, to learn whether the task exists.
std::pair<const Task*, int> WorkspaceDocument::findTask(const std::string& taskId) const {
    const int row = rowOf(taskId);
    if (row >= 0) {
        return {&currentTasks()[static_cast<std::size_t>(row)], row};
    }
    for (const Project& project : m_projects) {
        for (const Task& task : project.tasks) {
            if (task.id == taskId) {
                return {&task, -1};
            }
        }
    }
    return {nullptr, -1};
}

// Sets both out parameters in every case. A task on screen gives its row and the selected index; a
// task of another project gives row -1 and that project's index; an unknown id gives null, with
// row -1 and the selected index left in place. The project that holds the task is marked as
// touched before the pointer is handed out.
Task* WorkspaceDocument::findTaskMutable(const std::string& taskId, int* row, int* project) {
    *row = rowOf(taskId);
    *project = m_selectedIndex;
    if (*row >= 0) {
        // A row of 0 or more means rowOf() searched a selected project, so the list cannot be null
        // here.
        return &currentTasksMutable()->mutableAt(static_cast<std::size_t>(*row));
    }
    for (std::size_t p = 0; p < m_projects.size(); ++p) {
        std::size_t i = 0;
        for (const Task& task : m_projects[p].tasks) {
            if (task.id == taskId) {
                *project = static_cast<int>(p);
                outlineTouched(m_projects[p].id);
                return &m_projects[p].tasks.mutableAt(i);
            }
            ++i;
        }
    }
    return nullptr;
}

// A project never touched has no entry and counts as revision 0, so a miss can be remembered for
// it too.
std::uint64_t WorkspaceDocument::outlineRevision(const std::string& projectId) const {
    const auto it = m_outlineRevisions.find(projectId);
    return it == m_outlineRevisions.end() ? 0 : it->second;
}

// Not a plain getter: a project without a notes entry gets an empty one here, which then appears
// in the serialized notes. select() calls it for just that effect.
const std::vector<Note>& WorkspaceDocument::currentNotes() {
    static const std::vector<Note> kEmpty;
    if (!hasSelection()) {
        return kEmpty;
    }
    const std::string& id = m_projects[static_cast<std::size_t>(m_selectedIndex)].id;
    if (std::vector<Note>* notes = notesOf(id)) {
        return *notes;
    }
    notesTouched();
    return m_notesByProject.emplace_back(id, std::vector<Note>{}).second;
}

std::vector<Note>* WorkspaceDocument::notesOf(const std::string& projectId) {
    for (auto& [id, notes] : m_notesByProject) {
        if (id == projectId) {
            return &notes;
        }
    }
    return nullptr;
}

bool WorkspaceDocument::hasNotesEntry(const std::string& projectId) const {
    return std::any_of(m_notesByProject.begin(), m_notesByProject.end(),
                       [&](const auto& entry) { return entry.first == projectId; });
}

// Builds one object keyed by project id, each value an array of notes. The notes that could not be
// read are put back among the readable ones, so that saving does not lose them.
Json WorkspaceDocument::serializeNotes() const {
    Json map = Json::object();
    for (const auto& [projectId, notes] : m_notesByProject) {
        Json list = Json::array();
        for (const Note& note : notes) {
            list.push_back(note.toJson());
        }
        map[projectId] = std::move(list);
    }
    // In stored order, so each goes back where it was (or at the end of a shorter list).
    for (const UnreadNote& unread : m_unreadNotes) {
        Json& list = map[unread.projectId];
        // A project can have unread notes and no readable entry; its slot in the map is then not
        // yet an array and becomes an empty one before the insert.
        if (!list.is_array()) {
            list = Json::array();
        }
        // Positions count in the list as it was stored, so the order of inserts matters. With
        // readable notes A and D and unread X at 1 and Y at 2, X goes in first and Y then lands
        // before D: A, X, Y, D. The other way round, Y would end up after D. A position past the
        // end is cut to the end.
        const auto at = std::min(unread.position, list.size());
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), copyJson(unread.stored));
    }
    return map;
}

NotesByProject
WorkspaceDocument::readNotes(const std::vector<std::pair<std::string, std::vector<Json>>>& stored) {
    NotesRead read = readStoredNotes(stored);
    // With nothing unread before or now, the serialized notes cannot differ on that account and
    // the cached JSON stays. In the other cases the new unread set replaces the old one whole,
    // even when it is empty. The readable notes are only returned, not taken into the document
    // here.
    if (read.unread.empty() && m_unreadNotes.empty()) {
        return std::move(read.notes);
    }
    m_unreadNotes = std::move(read.unread);
    notesTouched();
    return std::move(read.notes);
}

// Built on first use and then shared. The pointer is to const data and keeps its version alive, so
// a holder can go on reading it after the notes have changed; takeNotes() relies on this to
// compare old with new. Code that changes m_notesByProject or m_unreadNotes must call
// notesTouched(), or the old JSON would be served again.
std::shared_ptr<const Json> WorkspaceDocument::notesJson() const {
    if (!m_notesJson) {
        m_notesJson = std::make_shared<const Json>(serializeNotes());
    }
    return m_notesJson;
}

// The range is half open, as with iterators elsewhere. An empty one gives a total of 0, which
// percent() turns into 0.
Progress WorkspaceDocument::progressOf(TaskList::const_iterator first,
                                       TaskList::const_iterator last) {
    return {static_cast<int>(last - first), countDone(first, last)};
}

// The done count comes from m_doneCounts, so no task is walked. That needs m_doneCounts to stay
// index for index in step with m_projects: each change to a completed flag goes through addDone(),
// and each project added or removed moves its count too.
Progress WorkspaceDocument::projectProgress(int index) const {
    const Project* project = projectAt(index);
    if (!project) {
        return {};
    }
    return {static_cast<int>(project->tasks.size()), m_doneCounts[static_cast<std::size_t>(index)]};
}

void WorkspaceDocument::recountDone() {
    // The size is settled before the counting starts. Each index then writes only its own slot,
    // and the vector does not move under a thread.
    m_doneCounts.resize(m_projects.size());
    std::size_t tasks = 0;
    for (const Project& project : m_projects) {
        tasks += project.tasks.size();
    }
    // At a million tasks one walk over every task takes about 10 ms of a load's take-in: the
    // projects are counted side by side.
    sideBySide(m_projects.size(), threadsFor(tasks, kCountSideBySideFrom),
               [this](std::size_t i) { m_doneCounts[i] = countDone(m_projects[i].tasks); });
}

// The delta is signed: +1 for a task ticked off, minus the done count of the tasks erased. An
// index outside the list, such as -1 with nothing selected, is ignored.
void WorkspaceDocument::addDone(int index, int delta) {
    if (index >= 0 && static_cast<std::size_t>(index) < m_doneCounts.size()) {
        m_doneCounts[static_cast<std::size_t>(index)] += delta;
    }
}

// ---- per-task edit state -------------------------------------------------------------------

void WorkspaceDocument::ensureEditState(const Task& task) {
    // A fresh state puts the caret after the title, where a click-less focus would put it.
    if (m_editStates.find(task.id) == m_editStates.end()) {
        const int end = utf16Length(task.title);
        m_editStates.emplace(task.id, CaretState{end, end});
    }
}

const CaretState* WorkspaceDocument::editState(const std::string& taskId) const {
    auto it = m_editStates.find(taskId);
    return it == m_editStates.end() ? nullptr : &it->second;
}

// Adds the state if there is none and overwrites it otherwise, unlike ensureEditState(), which
// leaves an existing caret where it is.
void WorkspaceDocument::setEditState(const std::string& taskId, CaretState state) {
    m_editStates[taskId] = state;
}

// ---- loading -------------------------------------------------------------------------------

void WorkspaceDocument::finishLoading(std::vector<Project> projects, NotesByProject notes,
                                      const std::optional<std::string>& name) {
    // Both resets open before any data changes and close only once projects, counts, selection and
    // hint agree, since the models read from this document. The signals follow after that, so a
    // listener sees the finished state. modified() is not among them: loading gives nothing new to
    // save.
    m_outlineModel.beginReset();
    m_projectModel.beginReset();
    m_projects = std::move(projects);
    m_misses.clear();
    // A loaded workspace is never left without a project, which is what makes the selected index
    // of 0 set below valid.
    if (m_projects.empty()) {
        m_projects.emplace_back(newId(), "Projeto 1");
    }
    recountDone();
    m_notesByProject = std::move(notes);
    notesTouched();
    if (name && !name->empty()) {
        m_workspaceName = QString::fromStdString(*name);
    }
    m_selectedIndex = 0;
    m_rowHint = 0;
    m_loading = false;
    m_projectModel.endReset();
    m_outlineModel.endReset();

    emit loadingChanged();
    emit projectsChanged();
    emit selectionChanged();
    emit notesChanged();
    emit workspaceNameChanged();
}

// Finds the incoming projects whose tasks equal those held, and swaps the held task lists into
// them. Until the caller finishes, m_projects therefore holds the incoming copies of those lists:
// replaceContent() must either swap the whole project list in or swap the task lists back.
// Projects that are missing from the incoming list are not reported here; the caller's comparison
// of ids and order notices them.
WorkspaceDocument::IncomingOutlines
WorkspaceDocument::keepHeldOutlines(std::vector<Project>& projects,
                                    const std::vector<int>* heldOutlines,
                                    const std::string& selectedId) {
    IncomingOutlines incoming;
    incoming.doneCounts.resize(projects.size());
    std::unordered_map<std::string, std::size_t> held;
    // The look-up table is needed only when the tasks must be compared. A caller that gives
    // heldOutlines says itself which held project each incoming one equals, as an index or -1.
    if (!heldOutlines) {
        for (std::size_t at = 0; at < m_projects.size(); ++at) {
            held.emplace(m_projects[at].id, at);
        }
    }
    // A project kept as held keeps its count; only the others are counted again.
    for (std::size_t i = 0; i < projects.size(); ++i) {
        Project& project = projects[i];
        std::optional<std::size_t> same;
        if (heldOutlines) {
            // The given index is checked for range and for the same project id, but the tasks are
            // not compared again: equality is the caller's promise. A wrong index falls through to
            // the changed branch, which costs a recount and a touched outline.
            const int at = i < heldOutlines->size() ? (*heldOutlines)[i] : -1;
            if (at >= 0 && std::size_t(at) < m_projects.size() &&
                m_projects[std::size_t(at)].id == project.id) {
                same = std::size_t(at);
            }
        } else if (const auto it = held.find(project.id);
                   it != held.end() &&
                   documentmerge::sameTasks(m_projects[it->second].tasks, project.tasks)) {
            same = it->second;
        }
        if (same) {
            // Equal content: the held records stay, the incoming copy goes with the old ones.
            std::swap(project.tasks, m_projects[*same].tasks);
            incoming.doneCounts[i] = m_doneCounts[*same];
        } else {
            incoming.doneCounts[i] = countDone(project.tasks);
            outlineTouched(project.id);
            incoming.touched = true;
            // Once set, the flag stays set: a later project that differs must not clear what the
            // selected one reported.
            incoming.selectedTouched = incoming.selectedTouched || project.id == selectedId;
        }
    }
    return incoming;
}

// Returns whether the notes are the same as before, with no notes given counting as the same. The
// new ones are taken in either way.
bool WorkspaceDocument::takeNotes(std::optional<NotesByProject> notes) {
    if (!notes) {
        return true;
    }
    // Fetched before the swap, since afterwards notesJson() describes the new notes. Both sides
    // include the unread notes.
    const std::shared_ptr<const Json> before = notesJson();
    std::swap(m_notesByProject, *notes);
    notesTouched();
    return *notesJson() == *before;
}

// Compares index by index, so it may be called only when the held projects open the incoming list
// in the same order, and before the two are swapped. It looks at name, task count and done count:
// with 5 tasks and 2 done, a task's new title gives no row, while one more ticked gives 3 against
// 2 and the row is listed.
std::vector<int> WorkspaceDocument::changedProjectRows(const std::vector<Project>& projects,
                                                       const std::vector<int>& doneCounts) const {
    std::vector<int> rows;
    for (std::size_t i = 0; i < m_projects.size(); ++i) {
        if (projects[i].name != m_projects[i].name ||
            projects[i].tasks.size() != m_projects[i].tasks.size() ||
            doneCounts[i] != m_doneCounts[i]) {
            rows.push_back(int(i));
        }
    }
    return rows;
}

void WorkspaceDocument::announceReplaced(bool outlineKept, bool sameNotes, bool sameName,
                                         bool modified) {
    emit projectsChanged();
    if (!outlineKept) {
        emit selectionChanged();
    }
    // A rebuilt outline may belong to another project than before, so the notes shown may change
    // even if no note did.
    if (!sameNotes || !outlineKept) {
        emit notesChanged();
    }
    if (!sameName) {
        emit workspaceNameChanged();
    }
    if (modified) {
        // The parameter hides the signal of the same name, hence the explicit this.
        emit this->modified();
    }
}

// Takes in another version with as little disturbance as possible: equal task lists keep their
// held records, and only models whose rows changed are reset or extended. If nothing differs, no
// signal goes out and the undo history stays. What the document no longer needs comes back in
// letGo, so the caller decides when those lists are freed.
WorkspaceDocument::Replaced WorkspaceDocument::replaceContent(
    std::vector<Project> projects, std::optional<NotesByProject> notes,
    const std::optional<std::string>& name, bool modified, const std::vector<int>* heldOutlines) {
    Replaced result;
    if (projects.empty()) {
        result.letGo = std::move(projects);
        return result; // never merged away: a merge keeps every project someone touched
    }
    // A copy, not a reference: the project it comes from is swapped out further down, and the id
    // is needed again after that.
    const std::string selectedId = selectedProjectId();
    IncomingOutlines incoming = keepHeldOutlines(projects, heldOutlines, selectedId);
    const bool sameOrder = std::equal(
        projects.begin(), projects.end(), m_projects.begin(), m_projects.end(),
        [](const Project& a, const Project& b) { return a.id == b.id && a.name == b.name; });
    const bool sameName = !name || name->empty() || m_workspaceName.toStdString() == *name;
    const bool sameNotes = takeNotes(std::move(notes));
    if (sameOrder && sameName && sameNotes && !incoming.touched) {
        // keepHeldOutlines() swapped each held task list into its incoming project. Order and ids
        // are equal and nothing was touched, so swapping index by index puts every held list back.
        for (std::size_t i = 0; i < projects.size(); ++i) {
            std::swap(m_projects[i].tasks, projects[i].tasks);
        }
        result.letGo = std::move(projects);
        return result; // nothing new from elsewhere
    }
    // The outline on screen is left alone when the merge did not change it (another project
    // came in, say): resetting it would rebuild the view of all its rows and move the focus.
    const bool keepOutline = !incoming.selectedTouched &&
                             std::any_of(projects.begin(), projects.end(),
                                         [&](const Project& p) { return p.id == selectedId; });
    // The usual merge keeps the projects held here where they are and adds others' at the
    // end: the sidebar then updates the rows that changed instead of being laid out anew.
    const std::size_t heldCount = m_projects.size();
    // Held A, B and incoming A, B, C is in place, and C is announced as one inserted row. Incoming
    // B, A or just A is not, and the sidebar is reset.
    const bool heldInPlace =
        projects.size() >= heldCount &&
        std::equal(m_projects.begin(), m_projects.end(), projects.begin(),
                   [](const Project& a, const Project& b) { return a.id == b.id; });
    const std::vector<int> changedRows =
        heldInPlace ? changedProjectRows(projects, incoming.doneCounts) : std::vector<int>();
    if (!keepOutline) {
        m_outlineModel.beginReset();
    }
    const bool added = heldInPlace && projects.size() > heldCount;
    if (!heldInPlace) {
        m_projectModel.beginReset();
    } else if (added) {
        // The range is inclusive: with 3 projects held and 5 incoming, rows 3 to 4 are announced.
        m_projectModel.beginInsert(int(heldCount), int(projects.size()) - 1);
    }
    // After the swap, projects holds the former content, which is what goes into letGo at the end.
    // The model calls before it must already have announced the change.
    m_projects.swap(projects);
    m_misses.clear();
    m_doneCounts = std::move(incoming.doneCounts);
    if (name && !name->empty()) {
        m_workspaceName = QString::fromStdString(*name);
    }
    const int index = projectIndexOf(selectedId);
    // The selection follows the project's id, not its position. If that project is gone, the
    // position is kept as far as the list allows: index 4 with 3 projects left becomes 2.
    m_selectedIndex =
        index >= 0 ? index : std::min<int>(m_selectedIndex, int(m_projects.size()) - 1);
    if (!heldInPlace) {
        m_projectModel.endReset();
    } else if (added) {
        m_projectModel.endInsert();
    }
    // The rows were worked out against the old content but are announced only now, when the new
    // data is in place and any insert is closed. Their indexes still fit because the held projects
    // did not move.
    for (const int row : changedRows) {
        projectRowChanged(row);
    }
    if (!keepOutline) {
        m_rowHint = 0;
        m_outlineModel.endReset();
    }
    // Recorded commands carry rows and field values of the content just replaced; undoing one now
    // could move the wrong rows or write old values over what came in.
    m_undoStack.clear();
    announceReplaced(keepOutline, sameNotes, sameName, modified);
    result.letGo = std::move(projects);
    result.outlineRebuilt = !keepOutline;
    return result;
}

// ---- selection -----------------------------------------------------------------------------

void WorkspaceDocument::select(int index, bool recordNotesEntry) {
    const int previous = m_selectedIndex;
    m_outlineModel.beginReset();
    m_selectedIndex = index;
    m_rowHint = 0;
    m_outlineModel.endReset();
    projectRowChanged(previous);
    // Both the row left and the row entered are redrawn, since either may look different when
    // selected. A previous index of -1 is ignored by projectRowChanged().
    projectRowChanged(index);
    if (recordNotesEntry) {
        // Called for its side effect: it gives the project an empty notes entry if it has none.
        currentNotes();
    }
    emit selectionChanged();
    emit projectsChanged();
    emit notesChanged();
}

// Selecting the project already selected still resets the outline and sends the signals.
void WorkspaceDocument::selectProject(int index) {
    if (!projectAt(index)) {
        return;
    }
    select(index, true);
}

// Unlike selectProject(), does nothing when the project is already on screen, and adds no notes
// entry, so that merely showing a project does not change what is saved.
void WorkspaceDocument::showProject(const std::string& projectId) {
    const int index = projectIndexOf(projectId);
    if (index < 0 || index == m_selectedIndex) {
        return;
    }
    select(index, false);
}

// ---- mutators ------------------------------------------------------------------------------

void WorkspaceDocument::insertTasks(int row, std::vector<Task> added) {
    auto* tasks = currentTasksMutable();
    if (!tasks || added.empty()) {
        return;
    }
    row = std::clamp(row, 0, static_cast<int>(tasks->size()));
    const int count = static_cast<int>(added.size());
    // Counted before the insert, because the tasks are moved out of the vector there.
    const int done = countDone(added);
    // Both ends are inclusive: two tasks inserted at row 3 take rows 3 to 4. A row out of range
    // was clamped above, so 99 in a list of 10 means the end.
    m_outlineModel.beginInsert(row, row + count - 1);
    tasks->insert(tasks->begin() + row, std::move(added));
    addDone(m_selectedIndex, done);
    m_outlineModel.endInsert();
    // The row above may have become or stopped being a parent.
    refreshRows(row - 1, row - 1);
    projectRowChanged(m_selectedIndex);
    emit modified();
}

std::vector<Task> WorkspaceDocument::eraseTasks(int row, int count) {
    auto* tasks = currentTasksMutable();
    const int n = tasks ? static_cast<int>(tasks->size()) : 0;
    // Asking for 5 rows from row 8 of 10 takes 2. A row at or past the end gives a count of 0 or
    // less and is refused by the next check.
    count = std::min(count, n - row);
    if (!tasks || row < 0 || count <= 0) {
        return {};
    }
    m_outlineModel.beginRemove(row, row + count - 1);
    std::vector<Task> erased =
        tasks->take(static_cast<std::size_t>(row), static_cast<std::size_t>(count));
    addDone(m_selectedIndex, -countDone(erased));
    m_outlineModel.endRemove();
    // The caret goes with the task. If the task is put back, its caret must be set again, or
    // ensureEditState() places it after the title.
    for (const Task& task : erased) {
        m_editStates.erase(task.id);
    }
    refreshRows(row - 1, row - 1);
    projectRowChanged(m_selectedIndex);
    emit modified();
    return erased;
}

// Copies only title, completed flag and level; the fold state stays as it is. The task may be in
// any project. When it is not on screen, row is -1 and no outline row is redrawn, but its
// project's done count and sidebar row still follow.
void WorkspaceDocument::setTaskFields(const Task& fields) {
    int row = -1;
    int project = -1;
    Task* task = findTaskMutable(fields.id, &row, &project);
    if (!task) {
        return;
    }
    // This and the two values below compare old with new, so they must be worked out before the
    // fields are overwritten.
    const bool titleOnly =
        task->completed == fields.completed && task->indentLevel == fields.indentLevel;
    const int doneDelta = int(fields.completed) - int(task->completed);
    const bool levelChanged = task->indentLevel != fields.indentLevel;
    task->title = fields.title;
    task->completed = fields.completed;
    task->indentLevel = fields.indentLevel;
    addDone(project, doneDelta);
    if (row >= 0 && titleOnly) {
        // Typing: one row, and a change that folds, zoom or hiding need not look at.
        m_outlineModel.titleChanged(row);
        emit outlineChanged();
    } else if (row >= 0) {
        // A level also decides whether the row above is a parent.
        refreshRows(levelChanged ? row - 1 : row, row);
    }
    if (doneDelta != 0) {
        projectRowChanged(project);
    }
    emit modified();
}

void WorkspaceDocument::setCollapsed(const std::vector<std::pair<std::string, bool>>& folds) {
    auto* tasks = currentTasksMutable();
    if (!tasks || folds.empty()) {
        return;
    }
    // The range starts out empty, first after last, and grows with each row set. If no id is found
    // it stays empty and refreshRows() redraws no row.
    int first = static_cast<int>(tasks->size());
    int last = -1;
    const auto set = [&](int row, bool collapsed) {
        tasks->mutableAt(static_cast<std::size_t>(row)).collapsed = collapsed;
        first = std::min(first, row);
        last = std::max(last, row);
    };
    constexpr std::size_t kLookedUpOneByOne = 16;
    if (folds.size() <= kLookedUpOneByOne) {
        for (const auto& [id, collapsed] : folds) {
            if (const int row = rowOf(id); row >= 0) {
                set(row, collapsed);
            }
        }
    } else {
        // Folding every parent (or undoing it): one pass over the outline. Looking each up
        // would scan the outline from its top whenever the next parent is not near the last
        // one found, which made folding all of a long outline grow with its square.
        std::unordered_map<std::string_view, bool> wanted;
        // The keys are views into the ids in folds, which stays alive and unchanged for the whole
        // call.
        wanted.reserve(folds.size());
        for (const auto& [id, collapsed] : folds) {
            // An id listed twice ends with its last value, the same result as setting one after
            // the other in the branch above.
            wanted.insert_or_assign(std::string_view(id), collapsed);
        }
        // Stops as soon as every id is found. One that is not in the outline makes the loop run to
        // the end and is then ignored.
        for (std::size_t r = 0; r < tasks->size() && !wanted.empty(); ++r) {
            if (const auto it = wanted.find((*tasks)[r].id); it != wanted.end()) {
                set(static_cast<int>(r), it->second);
                wanted.erase(it); // the first task of an id, as a look-up finds it
            }
        }
    }
    // One range, so the rows on screen are worked out once for the whole change.
    refreshRows(first, last);
    emit modified();
}

// The rows must be in ascending order: only the first and last are checked against the outline,
// and they also give the range to redraw. Without a selected project n is 0, so the rows are
// refused before tasks is used.
void WorkspaceDocument::setCollapsedRows(const std::vector<int>& rows, bool collapsed) {
    auto* tasks = currentTasksMutable();
    const int n = tasks ? static_cast<int>(tasks->size()) : 0;
    if (rows.empty() || rows.front() < 0 || rows.back() >= n) {
        return;
    }
    tasks->changeRows(rows, [collapsed](Task& task) { task.collapsed = collapsed; });
    refreshRows(rows.front(), rows.back());
    emit modified();
}

// The form of setTaskFields() for many tasks, with one redraw and one modified() for the lot. It
// reaches only the selected project; ids that are not in it are skipped, and if none is found no
// signal goes out.
void WorkspaceDocument::setTasksFields(const std::vector<Task>& fields) {
    auto* tasks = currentTasksMutable();
    if (!tasks || fields.empty()) {
        return;
    }
    int first = static_cast<int>(tasks->size());
    int last = -1;
    int doneDelta = 0;
    for (const Task& changed : fields) {
        const int row = rowOf(changed.id);
        if (row < 0) {
            continue;
        }
        Task& task = tasks->mutableAt(static_cast<std::size_t>(row));
        const int delta = int(changed.completed) - int(task.completed);
        addDone(m_selectedIndex, delta);
        doneDelta += delta;
        task.title = changed.title;
        task.completed = changed.completed;
        task.indentLevel = changed.indentLevel;
        first = std::min(first, row);
        last = std::max(last, row);
    }
    if (last < 0) {
        return;
    }
    // The levels also decide whether the row above the first one is a parent.
    refreshRows(first - 1, last);
    // The sum for the whole change decides: one task ticked and another unticked give 0, and the
    // project's count, and so its row, stays the same.
    if (doneDelta != 0) {
        projectRowChanged(m_selectedIndex);
    }
    emit modified();
}

// Only works out the move; moveRows() carries it out. With levels 0, 1, 0, 1, 0, moving row 2
// takes row 3 along: up gives {2, 3, 0}, before row 0, and down gives {2, 3, 5}, after row 4. The
// target counts rows as they stand before the move, and n means the end.
std::optional<WorkspaceDocument::RowMove> WorkspaceDocument::blockMove(int first, int last,
                                                                       int direction) const {
    const auto& tasks = currentTasks();
    const int n = static_cast<int>(tasks.size());
    if (direction == 0 || first < 0 || last < first || last >= n) {
        return std::nullopt;
    }
    const auto level = [&](int r) { return tasks[static_cast<std::size_t>(r)].indentLevel; };
    // The shallowest level among the given rows decides which neighbours count as siblings, so a
    // selection that starts on a deeper row still moves as one block.
    std::int64_t own = level(first);
    for (int r = first + 1; r <= last; ++r) {
        own = std::min(own, level(r));
    }
    // A block is a row and the rows right below it that are indented deeper.
    const auto blockEnd = [&](int start, std::int64_t than) {
        int end = start;
        while (end + 1 < n && level(end + 1) > than) {
            ++end;
        }
        return end;
    };
    const int end = blockEnd(last, own);
    if (direction < 0) {
        int previous = first - 1;
        // Deeper rows above belong to the preceding block; skipping them finds its head, so the
        // move does not land in the middle of that block's subtree.
        while (previous >= 0 && level(previous) > own) {
            --previous;
        }
        // The top of the list, or of the parent: nowhere to go.
        if (previous < 0 || level(previous) < own) {
            return std::nullopt;
        }
        return RowMove{first, end, previous};
    }
    // The row after the block is never deeper than its shallowest row; shallower ends the
    // parent.
    const int next = end + 1;
    if (next >= n || level(next) != own) {
        return std::nullopt;
    }
    return RowMove{first, end, blockEnd(next, own) + 1};
}

// Gives the move that brings the rows back. {2, 3, 0} puts them at 0 to 1, and the way back is {0,
// 1, 4}; {2, 3, 5} puts them at 3 to 4, and the way back is {3, 4, 2}. This holds only for a move
// that really changes place.
WorkspaceDocument::RowMove WorkspaceDocument::inverse(RowMove move) {
    const int count = move.last - move.first + 1;
    if (move.to < move.first) {
        return {move.to, move.to + count - 1, move.last + 1};
    }
    return {move.to - count, move.to - 1, move.first};
}

// The level change is added to every moved row as given, with no limit applied here, so the caller
// must choose a delta that keeps the levels valid. The rows are taken and inserted directly rather
// than through eraseTasks(), so their carets survive and the done count needs no change.
void WorkspaceDocument::moveRows(RowMove move, std::int64_t levelDelta) {
    auto* tasks = currentTasksMutable();
    const int n = tasks ? static_cast<int>(tasks->size()) : 0;
    if (!tasks || move.first < 0 || move.last < move.first || move.last >= n || move.to < 0 ||
        move.to > n || (move.to >= move.first && move.to <= move.last + 1)) {
        // Nowhere else to go: only the levels change, if any.
        if (tasks && levelDelta != 0 && move.first >= 0 && move.last < n) {
            for (int r = move.first; r <= move.last; ++r) {
                tasks->mutableAt(static_cast<std::size_t>(r)).indentLevel += levelDelta;
            }
            refreshRows(move.first - 1, move.last + 1);
            emit modified();
        }
        return;
    }
    const int count = move.last - move.first + 1;
    m_outlineModel.beginMove(move.first, move.last, move.to);
    // Taking the rows out first shifts what lies below them: for {2, 3, 5} the insert goes to 5 -
    // 2 = 3. A target above the block is not affected.
    const int at = move.to < move.first ? move.to : move.to - count;
    std::vector<Task> moved =
        tasks->take(static_cast<std::size_t>(move.first), static_cast<std::size_t>(count));
    for (Task& task : moved) {
        task.indentLevel += levelDelta;
    }
    tasks->insert(tasks->begin() + at, std::move(moved));
    m_outlineModel.endMove();
    m_rowHint = 0;
    // Parent flags of the rows around both places.
    const int from = std::min(move.first, move.to);
    // For {2, 3, 5} this gives rows 1 to 5, from the row above the old place to the one at the
    // target. refreshRows() trims what falls outside.
    const int to = std::max(move.last + 1, move.to);
    refreshRows(from - 1, to);
    emit modified();
}

// An unknown id gives row -1, which blockMove() refuses, as it does a block with nowhere to go.
void WorkspaceDocument::moveBlock(const std::string& taskId, int direction) {
    const int row = rowOf(taskId);
    if (const std::optional<RowMove> move = blockMove(row, row, direction)) {
        moveRows(*move);
    }
}

void WorkspaceDocument::insertProject(int index, Project project) {
    index = std::clamp(index, 0, static_cast<int>(m_projects.size()));
    m_projectModel.beginInsert(index, index);
    // Counted before the project is moved into the list on the next line, and inserted at the same
    // index so that both vectors stay in step.
    m_doneCounts.insert(m_doneCounts.begin() + index, countDone(project.tasks));
    m_projects.insert(m_projects.begin() + index, std::move(project));
    m_misses.clear();
    // With project 2 selected, an insert at 1 moves it to 3. The size check leaves the index alone
    // when the new project is the only one, as there is none to follow.
    if (index <= m_selectedIndex && m_projects.size() > 1) {
        ++m_selectedIndex; // the same project stays selected
    }
    m_projectModel.endInsert();
    allProjectRowsChanged();
    emit projectsChanged();
    emit modified();
}

// The index must be valid, as it is not checked. The project comes back whole, with its tasks, so
// it can be handed to insertProject() again. Its notes entry is left alone; eraseNotesEntry()
// removes that separately.
Project WorkspaceDocument::takeProject(int index) {
    m_outlineModel.beginReset();
    m_projectModel.beginRemove(index, index);
    Project taken = std::move(m_projects[static_cast<std::size_t>(index)]);
    m_projects.erase(m_projects.begin() + index);
    m_misses.clear();
    m_doneCounts.erase(m_doneCounts.begin() + index);
    const int count = static_cast<int>(m_projects.size());
    if (m_selectedIndex >= count) {
        m_selectedIndex = count - 1;
    }
    m_projectModel.endRemove();
    m_rowHint = 0;
    m_outlineModel.endReset();
    allProjectRowsChanged();
    emit projectsChanged();
    emit selectionChanged();
    emit notesChanged();
    emit modified();
    return taken;
}

void WorkspaceDocument::setProjectName(const std::string& projectId, const std::string& name) {
    const int index = projectIndexOf(projectId);
    if (index < 0) {
        return;
    }
    m_projects[static_cast<std::size_t>(index)].name = name;
    refreshProject(index);
    emit modified();
}

// Takes an empty name as given, whereas loading and replaceContent() ignore one and keep the
// current name.
void WorkspaceDocument::setWorkspaceName(const QString& name) {
    m_workspaceName = name;
    emit workspaceNameChanged();
    emit modified();
}

void WorkspaceDocument::insertNote(const std::string& projectId, int pos, Note note) {
    std::vector<Note>* notes = notesOf(projectId);
    if (!notes) {
        notes = &m_notesByProject.emplace_back(projectId, std::vector<Note>{}).second;
    }
    notesTouched();
    // A position beyond either end is cut to it, so a note can be put back even if the list has
    // become shorter since.
    pos = std::clamp(pos, 0, static_cast<int>(notes->size()));
    notes->insert(notes->begin() + pos, std::move(note));
    emit notesChanged();
    emit modified();
}

// The cached JSON is given up only if a note was really removed, but both signals go out in either
// case.
void WorkspaceDocument::eraseNote(const std::string& projectId, const std::string& noteId) {
    if (std::vector<Note>* notes = notesOf(projectId)) {
        auto it = findNote(*notes, noteId);
        if (it != notes->end()) {
            notes->erase(it);
            notesTouched();
        }
    }
    emit notesChanged();
    emit modified();
}

void WorkspaceDocument::replaceNote(const std::string& projectId, const Note& note) {
    if (std::vector<Note>* notes = notesOf(projectId)) {
        auto it = findNote(*notes, note.id);
        if (it != notes->end()) {
            *it = note;
            notesTouched();
        }
    }
    emit notesChanged();
    emit modified();
}

// Removes the entry itself, not just its notes: hasNotesEntry() is false afterwards, while a
// project whose last note was erased still has an empty entry.
void WorkspaceDocument::eraseNotesEntry(const std::string& projectId) {
    std::erase_if(m_notesByProject, [&](const auto& entry) { return entry.first == projectId; });
    notesTouched();
    emit notesChanged();
    emit modified();
}

// ---- redrawing -----------------------------------------------------------------------------

void WorkspaceDocument::refreshRows(int first, int last) {
    const int n = static_cast<int>(currentTasks().size());
    // Callers may pass the row above the first or below the last without checking the ends; the
    // range is cut here. Even when nothing is left to redraw, outlineChanged() is still sent.
    first = std::max(first, 0);
    last = std::min(last, n - 1);
    if (first <= last) {
        m_outlineModel.rowsChanged(first, last);
    }
    emit outlineChanged();
}

void WorkspaceDocument::refreshProject(int index) {
    projectRowChanged(index);
    emit projectsChanged();
}

void WorkspaceDocument::projectRowChanged(int row) {
    if (row >= 0 && static_cast<std::size_t>(row) < m_projects.size()) {
        m_projectModel.rowsChanged(row, row);
    }
}

void WorkspaceDocument::allProjectRowsChanged() {
    const int count = static_cast<int>(m_projects.size());
    if (count > 0) {
        m_projectModel.rowsChanged(0, count - 1);
    }
}

} // namespace quillbox
