#pragma once

#include "core/records/note_model.h"
#include "core/records/project_model.h"
#include "workspace/file_exchange.h"
#include "workspace/file_session.h"
#include "workspace/focus_history.h"
#include "workspace/navigation.h"
#include "workspace/outline_model.h"
#include "workspace/pasted_lines.h"
#include "workspace/project_list_model.h"
#include "workspace/workspace_document.h"
#include "workspace/workspace_host.h"

#include <QObject>
#include <QString>
#include <QUndoStack>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillbox {

// Carries out the editing commands of the main screen on the open workspace, each change a
// step of the history together with where the user was, and keeps the view switches (focus
// mode, notes panel). The data itself is the WorkspaceDocument's, its file the FileSession's,
// where the keyboard focus is the FocusHistory's, the rows on screen, folds, zoom, filters and
// search the Navigation's, and export and import the FileExchange's; the controller owns them
// all for as long as the workspace is open. Screens read and call those parts directly and listen
// to them; the controller relays none of their signals. No widgets: the screens render that state
// and call the commands.
class WorkspaceController : public QObject {
    Q_OBJECT
public:
    WorkspaceController(const QString& databasePath, WorkspaceHost& host, WorkspaceDialogs& dialogs,
                        QObject* parent = nullptr);
    // A pending autosave is written at once into this controller's own file.
    ~WorkspaceController() override;

    // Starts the one load of this instance.
    void start();

    // The data the commands change (the history's steps change it directly).
    WorkspaceDocument& document() { return m_document; }
    const WorkspaceDocument& document() const { return m_document; }
    // The workspace's file: loading, saving, notices, switching to another file.
    FileSession& session() { return m_session; }
    const FileSession& session() const { return m_session; }
    // Where the keyboard focus is, which the views report, so that a step of the history
    // knows where to bring the user back to; and the requests to move it.
    FocusHistory& focus() { return m_focus; }
    const FocusHistory& focus() const { return m_focus; }
    // The rows on screen (folds, zoom, hidden completed, search) and the search over every
    // project.
    Navigation& navigation() { return m_navigation; }
    const Navigation& navigation() const { return m_navigation; }
    // Export to and import from other programs' files.
    FileExchange& exchange() { return m_exchange; }

    // ---- state -------------------------------------------------------------------------
    bool focusMode() const { return m_focusMode; }
    bool showNotes() const { return m_showNotes; }

    // Every command that changes stored data is one step of the document's history (typing
    // is grouped): see WorkspaceDocument::undoStack() and history().

    // ---- outline commands (selected project) -------------------------------------------
    // A new empty task at `level` below the row (at the end without one).
    void addTask(std::optional<int> atIndex = std::nullopt, std::int64_t level = 0);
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
    // level the row's shifted by the line's depth relative to the first line's; an empty row
    // also takes the first line's completion. One step.
    // The focus goes to the end of the last task pasted.
    void pasteLines(const std::string& taskId, CaretState selection, const QString& text);

    // ---- several rows at once (a selection of rows, given by task ids) -------------------
    // Each command is one step. A task whose subtree is folded away takes that subtree along
    // when its level changes or it moves (removing it shows the subtree instead); the focus
    // stays on the task it was on.
    void indentRows(const std::vector<std::string>& taskIds, int delta);
    // Completes them all, or reopens them all when all are completed.
    void toggleRows(const std::vector<std::string>& taskIds);
    void removeRows(const std::vector<std::string>& taskIds, bool focusPrev = true);
    // Moves the rows, with everything below the last one that is indented deeper than the
    // shallowest of them, as moveTask moves one task.
    void moveRows(const std::vector<std::string>& taskIds, int direction);
    // The rows with their whole subtrees as a Markdown list ("- [ ] title", "- [x] title", two
    // spaces per level below the shallowest row), which pastes back as the same rows.
    QString rowsAsMarkdown(const std::vector<std::string>& taskIds) const;
    // rowsAsMarkdown(), then the rows and their subtrees go, as one step.
    QString cutRows(const std::vector<std::string>& taskIds);
    // Moves the task with its subtree in front of outline row `to` (the row count: the end),
    // at `level` clamped to what VisibleOutlineModel::dropLevels() allows there. One step;
    // the focus goes to the task.
    void dropTask(const std::string& taskId, int to, std::int64_t level);

    // ---- project, workspace and database commands --------------------------------------
    void addProject();
    void renameProject(int index, const QString& name);
    void deleteProject(int index);
    // Ask first: the new name (nothing happens on cancel or an empty name), or whether to
    // delete (the last project is never deleted; the user is told why instead).
    void promptRenameProject(int index);
    void promptDeleteProject(int index);
    void renameWorkspace();

    // ---- view switches -----------------------------------------------------------------
    void toggleFocusMode();
    void toggleNotesPanel();

    // ---- note commands (selected project) ----------------------------------------------
    void addNote();
    void editNote(const std::string& noteId, const QString& text);
    void editNoteColor(const std::string& noteId, Argb color);
    void deleteNote(const std::string& noteId);

signals:
    // Focus mode or the notes panel switched.
    void viewModeChanged();

private:
    // Opens the notes panel if it is closed, so that a note changed by undo or redo is seen.
    void revealNotes();
    // Makes the change, as the first run of a new step of the history.
    void push(QUndoCommand* command) { m_document.undoStack()->push(command); }

    // Outline rows of the tasks, in outline order; ids not in the outline are left out.
    std::vector<int> rowsOf(const std::vector<std::string>& taskIds) const;
    // The rows with the subtrees under them: all of each with `whole`, else those hidden by a
    // fold. Flags which rows were added (true) rather than given.
    std::vector<std::pair<int, bool>> withSubtrees(const std::vector<int>& rows, bool whole) const;
    void removeRowSet(const std::vector<int>& rows, bool focusPrev);

    WorkspaceDialogs& m_dialogs;
    // Declared in this order so that the session, which writes a pending change on its way
    // out, goes before the document it saves and the focus it asks which field is in use.
    WorkspaceDocument m_document;
    FocusHistory m_focus{m_document};
    FileSession m_session;
    Navigation m_navigation{m_document, m_focus};
    FileExchange m_exchange{m_document, m_session, m_focus, m_dialogs};

    bool m_focusMode = false;
    bool m_showNotes = false;
};

} // namespace quillbox
