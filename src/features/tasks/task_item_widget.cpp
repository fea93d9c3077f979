/*
 * Turns the keys of a one-line editor into signals and leaves the rest to QLineEdit. Qt can offer
 * a key twice, as ShortcutOverride and then as KeyPress: event() claims it both times but emits
 * only for the KeyPress. Undo, redo and paste are tried first, then the row keys; what remains
 * reaches keyPressEvent(), which compares the field before and after to report a change. The
 * context menu's undo, redo and paste entries are rewired to the same signals as their keys.
 */
#include "features/tasks/task_item_widget.h"

#include "features/tasks/dropped_files.h"
#include "features/tasks/task_row_style.h"
#include "ui/history_keys.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QUndoStack>

#include <utility>

namespace quillbox {

TaskItemWidget::TaskItemWidget(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setTextMargins(0, 0, 0, 0);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFocusPolicy(Qt::StrongFocus);
    // Readers hear the row (see OutlineAccessibility); this names the field under it.
    setAccessibleName(tr("Texto da tarefa"));
}

bool TaskItemWidget::isMainEnter(const QKeyEvent& event) {
    return event.key() == Qt::Key_Return && !(event.modifiers() & Qt::KeypadModifier);
}

// Some events carry Key_Return with the keypad modifier; they count as keypad here and are
// excluded in isMainEnter(), so a key is never both.
bool TaskItemWidget::isKeypadEnter(const QKeyEvent& event) {
    return event.key() == Qt::Key_Enter ||
           (event.key() == Qt::Key_Return && (event.modifiers() & Qt::KeypadModifier));
}

TaskItemWidget::RowKey TaskItemWidget::rowKeyFor(const QKeyEvent& event) const {
    if (event.isAutoRepeat()) {
        return RowKey::None;
    }
    // The exact pass has to come first: Shift+Up is ExtendUp there, while the loose pass would
    // read it as Previous.
    const RowKey exact = exactRowKey(event);
    return exact != RowKey::None ? exact : looseRowKey(event);
}

// Exact combinations: Ctrl+Shift+D or Alt+Shift+Right are other keys and left alone.
TaskItemWidget::RowKey TaskItemWidget::exactRowKey(const QKeyEvent& event) const {
    const int key = event.key();
    // The keypad modifier is masked out; otherwise Page Up on the numeric keypad would fail the
    // comparisons with NoModifier.
    const Qt::KeyboardModifiers held =
        event.modifiers() &
        (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    // With Shift held, many layouts report the period key as Key_Greater, so FoldAll accepts
    // either.
    const bool period = key == Qt::Key_Period || key == Qt::Key_Greater;
    if (key == Qt::Key_D && held == Qt::ControlModifier) {
        return RowKey::ToggleDone;
    }
    if (key == Qt::Key_Period && held == Qt::ControlModifier) {
        return RowKey::Fold;
    }
    if (period && held == (Qt::ControlModifier | Qt::ShiftModifier)) {
        return RowKey::FoldAll;
    }
    if (key == Qt::Key_PageUp && held == Qt::NoModifier) {
        return RowKey::PageUp;
    }
    if (key == Qt::Key_PageDown && held == Qt::NoModifier) {
        return RowKey::PageDown;
    }
    if (key == Qt::Key_Right && held == Qt::AltModifier) {
        return RowKey::ZoomIn;
    }
    if (key == Qt::Key_Left && held == Qt::AltModifier) {
        return RowKey::ZoomOut;
    }
    if (key == Qt::Key_Escape && held == Qt::NoModifier) {
        return RowKey::ClearSearch;
    }
    if (key == Qt::Key_Up && held == Qt::ShiftModifier) {
        return RowKey::ExtendUp;
    }
    if (key == Qt::Key_Down && held == Qt::ShiftModifier) {
        return RowKey::ExtendDown;
    }
    if (m_rowsSelected && key == Qt::Key_C && held == Qt::ControlModifier) {
        return RowKey::CopyRows;
    }
    if (m_rowsSelected && key == Qt::Key_X && held == Qt::ControlModifier) {
        return RowKey::CutRows;
    }
    return RowKey::None;
}

// The keys read together with whatever else is held (Tab with Shift outdents, Up with Ctrl goes
// to the first row); the first match wins, in this order.
TaskItemWidget::RowKey TaskItemWidget::looseRowKey(const QKeyEvent& event) const {
    const Qt::KeyboardModifiers mods = event.modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrlOrMeta = mods & (Qt::ControlModifier | Qt::MetaModifier);
    // Ctrl and Meta rule this out, so Ctrl+Alt+Shift+Up moves no task: it passes the next Up tests
    // too and ends as First.
    const bool altShift =
        (mods & (Qt::AltModifier | Qt::ShiftModifier)) == (Qt::AltModifier | Qt::ShiftModifier) &&
        !ctrlOrMeta;
    const int key = event.key();
    if (isMainEnter(event)) {
        return RowKey::AddBelow;
    }
    // Shift+Tab can arrive as Backtab or as Tab with Shift. Both are tested before the plain Tab
    // below, which ignores modifiers.
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift)) {
        return RowKey::Outdent;
    }
    if (key == Qt::Key_Tab) {
        return RowKey::Indent;
    }
    // Repeats never get this far, so holding Backspace empties the text but does not go on to
    // remove the task; that takes a new press.
    if (key == Qt::Key_Backspace && (shift || text().isEmpty())) {
        return RowKey::Remove;
    }
    if (key == Qt::Key_Up && altShift) {
        return RowKey::MoveUp;
    }
    if (key == Qt::Key_Down && altShift) {
        return RowKey::MoveDown;
    }
    if (key == Qt::Key_Up && !ctrlOrMeta) {
        return RowKey::Previous;
    }
    if (key == Qt::Key_Down && !ctrlOrMeta) {
        return RowKey::Next;
    }
    // An Up that reaches this test has Ctrl or Meta held, the other cases having returned above;
    // the same goes for Down below.
    if (key == Qt::Key_Home || key == Qt::Key_Up) {
        return RowKey::First;
    }
    if (key == Qt::Key_End || key == Qt::Key_Down) {
        return RowKey::Last;
    }
    return RowKey::None;
}

void TaskItemWidget::applyLook(const TaskRowStyle& style, bool isParent, bool completed,
                               bool dimmed) {
    const QFont font = style.fontFor(isParent, completed);
    // Font and palette are set only when they differ, which spares the change events and repaints
    // that setting them brings.
    if (font != this->font()) {
        setFont(font);
    }
    QPalette pal = palette();
    QColor text = style.textColorFor(completed);
    if (dimmed) {
        // Scales the colour's own alpha instead of replacing it: at a factor of 0.5, text of alpha
        // 0.8 ends at 0.4.
        text.setAlphaF(text.alphaF() * static_cast<float>(TaskRowStyle::kDimmedOpacity));
    }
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
        if (handleEditKey(*keyEvent)) {
            return true;
        }
        const RowKey key = rowKeyFor(*keyEvent);
        if (key != RowKey::None) {
            // Accepting a ShortcutOverride tells Qt to deliver the key here as a KeyPress instead
            // of firing a shortcut. Emitting in that round as well would run the action twice, so
            // that Ctrl+D would toggle the task and toggle it back.
            keyEvent->accept();
            if (event->type() == QEvent::KeyPress) {
                emit rowKeyPressed(key);
            }
            return true;
        }
    }
    const bool handled = QLineEdit::event(event);
    m_backdrop.afterEvent(*this, *event);
    return handled;
}

void TaskItemWidget::keyPressEvent(QKeyEvent* event) {
    // rowKeyFor() gives None for this key, so it arrives here. Returning before QLineEdit sees it
    // also keeps returnPressed() from being emitted.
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
    // A key that changes the text or moves the caret ends a row selection; so does a plain
    // arrow where the caret cannot go further.
    const QString text = this->text();
    // Taken before the base class acts. The selection is compared too, because selecting all with
    // the caret already at the end changes neither text nor caret.
    const int cursor = cursorPosition();
    const QString selected = selectedText();
    QLineEdit::keyPressEvent(event);
    const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
    if (arrow || text != this->text() || cursor != cursorPosition() || selected != selectedText()) {
        emit textKeyPressed();
    }
}

void TaskItemWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFiles(event->mimeData()).isEmpty()) {
        // An ignored drag is offered to the parent widgets; dragged text still goes to QLineEdit.
        event->ignore();
        return;
    }
    QLineEdit::dragEnterEvent(event);
}

bool TaskItemWidget::handleEditKey(QKeyEvent& event) {
    const HistoryKey history = historyKeyFor(event);
    const Qt::KeyboardModifiers mods =
        event.modifiers() &
        (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool oneLinePaste =
        event.key() == Qt::Key_V && mods == (Qt::ControlModifier | Qt::ShiftModifier);
    // Ctrl+Shift+V is excluded so that it stays a one-line paste even where the platform counts it
    // among its paste keys.
    const bool paste = !oneLinePaste && event.matches(QKeySequence::Paste);
    if (history == HistoryKey::None && !oneLinePaste && !paste) {
        return false;
    }
    event.accept();
    if (event.type() != QEvent::KeyPress) {
        return true;
    }
    if (history == HistoryKey::Undo) {
        emit undoRequested();
    } else if (history == HistoryKey::Redo) {
        emit redoRequested();
    } else if (!isReadOnly()) {
        // In a read-only field the paste key is still consumed, but no request goes out; undo and
        // redo are not held back.
        emit pasteRequested(QGuiApplication::clipboard()->text(), oneLinePaste);
    }
    return true;
}

void TaskItemWidget::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // The caller owns the standard menu, and popup() returns at once, so the menu has to delete
    // itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The standard entries act on the field's own history and paste; these act on the
    // workspace's.
    for (QAction* action : menu->actions()) {
        // Qt gives its standard entries fixed object names, which hold in any language, unlike
        // their texts.
        const QString name = action->objectName();
        if (name == QLatin1String("edit-undo") || name == QLatin1String("edit-redo")) {
            const bool undo = name == QLatin1String("edit-undo");
            // Cuts the link to the field's own slot; otherwise one click would act on both
            // histories.
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            // Without a history, or once it has been destroyed and the QPointer is null, both
            // entries are disabled.
            action->setEnabled(m_history && (undo ? m_history->canUndo() : m_history->canRedo()));
            connect(action, &QAction::triggered, this,
                    [this, undo] { undo ? emit undoRequested() : emit redoRequested(); });
        } else if (name == QLatin1String("edit-paste")) {
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this,
                    [this] { emit pasteRequested(QGuiApplication::clipboard()->text(), false); });
        }
    }
    menu->popup(event->globalPos());
}

void TaskItemWidget::setBackdrop(Backdrop::Paint paint) {
    m_backdrop.set(*this, std::move(paint));
}

void TaskItemWidget::paintEvent(QPaintEvent* event) {
    m_backdrop.paint(*this, *event);
    QLineEdit::paintEvent(event);
}

void TaskItemWidget::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Emitted after the base class, which may select the whole text on a Tab focus, so receivers
    // find the selection settled.
    emit focusEntered();
}

void TaskItemWidget::focusOutEvent(QFocusEvent* event) {
    // Raised only around the base call: slots run by signals from within it see true, while those
    // of focusLeft() already see false.
    m_losingFocus = true;
    QLineEdit::focusOutEvent(event);
    m_losingFocus = false;
    emit focusLeft();
}

} // namespace quillbox
