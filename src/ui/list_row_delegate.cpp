/*
 * Sizes and tints list rows: the width comes from the stock delegate, the height from the
 * constructor, and subclasses call paintChosen() before drawing their text.
 */
#include "ui/list_row_delegate.h"

#include "ui/theme.h"

#include <QPainter>

namespace quillbox {

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    return {QStyledItemDelegate::sizeHint(option, index).width(), m_rowHeight};
}

bool ListRowDelegate::paintChosen(QPainter& painter, const QStyleOptionViewItem& option,
                                  const QRectF& box, qreal radius) {
    if (!(option.state & QStyle::State_Selected)) {
        return false;
    }
    // Saved and restored so that the caller's pen, brush and render hints survive the tint.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Theme::current().primary, 0.22));
    painter.drawRoundedRect(box, radius, radius);
    painter.restore();
    return true;
}

} // namespace quillbox
