#pragma once

#include <QKeyEvent>

namespace quillbox {

// The workspace's undo and redo keys: Ctrl+Z, and Ctrl+Shift+Z or Ctrl+Y (Qt's Ctrl is the
// Command key on macOS). Text fields that have an undo of their own hand these keys to the
// workspace's history instead, so that there is one history only.
enum class HistoryKey { None, Undo, Redo };

inline HistoryKey historyKeyFor(const QKeyEvent& event) {
    const Qt::KeyboardModifiers mods =
        event.modifiers() &
        (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event.key() == Qt::Key_Z && mods == Qt::ControlModifier) {
        return HistoryKey::Undo;
    }
    if ((event.key() == Qt::Key_Z && mods == (Qt::ControlModifier | Qt::ShiftModifier)) ||
        (event.key() == Qt::Key_Y && mods == Qt::ControlModifier)) {
        return HistoryKey::Redo;
    }
    return HistoryKey::None;
}

} // namespace quillbox
