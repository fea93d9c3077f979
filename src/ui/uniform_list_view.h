#pragma once

#include <QListView>
#include <QPersistentModelIndex>

namespace quillbox {

// A one-column list whose rows all have one height and span the viewport's width, scrolled by
// the pixel. Where a row lies follows from its number alone, so nothing is laid out: QListView
// keeps a position per row and walks every row again after each insert or removal, which for
// an outline of 10 000 rows was most of what Enter cost. Every part of QListView that reads
// those positions is replaced here; it stays the base class for what screen readers are told
// of its rows. When rows are inserted or removed, the rows below them are moved on screen as
// they stand (or, where Qt cannot move pixels, repainted) and the new rows painted; the rows
// above look as they did.
//
// It also keeps the row under the pointer for its delegates (the item view's own is not
// public): painted rows get QStyle::State_MouseOver from it.
class UniformListView : public QListView {
public:
    explicit UniformListView(QWidget* parent = nullptr);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void reset() override;
    void doItemsLayout() override;

    // The rows' height: the delegate's size hint of the first row, asked again at each
    // layout (0 while there are no rows).
    int rowHeight() const;
    // Whether the pointer is over the row.
    bool isHovered(const QModelIndex& index) const { return index.isValid() && index == m_hovered; }

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& /*index*/) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    int rowCount() const;
    void setHovered(const QModelIndex& index);
    // Rows come or go at row `from`, moving the rows below by dy pixels: what is painted there
    // is moved on screen, or else repainted at the next layout.
    void shiftRows(int from, int dy);
    // Moves what is painted from the row down by dy pixels; false when that part must be
    // repainted instead.
    bool shiftPainted(int from, int dy);

    mutable int m_rowHeight = 0;
    // Rows were inserted or removed since the last layout.
    bool m_shifted = false;
    // The first row from which everything must be repainted at the next layout (-1: none).
    int m_shiftedFrom = -1;
    QPersistentModelIndex m_hovered;
    // Where the pointer last moved over the viewport, to find the row under it after a scroll.
    QPoint m_hoverPos;
    bool m_pointerInside = false;
};

} // namespace quillbox
