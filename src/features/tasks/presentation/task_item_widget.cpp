/*
 * Edits the text of one outline row and turns row-level keys into signals, leaving the rest to
 * QLineEdit. A key reaches event() first, where rowKeyFor() classifies it; a match is consumed
 * there and never gets to keyPressEvent(). What is left passes through QLineEdit::event() to
 * keyPressEvent(), which picks out keypad Enter and repeated main Enter.
 */
#include "features/tasks/presentation/task_item_widget.h"

#include "features/tasks/presentation/task_row_style.h"

#include <QKeyEvent>

namespace quillbox {

TaskItemWidget::TaskItemWidget(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setTextMargins(0, 0, 0, 0);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFocusPolicy(Qt::StrongFocus);
}

bool TaskItemWidget::isMainEnter(const QKeyEvent& event) {
    return event.key() == Qt::Key_Return && !(event.modifiers() & Qt::KeypadModifier);
}

// Some platforms report the keypad key as Return with KeypadModifier, so both forms count. This is
// the exact counterpart of isMainEnter(): no event satisfies both.
bool TaskItemWidget::isKeypadEnter(const QKeyEvent& event) {
    return event.key() == Qt::Key_Enter ||
           (event.key() == Qt::Key_Return && (event.modifiers() & Qt::KeypadModifier));
}

TaskItemWidget::RowKey TaskItemWidget::rowKeyFor(const QKeyEvent& event) const {
    // Repeats are never row keys. Holding Backspace in "ab" deletes both letters, and further
    // repeats on the empty field do not remove the row.
    if (event.isAutoRepeat()) {
        return RowKey::None;
    }
    const Qt::KeyboardModifiers mods = event.modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrlOrMeta = mods & (Qt::ControlModifier | Qt::MetaModifier);
    const int key = event.key();

    // First match wins, in this order.
    if (isMainEnter(event)) {
        return RowKey::AddBelow;
    }
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift)) {
        return RowKey::Outdent;
    }
    if (key == Qt::Key_Tab) {
        return RowKey::Indent;
    }
    if (key == Qt::Key_Backspace && (shift || text().isEmpty())) {
        return RowKey::Remove;
    }
    if (key == Qt::Key_Up && !ctrlOrMeta) {
        return RowKey::Previous;
    }
    if (key == Qt::Key_Down && !ctrlOrMeta) {
        return RowKey::Next;
    }
    // Up arrives here only with Ctrl or Meta held, since the plain form has matched above; the
    // same goes for Down below.
    if (key == Qt::Key_Home || key == Qt::Key_Up) {
        return RowKey::First;
    }
    if (key == Qt::Key_End || key == Qt::Key_Down) {
        return RowKey::Last;
    }
    return RowKey::None;
}

void TaskItemWidget::applyLook(const TaskRowStyle& style, bool isParent, bool completed) {
    const QFont font = style.fontFor(isParent, completed);
    // Setting a font or palette triggers change events and a repaint, so both are written only
    // when they differ.
    if (font != this->font()) {
        setFont(font);
    }
    QPalette pal = palette();
    const QColor text = style.textColorFor(completed);
    if (pal.color(QPalette::Text) != text || pal.color(QPalette::Base) != Qt::transparent) {
        pal.setColor(QPalette::Text, text);
        pal.setColor(QPalette::Base, Qt::transparent);
        setPalette(pal);
    }
}

bool TaskItemWidget::event(QEvent* event) {
    // Handled here, ahead of QWidget's own Tab traversal and of the window's shortcuts.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const RowKey key = rowKeyFor(*keyEvent);
        if (key != RowKey::None) {
            // Accepting the ShortcutOverride makes Qt deliver the key as a normal KeyPress instead
            // of firing a shortcut. The signal waits for that press, so one keystroke emits once.
            keyEvent->accept();
            if (event->type() == QEvent::KeyPress) {
                emit rowKeyPressed(key);
            }
            return true;
        }
    }
    return QLineEdit::event(event);
}

void TaskItemWidget::keyPressEvent(QKeyEvent* event) {
    if (isKeypadEnter(*event)) {
        emit submitted();
        event->accept();
        return;
    }
    if (isMainEnter(*event)) {
        // Only repeats get here; the outline region appends a task for each of them.
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TaskItemWidget::focusOutEvent(QFocusEvent* event) {
    // QLineEdit emits editingFinished from its focus-out handler; the flag is set just for that
    // call, so code run from it can tell focus loss from Enter.
    m_losingFocus = true;
    QLineEdit::focusOutEvent(event);
    m_losingFocus = false;
}

} // namespace quillbox
