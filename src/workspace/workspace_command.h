#pragma once

#include "workspace/workspace_controller.h"

#include <QUndoCommand>

namespace quillbox {

// The steps of the workspace controller's history. Each one holds just what it needs to make
// its change again and to take it back, and the two places the user was: before the change
// and after it. The change itself always goes through the document's mutators, which keep
// its models and views informed and have it saved.
//
// Pushing a step makes the change the first time; the command that pushed it then does what
// the command always did around it (moving the focus to a new task, for instance). From then
// on undo restores the place before, redo the place after.
class WorkspaceCommand : public QUndoCommand {
public:
    void undo() final;
    void redo() final;

protected:
    WorkspaceCommand(WorkspaceController& controller, UndoContext before, UndoContext after);

    virtual void apply() = 0;
    virtual void revert() = 0;
    // True once the step is undone or redone from the history rather than made.
    bool replaying() const { return m_replay; }

    WorkspaceDocument& document() { return m_controller.document(); }
    // Opens the notes panel if it is closed, so that a changed note is seen.
    void revealNotes();
    // For merging typing: the controller's current group, its clock and the group's window.
    int typingGroup() const;
    qint64 now() const;
    int typingGroupWindow() const { return m_controller.typingGroupWindow(); }

    UndoContext m_before;
    UndoContext m_after;

private:
    WorkspaceController& m_controller;
    bool m_replay = false;
};

// Ids that let QUndoStack merge consecutive steps of one kind.
enum CommandId { kTaskTypingId = 1, kNoteTypingId = 2 };

} // namespace quillbox
