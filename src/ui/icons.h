#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace quillbox::icons {

// Icons of the bundled set (":/icons/<name>.svg"), drawn in one colour. Names:
// folder, folder_open, folder_outline, folder_new, edit, delete, add, note, note_filled,
// note_outline, brush, info, globe, key_return, key_tab, key_backspace, arrows_up_down,
// save, sun, moon, focus_filled, focus_outline, add_task, undo, redo, workspace, eye,
// eye_off.
QIcon icon(const QString& name, const QColor& color);
QPixmap pixmap(const QString& name, const QColor& color, int size);

// Starts drawing what pixmap() gives for these on another thread, for a screen about to be
// built: its first pixmap() call takes the drawing from there.
void prepare(const QString& name, const QColor& color, int size);

} // namespace quillbox::icons
