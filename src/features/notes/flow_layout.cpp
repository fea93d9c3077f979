/*
 * Arranges layout items in rows that wrap at the given width. Measuring and placing share one
 * routine, doLayout(): heightForWidth() runs it without touching the items, setGeometry() runs it
 * to move them, so the announced height and the real placement agree. Empty items, such as those
 * of hidden widgets, take neither room nor spacing.
 */
#include "features/notes/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace quillbox {

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), m_hSpacing(hSpacing), m_vSpacing(vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // The list owns its items. takeAt() hands an item over to its caller, so each one has to be
    // deleted here.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

int FlowLayout::count() const {
    return static_cast<int>(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return m_items.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) {
        return nullptr;
    }
    return m_items.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    // The height of 0 does no harm, since doLayout() wraps by the width alone.
    return doLayout(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            // The widest and tallest single item sets the minimum, because in the narrowest case
            // each row holds one item.
            size = size.expandedTo(item->minimumSize());
        }
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // Preferred: everything on one row. Parents that honour heightForWidth wrap it.
    int width = 0;
    int visible = 0;
    for (const QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            width += item->sizeHint().width();
            ++visible;
        }
    }
    if (visible > 1) {
        width += (visible - 1) * m_hSpacing;
    }
    const QMargins m = contentsMargins();
    width += m.left() + m.right();
    return {width, heightForWidth(width)};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int FlowLayout::doLayout(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    bool any = false;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        QSize hint = item->sizeHint();
        if (item->hasHeightForWidth()) {
            hint.setHeight(item->heightForWidth(hint.width()));
        }
        // Wrap unless this is the row's first item; an item wider than the area keeps a row
        // of its own.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + m_vSpacing;
            rowHeight = 0;
        }
        if (apply) {
            item->setGeometry(QRect(QPoint(x, y), hint));
        }
        x += hint.width() + m_hSpacing;
        rowHeight = std::max(rowHeight, hint.height());
        any = true;
    }
    const int contentHeight = any ? y + rowHeight - area.y() : 0;
    return contentHeight + m.top() + m.bottom();
}

} // namespace quillbox
