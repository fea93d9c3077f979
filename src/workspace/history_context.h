#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <string>

namespace quillbox {

// Caret and selection in a task's title or a note's text, in UTF-16 offsets. A task's is kept
// per task id for as long as the task exists, so a row shows the same caret after scrolling,
// after insertions above it and after switching projects and back; a note's is kept for its
// place in the history.
struct CaretState {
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
    CaretState caret;
};

// What the steps of the document's history need besides the document itself: the clock and
// group that decide whether two edits of one text are one step, and a way to bring the user
// back to where a step was made. Owned by the document; a change of focus and every undo and
// redo end the group, FocusHistory answers a request to bring the user back and the
// controller one to show the notes.
class HistoryContext : public QObject {
    Q_OBJECT
public:
    static constexpr int kTypingGroupMs = 1000;

    HistoryContext() { m_clock.start(); }

    // Edits of one task's title (or one note's text) that follow each other within this
    // time of the last one are one step, as long as the focus stays in that text.
    void setTypingGroupWindow(int ms) { m_typingGroupMs = ms; }
    int typingGroupWindow() const { return m_typingGroupMs; }
    qint64 now() const { return m_clock.elapsed(); }
    int typingGroup() const { return m_typingGroup; }
    // The next edit starts a step of its own.
    void endTypingGroup() { ++m_typingGroup; }

    // Asked by a step undone or redone.
    void restore(const UndoContext& context) { emit restoreRequested(context); }
    void revealNotes() { emit notesRevealRequested(); }

signals:
    // Bring the user back here: the project, the focus and its caret.
    void restoreRequested(const UndoContext& context);
    // A note changed: open the notes panel if it is closed, so that the change is seen.
    void notesRevealRequested();

private:
    QElapsedTimer m_clock;
    int m_typingGroupMs = kTypingGroupMs;
    int m_typingGroup = 0;
};

} // namespace quillbox
