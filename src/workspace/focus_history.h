#pragma once

#include "workspace/field_in_use.h"
#include "workspace/history_context.h"

#include <QObject>
#include <QString>

#include <optional>
#include <string>

namespace quillbox {

class WorkspaceDocument;

// Where the keyboard focus is (a task's row, a note, neither) and with which caret, so that
// every step of the history records where the user was and undo and redo bring them back
// there. The views report the focus; they are asked to move it only through focusRequested
// and noteFocusRequested, never the other way round. The document must outlive it.
class FocusHistory : public QObject {
    Q_OBJECT
public:
    explicit FocusHistory(WorkspaceDocument& document, QObject* parent = nullptr);

    // ---- what the views report -----------------------------------------------------------
    // Any change of focus ends the typing group.
    void setFocusedTask(const std::string& taskId);
    void setFocusedNote(const std::string& noteId, CaretState caret);
    void clearFocus();
    // The focused task's or note's text was typed in (see fieldInUse()).
    void markTypedIn(const std::string& id) { m_typedIn = id; }

    // ---- what the commands ask -----------------------------------------------------------
    // The task whose row has the keyboard focus; empty when none has.
    std::string focusedTask() const;
    // The field typed in since it got the keyboard, which a change taken in from elsewhere
    // must not change under the caret; none when nothing was typed there.
    std::optional<FieldInUse> fieldInUse() const;
    // Where the user is now: the selected project, the focus and its caret.
    UndoContext captureContext() const;
    // After the next frame, when the rows of a change exist: the task's row gets the
    // keyboard focus with this selection.
    void requestFocus(const std::string& taskId, int anchor, int cursor);
    // Focus back on the task being edited, at its caret: after a change of several rows, or
    // after a merge built the rows again.
    void keepFocus();

signals:
    // Give this task's row the keyboard focus with this selection.
    void focusRequested(const QString& taskId, int anchor, int cursor);
    // The same for a note of the selected project (undo and redo of a note's change).
    void noteFocusRequested(const QString& noteId, int anchor, int cursor);

private:
    // Brings the user back to where a step undone or redone was made.
    void restoreContext(const UndoContext& context);

    WorkspaceDocument& m_document;
    UndoContext::Focus m_focusKind = UndoContext::Focus::None;
    std::string m_focusId;
    // The task or note typed in since it got the keyboard; empty when none was.
    std::string m_typedIn;
    CaretState m_noteCaret;
};

} // namespace quillbox
