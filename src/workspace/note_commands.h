/*
 * Declares the undo steps that add, change and delete a note. Each carries its notes by value, so
 * undo and redo can put back a note that the document no longer holds.
 */
#pragma once

#include "core/records/note_model.h"
#include "workspace/workspace_command.h"

#include <string>

namespace quillbox {

// Steps that change a project's notes.

class AddNoteCommand : public WorkspaceCommand {
public:
    AddNoteCommand(WorkspaceDocument& document, UndoContext context, std::string projectId,
                   Note note);

protected:
    void apply() override;
    void revert() override;

private:
    std::string m_projectId;
    Note m_note;
};

// Text or colour of one note. Text edits made while typing merge into one step.
class ChangeNoteCommand : public WorkspaceCommand {
public:
    ChangeNoteCommand(WorkspaceDocument& document, UndoContext before, UndoContext after,
                      std::string projectId, Note old, Note changed, bool typing);

    // The undo stack does not try to merge a command whose id is -1, so a change made without
    // typing stays a step of its own.
    int id() const override { return m_typing ? kNoteTypingId : -1; }
    bool mergeWith(const QUndoCommand* other) override;

protected:
    void apply() override;
    void revert() override;

private:
    std::string m_projectId;
    Note m_old;
    Note m_new;
    bool m_typing;
    int m_group;
    // Moves on with each merge, so a long run of typing is measured from its latest edit.
    qint64 m_lastEdit;
};

class DeleteNoteCommand : public WorkspaceCommand {
public:
    DeleteNoteCommand(WorkspaceDocument& document, UndoContext context, std::string projectId,
                      int pos, Note note);

protected:
    void apply() override;
    void revert() override;

private:
    std::string m_projectId;
    // Used by undo alone; deleting finds the note by its id.
    int m_pos;
    Note m_note;
};

} // namespace quillbox
