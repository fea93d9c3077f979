#pragma once

#include <QStyledItemDelegate>

namespace quillbox {

// A delegate for a list of rows of one height painted by hand (the command palette, the
// history's lists): the height, and the rounded tint all of them give the chosen row.
class ListRowDelegate : public QStyledItemDelegate {
public:
    explicit ListRowDelegate(int rowHeight, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), m_rowHeight(rowHeight) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // The tint behind `box` when the row is the chosen one; true when it is.
    static bool paintChosen(QPainter& painter, const QStyleOptionViewItem& option,
                            const QRectF& box, qreal radius = 6);

private:
    int m_rowHeight;
};

} // namespace quillbox
