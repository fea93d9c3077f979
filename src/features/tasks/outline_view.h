#pragma once

#include "features/tasks/outline_accessible.h"
#include "features/tasks/row_drag.h"
#include "features/tasks/row_selection.h"
#include "features/tasks/task_item_widget.h"
#include "features/tasks/task_row_style.h"
#include "ui/uniform_list_view.h"

#include <QPersistentModelIndex>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillbox {

class WorkspaceController;

// The outline of the selected project: a list of task rows over the controller's outline
// model. Outlines may hold a hundred thousand tasks, so rows are painted, not built: the only
// row widget is one TaskItemWidget that sits over the row whose text has the keyboard focus
// and moves when that focus moves. Caret and selection of each task are kept by the
// controller, so the editor finds them again when it comes back to a task.
//
// The region itself takes the keyboard focus too (Tab, or a click on its empty part), so that
// Enter adds a task also when there is none yet.
//
// The controller must outlive the view.
class OutlineView : public UniformListView {
    Q_OBJECT
public:
    static constexpr int kRegionInsetY = 8;

    explicit OutlineView(WorkspaceController& controller, QWidget* parent = nullptr);
    ~OutlineView() override;

    WorkspaceController& controller() const { return m_controller; }
    // What screen readers are told of the rows (see OutlineAccessibility).
    OutlineAccessibility& accessibility() const { return *m_accessibility; }

    // The live row editor, always a descendant of this view; hidden while it shows no task.
    TaskItemWidget* editor() const { return m_editor; }
    // The row and the task the editor is on; -1 and an empty id when it is on none.
    int editorRow() const;
    QString editorTaskId() const { return QString::fromStdString(m_editorId); }

    // Scrolls the row into view and gives its text the keyboard focus, with the caret and
    // selection the task had last. Rows are those on screen (see VisibleOutlineModel).
    void focusRow(int row);
    // The keyboard goes to the outline: its first task (caret at the end), or the region
    // itself when nothing is shown, so that Enter starts the outline.
    void focusStart();

    // Commands on the task the editor is on (the last one focused); nothing without one.
    void toggleCurrentDone();
    void toggleCurrentFold();
    void zoomIntoCurrent();
    void zoomOut();
    // Moves the focus a page of rows down (+1) or up (-1), keeping the caret's column.
    void movePage(int direction);
    // Appends a task at the end of what is shown (inside the zoomed task when zoomed).
    void appendTask();
    // What a row key does, on the task the editor is on (the command palette's way to them).
    void runRowKey(TaskItemWidget::RowKey key) { onRowKey(key); }

    // ---- a selection of whole rows ----------------------------------------------------
    // Shift+Up and Shift+Down grow it from the row the editor was on; the editor stays on its
    // moving end. Row keys then act on every selected row; a plain arrow, Escape, a click or
    // typing ends it.
    bool hasRowSelection() const;
    // The first and last selected rows (on screen), or {-1, -1}.
    std::pair<int, int> selectedRows() const;
    // Ids of the selected tasks, in outline order.
    std::vector<std::string> selectedTaskIds() const;
    void clearRowSelection();
    // Whether the row is painted as selected (during a paint) .
    bool paintsSelected(int row) const { return row >= m_paintFirst && row <= m_paintLast; }

    // ---- dragging rows ----------------------------------------------------------------
    using DropTarget = RowDrag::Target;
    bool isDragging() const { return m_drag.isActive(); }
    DropTarget dropTarget() const { return m_drag.target(); }
    // Whether a press at this point of the viewport can start dragging its row: on the row,
    // but not on its title (see titleArea()), check box or chevron.
    bool isDragHandleAt(const QPoint& pos) const;
    // The part of the row's text field that its title covers, in viewport coordinates: a
    // press there places the caret. The rest of the field, right of the title, drags the row.
    QRect titleArea(const QModelIndex& index, const TaskRowGeometry& geometry) const;

    const TaskRowStyle& rowStyle() const { return m_style; }
    // Where a row's parts lie, in viewport coordinates.
    TaskRowGeometry rowGeometry(const QModelIndex& index) const;
    // Whether the editor shows this row, so that painting leaves its text to the editor.
    bool editorCovers(const QModelIndex& index) const;
    // The fold chevron's click target left of the check box.
    static QRect chevronRect(const TaskRowGeometry& geometry);

signals:
    // Escape in a row: the search filter goes, the focus stays on the task.
    void clearSearchRequested();

public:
    void reset() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();
    void bindEditor(int row);
    void unbindEditor();
    void placeEditor();
    void refreshEditorLook();
    void syncEditorWithModel();
    void restoreEditState();
    void rememberEditState();
    void setEditorSelection(int anchor, int cursor);
    void focusRowAt(int row, bool scroll);
    void focusOutside(bool next);
    QWidget* neighbourOutside(bool next) const;
    void onRowKey(TaskItemWidget::RowKey key);
    // The keys that move the focus or grow a selection of rows; false for any other key.
    bool moveFocusByKey(TaskItemWidget::RowKey key);
    // The keys that change rows (on the selection of rows when there is one) or what shows.
    void runRowCommand(TaskItemWidget::RowKey key);
    void onFocusRequested(const QString& taskId, int anchor, int cursor);
    void pasteText(const QString& text, bool asOneLine);
    bool forwardMouse(QMouseEvent* event);
    int sourceRowOf(int row) const;
    void refocusAfterHiding();
    // The rows painted as selected: the row selection, or the rows being dragged.
    std::pair<int, int> rowsPaintedSelected() const;
    void paintEditorBackdrop(QPainter& painter);
    void extendSelection(int step);
    void setAnchor(const std::string& taskId);
    // The selected ids when rows are selected, else just the editor's task.
    std::vector<std::string> rowsToActOn() const;
    // The constructor's parts: the region's own settings, the one editor with what it tells,
    // and the outline's changes the editor follows.
    void setUpRegion();
    void makeEditor();
    void followOutline();
    void copyRows(bool cut);
    void updateDrag(const QPoint& pos);
    void endDrag(bool drop);

    WorkspaceController& m_controller;
    TaskRowStyle m_style;
    TaskItemWidget* m_editor = nullptr;
    QPersistentModelIndex m_editorIndex;
    std::string m_editorId;
    std::string m_editorProjectId; // the project m_editorId's task is in
    // Set while the editor's text or caret is changed from here rather than by the user.
    bool m_syncing = false;
    // A press on a painted row's text went on to the editor; so do its moves and release.
    bool m_forwardingMouse = false;
    QPersistentModelIndex m_pressedCheckBox;
    // The editor's task went off screen (folded or filtered away, or removed) while it had the
    // focus: the editor keeps the focus and goes to the row now shown in its place.
    std::string m_hiddenFocusId;
    int m_hiddenFrom = -1; // the first row removed with it

    RowSelection m_selection;
    // The rows painted as selected during the current paint.
    int m_paintFirst = -1;
    int m_paintLast = -1;
    RowDrag m_drag;
    std::unique_ptr<OutlineAccessibility> m_accessibility;
};

} // namespace quillbox
