#pragma once

#include "core/records/json.h"
#include "core/records/note_model.h"
#include "core/records/project_model.h"
#include "core/records/task_model.h"
#include "workspace/history_context.h"
#include "workspace/outline_model.h"
#include "workspace/project_list_model.h"

#include <QObject>
#include <QString>
#include <QUndoStack>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillbox {

// Figures of one outline.
struct Progress {
    int total = 0;
    int done = 0;
    int pending() const { return total - done; }
    // done/total*100 in double precision, rounded half away from zero; 0 when empty.
    int percent() const;
};

// The length of a text in UTF-16 units, the units of a caret's place.
int utf16Length(const std::string& text);

// The open workspace in memory: projects with their outlines, notes, name, the selected
// project, per-task edit state, the list models over them and the history of changes.
//
// Every change goes through one of the mutators below, which keep the models' signals in
// step, note which outlines changed (a save re-encodes only those) and end with modified().
// The mutators make a change as asked; the commands that decide what to change, and record
// it in the history, are the controller's.
class WorkspaceDocument : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceDocument(QObject* parent = nullptr);

    // ---- state -------------------------------------------------------------------------
    // True until finishLoading(): nothing may be saved over the file before it was read.
    bool isLoading() const { return m_loading; }
    const std::vector<Project>& projects() const { return m_projects; }
    // The project at `index`, or none when no project is there.
    const Project* projectAt(int index) const {
        return index >= 0 && static_cast<std::size_t>(index) < m_projects.size()
                   ? &m_projects[static_cast<std::size_t>(index)]
                   : nullptr;
    }
    int selectedIndex() const { return m_selectedIndex; }
    bool hasSelection() const;
    // Empty when nothing is selected.
    std::string selectedProjectId() const;
    int projectIndexOf(const std::string& projectId) const;
    const QString& workspaceName() const { return m_workspaceName; }
    // The selected project's outline (empty when there are no projects).
    const TaskList& currentTasks() const;
    // Row of a task of the selected outline, or -1.
    int rowOf(const std::string& taskId) const;
    // The task with this id: in the selected outline with its row, else in any project with
    // row -1; null when there is none.
    std::pair<const Task*, int> findTask(const std::string& taskId) const;
    // The selected project's notes; records an empty entry for it when it has none.
    const std::vector<Note>& currentNotes();
    const NotesByProject& notesByProject() const { return m_notesByProject; }
    bool hasNotesEntry(const std::string& projectId) const;
    // Stored form of every project's notes, in map order.
    Json serializeNotes() const;
    // The same, made once and shared until a note changes: what each save hands to storage.
    std::shared_ptr<const Json> notesJson() const;
    // Goes up at every change to the notes.
    std::uint64_t notesRevision() const { return m_notesRevision; }
    // Figures of the selected outline and of any project, kept as the tasks change (reading
    // them counts nothing: the sidebar reads every row's at each paint).
    Progress progress() const { return projectProgress(m_selectedIndex); }
    Progress projectProgress(int index) const;
    // Counts the tasks anew.
    static Progress progressOf(const TaskList& tasks) {
        return progressOf(tasks.begin(), tasks.end());
    }
    static Progress progressOf(TaskList::const_iterator first, TaskList::const_iterator last);

    // Counts the changes made to a project's outline, for saves to tell whether the text they
    // stored still describes it.
    std::uint64_t outlineRevision(const std::string& projectId) const;

    OutlineModel* outlineModel() { return &m_outlineModel; }
    ProjectListModel* projectModel() { return &m_projectModel; }
    // Every change of stored data made through the controller's commands is one step here.
    // It lives as long as the document, that is as long as the workspace is open.
    QUndoStack* undoStack() { return &m_undoStack; }
    const QUndoStack* undoStack() const { return &m_undoStack; }
    // What the history's steps need besides the document (see HistoryContext).
    HistoryContext& history() { return m_history; }

    // ---- per-task edit state -----------------------------------------------------------
    // Made on first need and dropped when the task is removed.
    void ensureEditState(const Task& task);
    const CaretState* editState(const std::string& taskId) const;
    void setEditState(const std::string& taskId, CaretState state);
    std::size_t editStateCount() const { return m_editStates.size(); }

    // ---- loading -----------------------------------------------------------------------
    // Ends loading with the records read from the file and selects the first project. No
    // projects (also when the records could not be read) gives one fresh project; no name,
    // or an empty one, keeps the default.
    void finishLoading(std::vector<Project> projects, NotesByProject notes,
                       const std::optional<std::string>& name);

    // Takes in a document merged with another writer's: a project equal to the one held is
    // kept as it is, the others are replaced (a save encodes them again); the selection stays
    // on its project, edit states on their tasks. The history is cleared, since its steps
    // name rows the merge may have moved. Emits modified() only when `modified` is set.
    // No `notes` keeps the held ones. `heldOutlines`, when the caller knows it, gives for
    // each project the index of the held project with the same id and tasks, or -1 (then
    // nothing is compared here). Returns the records let go, for the caller to free where it
    // likes (a hundred thousand tasks take milliseconds to free), and whether the outline on
    // screen was rebuilt (its editor then needs its task and caret back).
    struct Replaced {
        std::vector<Project> letGo;
        bool outlineRebuilt = false;
    };
    Replaced replaceContent(std::vector<Project> projects, std::optional<NotesByProject> notes,
                            const std::optional<std::string>& name, bool modified,
                            const std::vector<int>* heldOutlines = nullptr);

    // The notes of `stored` that read, for finishLoading() or replaceContent(); those that do
    // not are kept from now on, and every save writes them back (see UnreadNote).
    NotesByProject readNotes(const std::vector<std::pair<std::string, std::vector<Json>>>& stored);
    const std::vector<UnreadNote>& unreadNotes() const { return m_unreadNotes; }

    // ---- selection (not stored, so not modified()) -------------------------------------
    // Selects the project and records a note entry for it, as showing its notes does.
    void selectProject(int index);
    // Selects the project without recording a note entry: a step undone or redone leaves the
    // stored document exactly as it was.
    void showProject(const std::string& projectId);

    // ---- mutators ------------------------------------------------------------------------
    // Tasks at a row of the selected outline.
    void insertTasks(int row, std::vector<Task> tasks);
    std::vector<Task> eraseTasks(int row, int count);
    // Title, completion and level of the task with this id, in any project.
    void setTaskFields(const Task& fields);
    // Folds of tasks of the selected outline, by id.
    void setCollapsed(const std::vector<std::pair<std::string, bool>>& folds);
    // Folds (or unfolds) rows of the selected outline, given in ascending order (none when
    // one is outside the outline).
    void setCollapsedRows(const std::vector<int>& rows, bool collapsed);
    // Title, completion and level of several tasks of the selected outline, redrawn at once.
    void setTasksFields(const std::vector<Task>& fields);
    // Rows [first, last] of the selected outline go in front of row `to` (a row outside them,
    // or the end), their levels shifted by `levelDelta`.
    struct RowMove {
        int first = 0;
        int last = 0;
        int to = 0;
    };
    void moveRows(RowMove move, std::int64_t levelDelta = 0);
    // The move that takes back moveRows(move): the same rows, where they came from.
    static RowMove inverse(RowMove move);
    // The move that takes rows [first, last] with the rows below `last` that are indented
    // deeper than the shallowest of them above the previous block at that level
    // (direction < 0) or below the next one (direction > 0); none at the top or bottom of
    // their parent.
    std::optional<RowMove> blockMove(int first, int last, int direction) const;
    // Moves the task with the rows below it that are indented deeper above the previous block
    // at its level (direction < 0) or below the next one (direction > 0).
    void moveBlock(const std::string& taskId, int direction);
    // The selection stays on the same project.
    void insertProject(int index, Project project);
    // The selection stays at its position, or moves to the last project.
    Project takeProject(int index);
    void setProjectName(const std::string& projectId, const std::string& name);
    void setWorkspaceName(const QString& name);
    void insertNote(const std::string& projectId, int pos, Note note);
    void eraseNote(const std::string& projectId, const std::string& noteId);
    void replaceNote(const std::string& projectId, const Note& note);
    void eraseNotesEntry(const std::string& projectId);

    // ---- redrawing without a change ----------------------------------------------------
    // Rows of the selected outline (clamped to it); emits outlineChanged().
    void refreshRows(int first, int last);
    void refreshProject(int index);
    void refreshNotes() { emit notesChanged(); }

signals:
    void loadingChanged();
    // Projects added, removed or renamed, or the selection moved.
    void projectsChanged();
    // Another project's outline is now the current one.
    void selectionChanged();
    // A task's title, completion or level changed (rows follow through the outline model).
    void outlineChanged();
    void workspaceNameChanged();
    void notesChanged();
    // Stored data changed.
    void modified();

private:
    // Every change to a project's tasks goes through one of these two, which note it.
    TaskList* currentTasksMutable();
    // `project` is the index of the project holding the task.
    Task* findTaskMutable(const std::string& taskId, int* row, int* project);
    void outlineTouched(const std::string& projectId) { ++m_outlineRevisions[projectId]; }
    std::vector<Note>* notesOf(const std::string& projectId);
    // Every change to the notes (an entry added, too) goes through this.
    void notesTouched() {
        m_notesJson.reset();
        ++m_notesRevision;
    }
    // Makes the project at `index` the selected one and says so; a user's selection also
    // records an (empty) notes entry for it, a step of the history does not.
    void select(int index, bool recordNotesEntry);
    void projectRowChanged(int row);
    void allProjectRowsChanged();
    // Done tasks of the project at `index` went up by `delta`; made before the models tell
    // of the change, so that what they tell is read with the right figures. The sidebar's row
    // is told afterwards, only when its figure changed.
    void addDone(int index, int delta);
    void recountDone();

    // replaceContent()'s parts. The incoming projects whose outline equals a held one's take
    // the held records (and their done count); the others are counted and noted as touched.
    struct IncomingOutlines {
        std::vector<int> doneCounts;
        bool touched = false;         // some outline is new
        bool selectedTouched = false; // the selected project's is
    };
    IncomingOutlines keepHeldOutlines(std::vector<Project>& projects,
                                      const std::vector<int>* heldOutlines,
                                      const std::string& selectedId);
    // Takes `notes` in when given; whether they equal the held ones.
    bool takeNotes(std::optional<NotesByProject> notes);
    // The sidebar rows of held projects, kept in place, whose name or figures change.
    std::vector<int> changedProjectRows(const std::vector<Project>& projects,
                                        const std::vector<int>& doneCounts) const;
    // The signals of a replacement, each only for what it changed.
    void announceReplaced(bool outlineKept, bool sameNotes, bool sameName, bool modified);

    std::vector<Project> m_projects;
    // Completed tasks of each project, in step with m_projects.
    std::vector<int> m_doneCounts;
    int m_selectedIndex = 0;
    bool m_loading = true;
    QString m_workspaceName = QStringLiteral("Meu Workspace");
    NotesByProject m_notesByProject;
    std::vector<UnreadNote> m_unreadNotes;
    mutable std::shared_ptr<const Json> m_notesJson; // empty: not made since the last change
    std::uint64_t m_notesRevision = 0;
    std::unordered_map<std::string, CaretState> m_editStates;
    std::unordered_map<std::string, std::uint64_t> m_outlineRevisions; // by project id
    // Typing hits the same row again and again; rowOf() tries its last answer and the rows
    // near it first.
    mutable int m_rowHint = 0;
    // Ids rowOf() last looked for in vain, with the outline and its revision then: while that
    // outline is unchanged they are not in it. The editor's task of the project just left is
    // looked for in the one shown at every switch.
    struct Miss {
        std::string taskId;
        std::string projectId;
        std::uint64_t revision = 0;
    };
    mutable std::vector<Miss> m_misses;

    OutlineModel m_outlineModel;
    ProjectListModel m_projectModel;
    QUndoStack m_undoStack;
    HistoryContext m_history;
};

} // namespace quillbox
