#pragma once

#include <QStyledItemDelegate>

namespace quillbox {

class OutlineView;

// Paints one row of the outline: hover tint or selection, bottom border, fold chevron, check
// box, the count a fold hides, search matches and, unless the editor shows the row, its
// text. Every row has the same height, so the list never measures a row. The row's state
// (hovered, selected, dragged, under the editor) comes from the view, also when the editor
// paints its row beneath it.
class TaskRowDelegate : public QStyledItemDelegate {
public:
    explicit TaskRowDelegate(OutlineView& view);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    OutlineView& m_view;
};

} // namespace quillbox
