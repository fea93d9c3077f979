/*
 * Each step keeps whole notes and their project's id, and puts them in, swaps them or takes them
 * out through the document. Undoing reveals the notes every time, doing only on a replay. Typing
 * steps can also take in the step that follows, so a run of edits is undone at once.
 */
#include "workspace/note_commands.h"

#include <utility>

namespace quillbox {

// A note changed from the history is shown: the panel opens if it was closed since.

AddNoteCommand::AddNoteCommand(WorkspaceDocument& document, UndoContext context,
                               std::string projectId, Note note)
    : WorkspaceCommand(document, context, context), m_projectId(std::move(projectId)),
      m_note(std::move(note)) {}

void AddNoteCommand::apply() {
    if (replaying()) {
        revealNotes();
    }
    document().insertNote(m_projectId, 0, m_note);
}

void AddNoteCommand::revert() {
    revealNotes();
    document().eraseNote(m_projectId, m_note.id);
}

ChangeNoteCommand::ChangeNoteCommand(WorkspaceDocument& document, UndoContext before,
                                     UndoContext after, std::string projectId, Note old,
                                     Note changed, bool typing)
    : WorkspaceCommand(document, std::move(before), std::move(after)),
      m_projectId(std::move(projectId)), m_old(std::move(old)), m_new(std::move(changed)),
      m_typing(typing), m_group(typingGroup()), m_lastEdit(now()) {}

bool ChangeNoteCommand::mergeWith(const QUndoCommand* other) {
    // The undo stack offers only commands with the same id(), so the cast holds for typing steps.
    const auto* next = static_cast<const ChangeNoteCommand*>(other);
    if (next->m_new.id != m_new.id || next->m_projectId != m_projectId ||
        next->m_group != m_group || next->m_lastEdit - m_lastEdit > typingGroupWindow()) {
        return false;
    }
    // m_old stays as it was, so one undo takes back the whole run: "" to "a" merged with "a" to
    // "ab" gives "" to "ab".
    m_new = next->m_new;
    m_after = next->m_after;
    // The window counts from the newest edit: with 1000 ms, edits at 0, 800 and 1600 ms all merge.
    m_lastEdit = next->m_lastEdit;
    // Text typed and then deleted again leaves nothing to undo, and the stack drops an obsolete
    // step.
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

DeleteNoteCommand::DeleteNoteCommand(WorkspaceDocument& document, UndoContext context,
                                     std::string projectId, int pos, Note note)
    : WorkspaceCommand(document, context, context), m_projectId(std::move(projectId)), m_pos(pos),
      m_note(std::move(note)) {}

void DeleteNoteCommand::apply() {
    if (replaying()) {
        revealNotes();
    }
    document().eraseNote(m_projectId, m_note.id);
}

void DeleteNoteCommand::revert() {
    revealNotes();
    // The note returns to the place it had, not to the top where new notes go.
    document().insertNote(m_projectId, m_pos, m_note);
}

} // namespace quillbox
