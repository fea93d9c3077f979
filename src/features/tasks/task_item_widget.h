#pragma once

#include "ui/backdrop.h"

#include <QLineEdit>
#include <QPointer>
#include <QUndoStack>

#include <functional>

class QKeyEvent;
class QPainter;

namespace quillbox {

struct TaskRowStyle;

// The text field of the outline row that has (or last had) the keyboard focus. The outline
// paints every other row itself and moves this one editor from row to row, so it carries no
// task of its own: it only turns the row's keys into requests that the outline carries out.
//
// Row keys act on key-down only; auto-repeated keys are left alone, like any key the row
// does not use, and travel on to the text field and the outline region.
class TaskItemWidget : public QLineEdit {
    Q_OBJECT
public:
    enum class RowKey {
        None,
        AddBelow,    // Enter of the main keyboard, whatever the modifiers
        Outdent,     // Shift+Tab
        Indent,      // Tab
        Remove,      // Shift+Backspace, or Backspace in an empty field
        MoveUp,      // Alt+Shift+Up: the task with its subtasks
        MoveDown,    // Alt+Shift+Down
        Previous,    // Up
        Next,        // Down
        First,       // Home, Ctrl+Up, Meta+Up
        Last,        // End, Ctrl+Down, Meta+Down
        ToggleDone,  // Ctrl+D
        Fold,        // Ctrl+.
        FoldAll,     // Ctrl+Shift+.
        PageUp,      // Page Up
        PageDown,    // Page Down
        ZoomIn,      // Alt+Right
        ZoomOut,     // Alt+Left
        ClearSearch, // Escape
        ExtendUp,    // Shift+Up: a row selection grows or shrinks by a row
        ExtendDown,  // Shift+Down
        CopyRows,    // Ctrl+C, while rows are selected
        CutRows,     // Ctrl+X, while rows are selected
    };
    Q_ENUM(RowKey)

    explicit TaskItemWidget(QWidget* parent = nullptr);

    // Which row key this event is, given the field's current text; None for keys the row
    // leaves to the text field.
    RowKey rowKeyFor(const QKeyEvent& event) const;

    // The history that the field's undo and redo keys and menu entries act on; the field's
    // own undo is never used.
    void setHistory(QUndoStack* history) { m_history = history; }

    // Font and colours of a row with these flags.
    void applyLook(const TaskRowStyle& style, bool isParent, bool completed, bool dimmed = false);

    // True while the field is handling its own focus loss, during which QLineEdit drops the
    // selection; that change is not the user's and must not be remembered.
    bool isLosingFocus() const { return m_losingFocus; }

    // While rows are selected, Ctrl+C and Ctrl+X act on them rather than on the text.
    void setRowsSelected(bool selected) { m_rowsSelected = selected; }
    bool rowsSelected() const { return m_rowsSelected; }

    // Paints what lies beneath the field, in the field's coordinates, before its text. With
    // one set the field is opaque: for a keystroke Qt then paints the field alone, not the
    // widgets under it.
    void setBackdrop(Backdrop::Paint paint);

    static bool isMainEnter(const QKeyEvent& event);
    static bool isKeypadEnter(const QKeyEvent& event);

signals:
    void rowKeyPressed(quillbox::TaskItemWidget::RowKey key);
    // The numeric keypad's Enter: the text is final as it stands.
    void submitted();
    void undoRequested();
    void redoRequested();
    // Paste (Ctrl+V, Shift+Insert, the menu's entry) with the clipboard's text; Ctrl+Shift+V
    // asks for it as one line.
    void pasteRequested(const QString& text, bool asOneLine);
    void focusEntered();
    void focusLeft();
    // A key left to the text field changed the text or the caret, or was a plain Left or
    // Right: a row selection ends with it.
    void textKeyPressed();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Files dropped on a row are for the window (import, open), not text for the field.
    void dragEnterEvent(QDragEnterEvent* event) override;

private:
    // rowKeyFor() in two: the keys meant with exactly their modifiers, then the rest.
    RowKey exactRowKey(const QKeyEvent& event) const;
    RowKey looseRowKey(const QKeyEvent& event) const;
    // Undo, redo and the two pastes: handled on key-down and on repeats alike.
    bool handleEditKey(QKeyEvent& event);

    bool m_losingFocus = false;
    bool m_rowsSelected = false;
    QPointer<QUndoStack> m_history;
    Backdrop m_backdrop;
};

} // namespace quillbox
