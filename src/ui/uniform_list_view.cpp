#include "ui/uniform_list_view.h"

#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace quillbox {

void UniformListView::reset() {
    m_shiftedFrom = -1; // everything is laid out and painted anew
    QListView::reset();
}

void UniformListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    m_shiftedFrom = m_shiftedFrom < 0 ? start : std::min(m_shiftedFrom, start);
    QListView::rowsInserted(parent, start, end);
}

void UniformListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    m_shiftedFrom = m_shiftedFrom < 0 ? start : std::min(m_shiftedFrom, start);
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void UniformListView::doItemsLayout() {
    const int from = std::exchange(m_shiftedFrom, -1);
    if (from < 0 || !model()) {
        QListView::doItemsLayout();
        return;
    }
    // Updates are held off by the attribute itself: setUpdatesEnabled would repaint
    // everything when switched back.
    QWidget* port = viewport();
    const int scrolled = verticalScrollBar()->value();
    const bool held = port->testAttribute(Qt::WA_UpdatesDisabled);
    port->setAttribute(Qt::WA_UpdatesDisabled, true);
    QListView::doItemsLayout();
    port->setAttribute(Qt::WA_UpdatesDisabled, held);
    const int count = model()->rowCount();
    if (verticalScrollBar()->value() != scrolled || count == 0) {
        port->update();
        return;
    }
    const QRect first = from < count
                            ? visualRect(model()->index(from, 0))
                            : QRect(0, visualRect(model()->index(count - 1, 0)).bottom() + 1, 1, 1);
    const int top = std::max(first.top(), 0);
    if (top < port->height()) {
        port->update(QRect(0, top, port->width(), port->height() - top));
    }
}

} // namespace quillbox
