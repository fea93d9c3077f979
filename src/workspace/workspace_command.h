#pragma once

#include "core/records/task_model.h"
#include "workspace/history_context.h"
#include "workspace/workspace_document.h"

#include <QUndoCommand>

#include <optional>
#include <vector>

namespace quillbox {

// The steps of the document's history. Each takes the document and nothing else, and holds just
// what it needs to make its change again and to take it back, and the two places the user was:
// before the change and after it. The change itself always goes through the document's mutators,
// which keep its models and views informed and have it saved.
//
// Pushing a step makes the change the first time; the command that pushed it then does what
// the command always did around it (moving the focus to a new task, for instance). From then
// on undo restores the place before, redo the place after.
//
// A change that may leave tasks of the selected outline more than one level deeper than the
// task above them says which rows it touched (reshapedRows()); those tasks are then lifted,
// keeping their shape, as part of the same step (see outlineshape::lifts).
class WorkspaceCommand : public QUndoCommand {
public:
    void undo() final;
    void redo() final;

protected:
    WorkspaceCommand(WorkspaceDocument& document, UndoContext before, UndoContext after);

    virtual void apply() = 0;
    virtual void revert() = 0;
    // The first and last row of the selected outline that apply() changed, or left a task
    // below of; none when it changes no levels and moves no rows.
    struct Rows {
        int first = 0;
        int last = 0;
    };
    virtual std::optional<Rows> reshapedRows() const { return std::nullopt; }
    // True once the step is undone or redone from the history rather than made.
    bool replaying() const { return m_replay; }

    WorkspaceDocument& document() { return m_document; }
    const WorkspaceDocument& document() const { return m_document; }
    // Opens the notes panel if it is closed, so that a changed note is seen.
    void revealNotes() { m_document.history().revealNotes(); }
    // For merging typing: the current group, its clock and the group's window.
    int typingGroup() const { return m_document.history().typingGroup(); }
    qint64 now() const { return m_document.history().now(); }
    int typingGroupWindow() const { return m_document.history().typingGroupWindow(); }

    UndoContext m_before;
    UndoContext m_after;

private:
    // Lifts the tasks the change left out of shape: worked out the first time, then the same
    // lifts again at every redo (the outline is then the same as it was the first time).
    void keepShape();

    WorkspaceDocument& m_document;
    bool m_replay = false;
    // The lifted tasks' fields before and after their lift.
    std::vector<Task> m_unlifted;
    std::vector<Task> m_lifted;
};

// Ids that let QUndoStack merge consecutive steps of one kind.
enum CommandId { kTaskTypingId = 1, kNoteTypingId = 2 };

} // namespace quillbox
