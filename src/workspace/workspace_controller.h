#pragma once

#include "core/records/note_model.h"
#include "core/records/project_model.h"
#include "core/storage/local_storage_service.h"
#include "workspace/outline_model.h"
#include "workspace/workspace_host.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUndoStack>

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillbox {

// Caret and selection of one task's text, in UTF-16 offsets of its title. Kept per task id
// for as long as the task exists, so a row shows the same caret after scrolling, after
// insertions above it and after switching projects and back.
struct TaskEditState {
    int anchor = 0;
    int cursor = 0;
};

// Where the user was when a change was made: the selected project and the text that had the
// keyboard focus, with its caret. Undo and redo bring the user back there.
struct UndoContext {
    enum class Focus { None, Task, Note };
    std::string projectId;
    Focus focus = Focus::None;
    std::string focusId;
    TaskEditState caret;
};

// One non-blank line of text pasted into a task row: its depth (a tab or two spaces per
// level of leading white space) and its text without that indentation and without a leading
// "- [ ] ", "- [x] ", "- [X] ", "- " or "* " marker; "[x]" marks it completed.
struct PastedLine {
    int depth = 0;
    QString text;
    bool completed = false;
};
// Line ends may be "\n", "\r\n" or "\r"; blank lines are left out.
std::vector<PastedLine> parsePastedLines(const QString& text);

// Figures of the selected project's outline.
struct Progress {
    int total = 0;
    int done = 0;
    int pending() const { return total - done; }
    // done/total*100 in double precision, rounded half away from zero; 0 when empty.
    int percent() const;
};

// Insertion-ordered map of project id -> that project's notes.
using NotesByProject = std::vector<std::pair<std::string, std::vector<Note>>>;

// Holds the open workspace in memory: projects with their outlines, notes, name, selection,
// view switches and per-task edit state. Loads it once, saves it 400 ms after the last
// change, and carries out every command of the main screen. No widgets: the screens render
// its state and call its commands.
class WorkspaceController : public QObject {
    Q_OBJECT
public:
    static constexpr int kAutoSaveDelayMs = 400;
    static constexpr std::int64_t kMaxIndent = 8;
    static constexpr int kTypingGroupMs = 1000;

    WorkspaceController(const QString& databasePath, WorkspaceHost& host, WorkspaceDialogs& dialogs,
                        QObject* parent = nullptr);
    // A pending autosave is written at once into this controller's own file.
    ~WorkspaceController() override;

    // Starts the one load of this instance.
    void start();

    // ---- state -------------------------------------------------------------------------
    const QString& databasePath() const { return m_databasePath; }
    bool isLoading() const { return m_loading; }
    bool focusMode() const { return m_focusMode; }
    bool showNotes() const { return m_showNotes; }
    const std::vector<Project>& projects() const { return m_projects; }
    int selectedIndex() const { return m_selectedIndex; }
    const QString& workspaceName() const { return m_workspaceName; }
    // The selected project's outline (empty when there are no projects).
    const std::vector<Task>& currentTasks() const;
    // The selected project's notes; records an empty entry for it when it has none.
    const std::vector<Note>& currentNotes();
    const NotesByProject& notesByProject() const { return m_notesByProject; }
    Progress progress() const;
    static Progress progressOf(const std::vector<Task>& tasks);

    OutlineModel* outlineModel() { return &m_outlineModel; }
    ProjectListModel* projectModel() { return &m_projectModel; }

    // Per-task edit state, made on first need and dropped when the task is removed.
    void ensureNodes(const Task& task);
    const TaskEditState* editState(const std::string& taskId) const;
    void setEditState(const std::string& taskId, TaskEditState state);
    std::size_t editStateCount() const { return m_editStates.size(); }

    // Row of a task of the selected outline, or -1.
    int rowOf(const std::string& taskId) const;

    // Saving.
    bool hasPendingSave() const { return m_autoSaveTimer.isActive(); }
    bool saveInProgress() const { return m_savesInFlight > 0; }
    // Set after a save failed, cleared by the next successful one.
    bool lastSaveFailed() const { return m_lastSaveFailed; }
    const QString& lastSaveError() const { return m_lastSaveError; }
    void setAutoSaveDelay(int ms) { m_autoSaveTimer.setInterval(ms); }

    // Stored form of every project's notes, in map order.
    Json serializeNotes() const;

    // ---- saving commands ---------------------------------------------------------------
    // Restarts the one-shot autosave timer.
    void scheduleAutoSave();
    // Saves now, cancelling a pending autosave; ignored while loading. `done` (optional)
    // runs with the outcome once the file has been written.
    void forceSave(std::function<void(bool ok)> done = {});
    // Writes a pending autosave now (closing, discarding).
    void flushPendingSave();

    // ---- history ------------------------------------------------------------------------
    // Every command that changes stored data is one step here (typing is grouped). The
    // history lives as long as this controller, that is as long as its workspace is open.
    QUndoStack* undoStack() { return &m_undoStack; }
    bool canUndo() const { return m_undoStack.canUndo(); }
    bool canRedo() const { return m_undoStack.canRedo(); }
    void undo();
    void redo();
    // Edits of one task's title (or one note's text) follow each other within this time of
    // the last one are one step, as long as the focus stays in that text.
    void setTypingGroupWindow(int ms) { m_typingGroupMs = ms; }
    int typingGroupWindow() const { return m_typingGroupMs; }
    // The views report where the keyboard focus is, so that a step knows where to bring the
    // user back to. Any change of focus ends the typing group.
    void setFocusedTask(const std::string& taskId);
    void setFocusedNote(const std::string& noteId, TaskEditState caret);
    void clearFocus();
    // The next edit starts a step of its own.
    void endTypingGroup() { ++m_typingGroup; }

    // ---- outline commands (selected project) -------------------------------------------
    void addTask(std::optional<int> atIndex = std::nullopt);
    void removeTask(const std::string& taskId, bool focusPrev = true);
    void indent(const std::string& taskId, int delta);
    void edit(const std::string& taskId, const QString& title);
    void toggle(const std::string& taskId);
    // Moves the task together with the rows below it that are indented deeper, above the
    // previous block at its level (direction < 0) or below the next one (direction > 0).
    // Nothing happens at the top or bottom of its parent. Focus and caret stay on the task.
    void moveTask(const std::string& taskId, int direction);
    // Pastes text of several lines into a task's row: the first line replaces the selection
    // (anchor to cursor) of the title, every further line becomes a task below the row, its
    // level the row's shifted by the line's depth relative to the first line's. One step.
    // The focus goes to the end of the last task pasted.
    void pasteLines(const std::string& taskId, TaskEditState selection, const QString& text);

    // ---- project, workspace and database commands --------------------------------------
    void selectProject(int index);
    void addProject();
    void renameProject(int index, const QString& name);
    void deleteProject(int index);
    // Ask first: the new name (nothing happens on cancel or an empty name), or whether to
    // delete (the last project is never deleted; the user is told why instead).
    void promptRenameProject(int index);
    void promptDeleteProject(int index);
    void renameWorkspace();
    void newDatabase();
    void openDatabase();
    void toggleFocusMode();
    void toggleNotesPanel();

    // ---- note commands (selected project) ----------------------------------------------
    void addNote();
    void editNote(const std::string& noteId, const QString& text);
    void editNoteColor(const std::string& noteId, Argb color);
    void deleteNote(const std::string& noteId);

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
    void viewModeChanged();
    void saveStatusChanged();
    // Emitted after the next frame: give this task's row the keyboard focus with this
    // selection. The editor is told through this, never the other way round.
    void focusRequested(const QString& taskId, int anchor, int cursor);
    // The same for a note of the selected project (undo and redo of a note's change).
    void noteFocusRequested(const QString& noteId, int anchor, int cursor);
    // A title was set from elsewhere than the row's own editor (the row must show it).
    void titleReplaced(const QString& taskId);
    void saved(bool ok);

private:
    friend class OutlineModel;
    friend class ProjectListModel;
    friend class WorkspaceCommand;
    friend class InsertTasksCommand;
    friend class RemoveTaskCommand;
    friend class ChangeTaskCommand;
    friend class MoveTaskCommand;
    friend class PasteLinesCommand;
    friend class AddProjectCommand;
    friend class RenameProjectCommand;
    friend class DeleteProjectCommand;
    friend class RenameWorkspaceCommand;
    friend class AddNoteCommand;
    friend class ChangeNoteCommand;
    friend class DeleteNoteCommand;

    // ---- history support ----
    UndoContext captureContext() const;
    void restoreContext(const UndoContext& context);
    qint64 now() const { return m_clock.elapsed(); }
    int typingGroup() const { return m_typingGroup; }
    int projectIndexOf(const std::string& projectId) const;
    std::string selectedProjectId() const;
    // Selects the project without recording a note entry for it: a step undone or redone
    // leaves the stored document exactly as it was.
    void showProject(const std::string& projectId);
    // Opens the notes panel if it is closed, so that a note changed by undo or redo is seen.
    void revealNotes();

    // ---- changes, each keeping the models' signals and scheduling a save ----
    void insertTasks(int row, std::vector<Task> tasks);
    std::vector<Task> eraseTasks(int row, int count);
    // Title, completion and level of the task with this id, in any project.
    void setTaskFields(const Task& fields);
    // The rows that moveTask swaps: [first, last] go in front of row `before`.
    struct BlockMove {
        int first = 0;
        int last = 0;
        int before = 0;
    };
    std::optional<BlockMove> blockMoveFor(const std::string& taskId, int direction) const;
    void moveBlock(const std::string& taskId, int direction);
    void insertProject(int index, Project project);
    Project takeProject(int index);
    void setProjectName(const std::string& projectId, const std::string& name);
    void setWorkspaceName(const QString& name);
    std::vector<Note>* notesOf(const std::string& projectId);
    bool hasNotesEntry(const std::string& projectId) const;
    void eraseNotesEntry(const std::string& projectId);
    void insertNote(const std::string& projectId, int pos, Note note);
    void eraseNote(const std::string& projectId, const std::string& noteId);
    void replaceNote(const std::string& projectId, const Note& note);

    // Every change to a project's tasks goes through one of these two (or findTask in the
    // .cpp): they note the change, so that a save copies and encodes only changed outlines.
    std::vector<Task>* currentTasksMutable();
    void outlineTouched(const std::string& projectId) { ++m_outlineRevisions[projectId]; }
    std::uint64_t outlineRevision(const std::string& projectId) const;
    std::vector<Note>* currentNotesMutable();
    void load();
    void applyLoad(LoadResult result);
    void loadCurrentTasksFromSelectedProject();
    void requestFocus(const std::string& taskId, int anchor, int cursor);
    void outlineRowsChanged(int first, int last);
    void projectRowChanged(int row);
    void startSave(std::function<void(bool ok)> done);
    struct SavedOutline;
    void rememberStoredOutlines(const std::vector<std::string>& ids,
                                const std::vector<SavedOutline>& taken,
                                const std::vector<StoredOutline>& texts);
    SaveRequest snapshot() const;
    void setSaveFailed(bool failed, const QString& error);

    QString m_databasePath;
    WorkspaceHost& m_host;
    WorkspaceDialogs& m_dialogs;
    LocalStorageService m_storage;

    std::vector<Project> m_projects;
    int m_selectedIndex = 0;
    bool m_loading = true;
    bool m_focusMode = false;
    bool m_showNotes = false;
    QTimer m_autoSaveTimer;
    QString m_workspaceName = QStringLiteral("Meu Workspace");
    NotesByProject m_notesByProject;
    std::unordered_map<std::string, TaskEditState> m_editStates;

    // After a load whose records failed, the stored file is kept aside by the first save.
    bool m_keepStoredFileAside = false;
    int m_savesInFlight = 0;
    bool m_lastSaveFailed = false;
    QString m_lastSaveError;
    mutable int m_rowHint = 0;

    // Each project's outline as the last save stored it, with the revision it had then: a
    // save reuses it while the revision is unchanged instead of copying the tasks on this
    // thread and encoding them again.
    struct SavedOutline {
        std::uint64_t revision = 0;
        std::size_t taskCount = 0;
        StoredOutline text;
    };
    std::unordered_map<std::string, SavedOutline> m_savedOutlines;
    std::unordered_map<std::string, std::uint64_t> m_outlineRevisions; // by project id

    OutlineModel m_outlineModel;
    ProjectListModel m_projectModel;

    QUndoStack m_undoStack;
    QElapsedTimer m_clock;
    int m_typingGroupMs = kTypingGroupMs;
    int m_typingGroup = 0;
    UndoContext::Focus m_focusKind = UndoContext::Focus::None;
    std::string m_focusId;
    TaskEditState m_noteCaret;
};

} // namespace quillbox
