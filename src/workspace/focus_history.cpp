#include "workspace/focus_history.h"

#include "workspace/workspace_document.h"

#include <QTimer>

namespace quillbox {

FocusHistory::FocusHistory(WorkspaceDocument& document, QObject* parent)
    : QObject(parent), m_document(document) {
    connect(&m_document.history(), &HistoryContext::restoreRequested, this,
            &FocusHistory::restoreContext);
}

void FocusHistory::setFocusedTask(const std::string& taskId) {
    if (m_focusKind != UndoContext::Focus::Task || m_focusId != taskId) {
        m_document.history().endTypingGroup();
        m_typedIn.clear();
    }
    m_focusKind = UndoContext::Focus::Task;
    m_focusId = taskId;
}

void FocusHistory::setFocusedNote(const std::string& noteId, CaretState caret) {
    if (m_focusKind != UndoContext::Focus::Note || m_focusId != noteId) {
        m_document.history().endTypingGroup();
        m_typedIn.clear();
    }
    m_focusKind = UndoContext::Focus::Note;
    m_focusId = noteId;
    m_noteCaret = caret;
}

void FocusHistory::clearFocus() {
    m_document.history().endTypingGroup();
    m_typedIn.clear();
    m_focusKind = UndoContext::Focus::None;
    m_focusId.clear();
}

std::string FocusHistory::focusedTask() const {
    return m_focusKind == UndoContext::Focus::Task ? m_focusId : std::string();
}

std::optional<FieldInUse> FocusHistory::fieldInUse() const {
    if (m_typedIn.empty() || m_typedIn != m_focusId) {
        return std::nullopt; // only what was typed since the field got the keyboard
    }
    switch (m_focusKind) {
    case UndoContext::Focus::Task:
        return FieldInUse{FieldInUse::Kind::Task, m_focusId};
    case UndoContext::Focus::Note:
        return FieldInUse{FieldInUse::Kind::Note, m_focusId};
    case UndoContext::Focus::None:
        break;
    }
    return std::nullopt;
}

UndoContext FocusHistory::captureContext() const {
    UndoContext context;
    context.projectId = m_document.selectedProjectId();
    context.focus = m_focusKind;
    context.focusId = m_focusId;
    if (m_focusKind == UndoContext::Focus::Task) {
        if (const CaretState* state = m_document.editState(m_focusId)) {
            context.caret = *state;
        }
    } else if (m_focusKind == UndoContext::Focus::Note) {
        context.caret = m_noteCaret;
    }
    return context;
}

void FocusHistory::restoreContext(const UndoContext& context) {
    m_document.showProject(context.projectId);
    switch (context.focus) {
    case UndoContext::Focus::None:
        break;
    case UndoContext::Focus::Task:
        if (m_document.rowOf(context.focusId) >= 0) {
            m_document.setEditState(context.focusId, context.caret);
            requestFocus(context.focusId, context.caret.anchor, context.caret.cursor);
        }
        break;
    case UndoContext::Focus::Note: {
        // The note is in the notes panel, which whoever keeps the view opens if it is closed.
        m_document.history().revealNotes();
        const QString id = QString::fromStdString(context.focusId);
        const CaretState caret = context.caret;
        // After the next frame, when the panel has its cards.
        QTimer::singleShot(0, this, [this, id, caret] {
            emit noteFocusRequested(id, caret.anchor, caret.cursor);
        });
        break;
    }
    }
}

void FocusHistory::requestFocus(const std::string& taskId, int anchor, int cursor) {
    // After the next frame, when the rows of this change exist. Keys typed before then (the
    // rows a change made elsewhere rebuilt, say, while the typing went on) moved the task's
    // caret on from where it was asked: the caret goes where it stands by then, not back.
    QTimer::singleShot(0, this, [this, taskId, anchor, cursor] {
        const CaretState* caret = m_document.editState(taskId);
        emit focusRequested(QString::fromStdString(taskId), caret ? caret->anchor : anchor,
                            caret ? caret->cursor : cursor);
    });
}

void FocusHistory::keepFocus() {
    if (m_focusKind == UndoContext::Focus::Task && m_document.rowOf(m_focusId) >= 0) {
        const CaretState* caret = m_document.editState(m_focusId);
        requestFocus(m_focusId, caret ? caret->anchor : 0, caret ? caret->cursor : 0);
    }
}

} // namespace quillbox
