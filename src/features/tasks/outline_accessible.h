#pragma once

#include <QAccessible>
#include <QHash>
#include <QPointer>
#include <QString>

namespace quillbox {

class OutlineView;

// What screen readers are told of the outline. Its rows are painted, so Qt's item-view
// interface would show a list of anonymous cells and a text field that wanders between them;
// here the outline is a tree whose items are the rows on screen: named with the task's
// title, checkable, expandable when the task has subtasks, with the level (counted from 1)
// in the description. The task under the keyboard is announced as that row.
//
// Row interfaces are made only for the rows a reader asks about or the editor is on, and
// kept by task id; every event here costs the same in an outline of a million tasks as in
// one of ten. Nothing is done while no reader listens (QAccessible::isActive()).
class OutlineAccessibility {
public:
    explicit OutlineAccessibility(OutlineView& view);
    ~OutlineAccessibility();
    OutlineAccessibility(const OutlineAccessibility&) = delete;
    OutlineAccessibility& operator=(const OutlineAccessibility&) = delete;

    // Registers the interface factory for the outline (once per process).
    static void install();

    // The interface of the row on screen, made on first use; nullptr for no such row.
    QAccessibleInterface* row(int row);

    // The editor went to this row, or the keyboard came into the editor: the row has the
    // focus now. After a project switch the outline itself is announced first, by its name.
    void rowFocused(int row);
    // The project shown changed: the next focused row is announced with the outline's name.
    void outlineReplaced();
    // Rows changed their data: the ones a reader knows of tell what changed (name, checked,
    // level, folded).
    void rowsChanged(int first, int last);
    // Rows went or the model was reset: interfaces of rows no longer shown are dropped.
    void rowsRemoved();
    void reset();

private:
    void drop(const QString& taskId);
    bool listening() const;

    OutlineView& m_view;
    QHash<QString, QAccessible::Id> m_rows;
    bool m_announceOutline = false;
};

} // namespace quillbox
