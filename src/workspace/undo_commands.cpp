/*
 * Runs the undoable edits of outlines, projects, the workspace name and notes: undo() and redo()
 * hold the shared frame, and the subclasses fill in apply() and revert() with calls on the
 * document. QUndoStack calls redo() as a step is pushed, and that first run does only apply().
 * From the first undo on, both directions also end the typing group, show the project the change
 * was made in and restore a stored context. Stored rows and indexes hold because the stack replays
 * steps in strict order.
 */
#include "workspace/undo_commands.h"

#include <utility>

namespace quillbox {

WorkspaceCommand::WorkspaceCommand(WorkspaceController& controller, UndoContext before,
                                   UndoContext after)
    : m_before(std::move(before)), m_after(std::move(after)), m_controller(controller) {}

void WorkspaceCommand::undo() {
    // Set before revert(); from here on redo() takes its longer path.
    m_replay = true;
    // mergeWith() compares group numbers, so ending the group keeps typing after an undo out of
    // the steps before it.
    m_controller.endTypingGroup();
    // The change was made in the project selected then; it is taken back there.
    document().showProject(m_before.projectId);
    revert();
    // Last, since the context can name a project that exists only once revert() has put it back,
    // as after a deletion.
    m_controller.restoreContext(m_before);
}

// The first run changes neither selection nor context, so a step that works by row must be pushed
// while its project is the selected one.
void WorkspaceCommand::redo() {
    if (!m_replay) {
        apply();
        return;
    }
    m_controller.endTypingGroup();
    // The project from before, on redo too: when a project is added, the one named in m_after does
    // not exist until apply() has run.
    document().showProject(m_before.projectId);
    apply();
    m_controller.restoreContext(m_after);
}

void WorkspaceCommand::revealNotes() {
    m_controller.revealNotes();
}

// Subclass constructors call this and now() in their initialisers, which works because the base
// part, with m_controller, is built first.
int WorkspaceCommand::typingGroup() const {
    return m_controller.typingGroup();
}

qint64 WorkspaceCommand::now() const {
    return m_controller.now();
}

namespace {

// Compares only what an edit can change; the id is left out, as both sides are states of one task.
bool sameFields(const Task& a, const Task& b) {
    return a.title == b.title && a.completed == b.completed && a.indentLevel == b.indentLevel;
}

} // namespace

// ---- outline ------------------------------------------------------------------------------

InsertTasksCommand::InsertTasksCommand(WorkspaceController& controller, UndoContext before,
                                       UndoContext after, int row, std::vector<Task> tasks)
    : WorkspaceCommand(controller, std::move(before), std::move(after)), m_row(row),
      m_tasks(std::move(tasks)) {}

void InsertTasksCommand::apply() {
    document().insertTasks(m_row, m_tasks);
}

// Erases by count, so the rows from m_row on must be the inserted ones again, later steps having
// been undone first.
void InsertTasksCommand::revert() {
    document().eraseTasks(m_row, static_cast<int>(m_tasks.size()));
}

RemoveTaskCommand::RemoveTaskCommand(WorkspaceController& controller, UndoContext before,
                                     UndoContext after, int row, Task task)
    : WorkspaceCommand(controller, std::move(before), std::move(after)), m_row(row),
      m_task(std::move(task)) {}

void RemoveTaskCommand::apply() {
    document().eraseTasks(m_row, 1);
}

// The stored copy goes back id and all, so steps that name the task by id still find it.
void RemoveTaskCommand::revert() {
    document().insertTasks(m_row, {m_task});
}

ChangeTaskCommand::ChangeTaskCommand(WorkspaceController& controller, UndoContext before,
                                     UndoContext after, Task old, Task changed, bool typing)
    : WorkspaceCommand(controller, std::move(before), std::move(after)), m_old(std::move(old)),
      m_new(std::move(changed)), m_typing(typing), m_group(typingGroup()), m_lastEdit(now()) {}

// Takes the newer step's result but keeps m_old and m_before, so one undo skips the whole burst of
// typing. A different task, another typing group or too long a pause returns false, and the stack
// then keeps two steps.
bool ChangeTaskCommand::mergeWith(const QUndoCommand* other) {
    const auto* next = static_cast<const ChangeTaskCommand*>(other);
    if (next->m_new.id != m_new.id || next->m_group != m_group ||
        next->m_lastEdit - m_lastEdit > typingGroupWindow()) {
        return false;
    }
    m_new = next->m_new;
    m_after = next->m_after;
    // Moves the window along: the next edit is timed from this one, not from the first.
    m_lastEdit = next->m_lastEdit;
    // Typed and deleted again: nothing left to undo.
    setObsolete(sameFields(m_old, m_new));
    return true;
}

void ChangeTaskCommand::apply() {
    document().setTaskFields(m_new);
}

void ChangeTaskCommand::revert() {
    document().setTaskFields(m_old);
}

MoveTaskCommand::MoveTaskCommand(WorkspaceController& controller, UndoContext context,
                                 std::string taskId, int direction)
    : WorkspaceCommand(controller, context, context), m_taskId(std::move(taskId)),
      m_direction(direction) {}

// Moving a block over its neighbour block and back over the same neighbour are inverses: the
// block jumped over is exactly the task's sibling block on the other side afterwards.
void MoveTaskCommand::apply() {
    document().moveBlock(m_taskId, m_direction);
}

// A move with direction 1 is taken back with -1. The task is found by id, so no row has to be
// kept.
void MoveTaskCommand::revert() {
    document().moveBlock(m_taskId, -m_direction);
}

PasteLinesCommand::PasteLinesCommand(WorkspaceController& controller, UndoContext before,
                                     UndoContext after, Task oldRow, Task newRow, int row,
                                     std::vector<Task> tasks)
    : WorkspaceCommand(controller, std::move(before), std::move(after)),
      m_oldRow(std::move(oldRow)), m_newRow(std::move(newRow)), m_row(row),
      m_tasks(std::move(tasks)) {}

void PasteLinesCommand::apply() {
    document().setTaskFields(m_newRow);
    document().insertTasks(m_row + 1, m_tasks);
}

// The tasks go first, then the title: the reverse of apply(). Only rows below m_row are erased, so
// the edited row stays in place.
void PasteLinesCommand::revert() {
    document().eraseTasks(m_row + 1, static_cast<int>(m_tasks.size()));
    document().setTaskFields(m_oldRow);
}

// ---- projects and workspace -----------------------------------------------------------------

AddProjectCommand::AddProjectCommand(WorkspaceController& controller, UndoContext before,
                                     Project project)
    : WorkspaceCommand(controller, before, UndoContext{project.id, {}, {}, {}}),
      m_project(std::move(project)) {}

void AddProjectCommand::apply() {
    // Read before the project goes in, so it tells what the step found.
    const bool had = document().hasNotesEntry(m_project.id);
    // Only the first run's answer counts; a redo keeps it, so that revert() decides the same way
    // each time.
    if (!replaying()) {
        m_hadNotesEntry = had;
    }
    // The count is also the index just past the end: with three projects the new one goes in at 3
    // and is selected there.
    const int index = static_cast<int>(document().projects().size());
    document().insertProject(index, m_project);
    document().selectProject(index);
}

void AddProjectCommand::revert() {
    // Looked up by id, as the index from apply() is not stored.
    document().takeProject(document().projectIndexOf(m_project.id));
    // An entry that was there before the project was added is left alone.
    if (!m_hadNotesEntry) {
        document().eraseNotesEntry(m_project.id);
    }
}

RenameProjectCommand::RenameProjectCommand(WorkspaceController& controller, UndoContext context,
                                           std::string projectId, std::string oldName,
                                           std::string newName)
    : WorkspaceCommand(controller, context, context), m_projectId(std::move(projectId)),
      m_oldName(std::move(oldName)), m_newName(std::move(newName)) {}

// Goes by id, so the project's place in the list does not matter.
void RenameProjectCommand::apply() {
    document().setProjectName(m_projectId, m_newName);
}

void RenameProjectCommand::revert() {
    document().setProjectName(m_projectId, m_oldName);
}

DeleteProjectCommand::DeleteProjectCommand(WorkspaceController& controller, UndoContext before,
                                           UndoContext after, int index, Project project)
    : WorkspaceCommand(controller, std::move(before), std::move(after)), m_index(index),
      m_project(std::move(project)) {}

void DeleteProjectCommand::apply() {
    document().takeProject(m_index);
}

// The project returns to the index it was taken from, which fits because later changes to the list
// are undone first.
void DeleteProjectCommand::revert() {
    document().insertProject(m_index, m_project);
}

RenameWorkspaceCommand::RenameWorkspaceCommand(WorkspaceController& controller, UndoContext context,
                                               QString oldName, QString newName)
    : WorkspaceCommand(controller, context, context), m_oldName(std::move(oldName)),
      m_newName(std::move(newName)) {}

void RenameWorkspaceCommand::apply() {
    document().setWorkspaceName(m_newName);
}

void RenameWorkspaceCommand::revert() {
    document().setWorkspaceName(m_oldName);
}

// ---- notes ----------------------------------------------------------------------------------
// A note changed from the history is shown: the panel opens if it was closed since.

AddNoteCommand::AddNoteCommand(WorkspaceController& controller, UndoContext context,
                               std::string projectId, Note note)
    : WorkspaceCommand(controller, context, context), m_projectId(std::move(projectId)),
      m_note(std::move(note)) {}

void AddNoteCommand::apply() {
    // A first run leaves the panel as it is; only a redo opens it.
    if (replaying()) {
        revealNotes();
    }
    document().insertNote(m_projectId, 0, m_note);
}

// Needs no replaying() check, since undo() sets m_replay before it calls revert().
void AddNoteCommand::revert() {
    revealNotes();
    document().eraseNote(m_projectId, m_note.id);
}

ChangeNoteCommand::ChangeNoteCommand(WorkspaceController& controller, UndoContext before,
                                     UndoContext after, std::string projectId, Note old,
                                     Note changed, bool typing)
    : WorkspaceCommand(controller, std::move(before), std::move(after)),
      m_projectId(std::move(projectId)), m_old(std::move(old)), m_new(std::move(changed)),
      m_typing(typing), m_group(typingGroup()), m_lastEdit(now()) {}

// As for tasks, but the project must match too, since the note is replaced within that project's
// notes.
bool ChangeNoteCommand::mergeWith(const QUndoCommand* other) {
    const auto* next = static_cast<const ChangeNoteCommand*>(other);
    if (next->m_new.id != m_new.id || next->m_projectId != m_projectId ||
        next->m_group != m_group || next->m_lastEdit - m_lastEdit > typingGroupWindow()) {
        return false;
    }
    m_new = next->m_new;
    m_after = next->m_after;
    m_lastEdit = next->m_lastEdit;
    // Typing that ends with the first text and colour leaves nothing to undo, and the stack drops
    // an obsolete step.
    setObsolete(m_old.text == m_new.text && m_old.color == m_new.color);
    return true;
}

void ChangeNoteCommand::apply() {
    if (replaying()) {
        revealNotes();
    }
    document().replaceNote(m_projectId, m_new);
}

void ChangeNoteCommand::revert() {
    revealNotes();
    document().replaceNote(m_projectId, m_old);
}

DeleteNoteCommand::DeleteNoteCommand(WorkspaceController& controller, UndoContext context,
                                     std::string projectId, int pos, Note note)
    : WorkspaceCommand(controller, context, context), m_projectId(std::move(projectId)), m_pos(pos),
      m_note(std::move(note)) {}

void DeleteNoteCommand::apply() {
    if (replaying()) {
        revealNotes();
    }
    document().eraseNote(m_projectId, m_note.id);
}

// Erasing goes by id, so m_pos serves only here, to put the note back among its neighbours rather
// than at the front.
void DeleteNoteCommand::revert() {
    revealNotes();
    document().insertNote(m_projectId, m_pos, m_note);
}

} // namespace quillbox
