#include "ui/uniform_list_view.h"

#include <QAbstractItemModel>
#include <QHoverEvent>
#include <QItemSelectionModel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <utility>
#include <vector>

namespace quillbox {

namespace {

// Where the bar's handle is drawn (the option as QScrollBar fills it for its paint).
QRect handleRect(const QScrollBar& bar) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.invertedAppearance();
    if (bar.orientation() == Qt::Horizontal) {
        option.state |= QStyle::State_Horizontal;
    }
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                       &bar);
}

// A vertical bar repainted on a new value only when its handle moved. QScrollBar repaints at
// every value, and the bar is not opaque, so each wheel notch also repainted the card and the
// page beneath its column; in a long outline a notch seldom moves the handle by a pixel. At
// either end it is repainted all the same: a style may draw its arrow buttons there as off.
class QuietScrollBar : public QScrollBar {
public:
    explicit QuietScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

protected:
    void sliderChange(SliderChange change) override {
        if (change == SliderValueChange && !m_painted.isNull() && !atEnd(m_paintedValue) &&
            !atEnd(value()) && handleRect(*this) == m_painted) {
            return;
        }
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* event) override {
        m_painted = handleRect(*this);
        m_paintedValue = value();
        QScrollBar::paintEvent(event);
    }

private:
    bool atEnd(int v) const { return v <= minimum() || v >= maximum(); }

    // Where the handle was, and the value, when the bar last painted.
    QRect m_painted;
    int m_paintedValue = 0;
};

} // namespace

UniformListView::UniformListView(QWidget* parent) : QListView(parent) {
    setVerticalScrollBar(new QuietScrollBar(this));
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAttribute(Qt::WA_Hover);
}

int UniformListView::rowCount() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

// Measured on first use and then cached; 0 stands for "not measured". It stays 0 while there are
// no rows, so callers test for that before dividing by it.
int UniformListView::rowHeight() const {
    if (m_rowHeight <= 0 && rowCount() > 0) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex first = model()->index(0, 0, rootIndex());
        m_rowHeight = std::max(1, itemDelegateForIndex(first)->sizeHint(option, first).height());
    }
    return m_rowHeight;
}

int UniformListView::verticalOffset() const {
    return verticalScrollBar()->value();
}

// The result is in viewport coordinates and may lie out of sight: with rows 20 high and an offset
// of 50, row 2 gets top -10. An index outside this list's single column gets a null rectangle.
QRect UniformListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != 0) {
        return {};
    }
    const int h = rowHeight();
    return {0, index.row() * h - verticalOffset(), viewport()->width(), h};
}

QModelIndex UniformListView::indexAt(const QPoint& point) const {
    const int h = rowHeight();
    const int y = point.y() + verticalOffset();
    // A negative y has to be turned away before the division, which rounds towards zero: -5 / 20
    // would name row 0.
    if (h <= 0 || y < 0 || point.x() < 0 || point.x() >= viewport()->width()) {
        return {};
    }
    const int row = y / h;
    return row < rowCount() ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

void UniformListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // The scroll range must be the current one before the value is clamped to it.
    executeDelayedItemsLayout();
    const QRect rect = visualRect(index);
    // Also ends here when the row height is still 0, as a rectangle without height is not valid.
    if (!rect.isValid()) {
        return;
    }
    const int height = viewport()->height();
    const int top = rect.top() + verticalOffset();
    int value = verticalOffset();
    switch (hint) {
    // Scrolls by the least that shows the row, and not at all if it is in sight. In a viewport 100
    // high at offset 0, a 20-pixel row at 90 ends at 109, so the value becomes 90 + 20 - 100 = 10.
    case EnsureVisible:
        if (rect.top() < 0) {
            value = top;
        } else if (rect.bottom() >= height) {
            value = top + rect.height() - height;
        }
        break;
    case PositionAtTop:
        value = top;
        break;
    case PositionAtBottom:
        value = top + rect.height() - height;
        break;
    case PositionAtCenter:
        value = top - (height - rect.height()) / 2;
        break;
    }
    // The scroll bar limits the value to its range, so the hints need no checks of their own near
    // either end of the list.
    verticalScrollBar()->setValue(value);
}

QModelIndex UniformListView::moveCursor(CursorAction action, Qt::KeyboardModifiers /*modifiers*/) {
    const int count = rowCount();
    if (count == 0) {
        return {};
    }
    const QModelIndex current = currentIndex();
    // Without a current row, counting starts at -1, so that a step down lands on row 0.
    int row = current.isValid() ? current.row() : -1;
    // Whole rows that fit in the viewport, but at least one, so that the page keys still move in a
    // very low view.
    const int page = std::max(1, viewport()->height() / std::max(1, rowHeight()));
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row = row < 0 ? 0 : row - 1;
        break;
    case MoveDown:
    case MoveNext:
        row += 1;
        break;
    case MovePageUp:
        row -= page;
        break;
    case MovePageDown:
        row += page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    return model()->index(std::clamp(row, 0, count - 1), 0, rootIndex());
}

void UniformListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) {
    const int h = rowHeight();
    if (!selectionModel() || h <= 0) {
        return;
    }
    const QRect r = rect.normalized();
    // Each row that the rectangle touches counts, even by one pixel; both ends are then limited to
    // rows that exist.
    const int first = std::max((r.top() + verticalOffset()) / h, 0);
    const int last = std::min((r.bottom() + verticalOffset()) / h, rowCount() - 1);
    QItemSelection selection;
    if (first <= last) {
        selection.select(model()->index(first, 0, rootIndex()),
                         model()->index(last, 0, rootIndex()));
    }
    // An empty selection is passed on too: with flags that clear, a rectangle that touches no row
    // must still deselect the others.
    selectionModel()->select(selection, flags);
}

QRegion UniformListView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() == rootIndex() && range.left() <= 0 && range.right() >= 0) {
            // A range has no gaps, so joining its first and last rows covers those between without
            // visiting them.
            region += visualRect(range.topLeft()).united(visualRect(range.bottomRight()));
        }
    }
    return region & viewport()->rect();
}

void UniformListView::updateGeometries() {
    const int h = rowHeight();
    const int height = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    const int maximum = std::max(0, rowCount() * h - height);
    // A row more or less in a long outline seldom moves the handle by a pixel; the bar (and,
    // since it is not opaque, what lies beneath it) is repainted only when the handle moved.
    const bool quiet =
        bar->isVisible() && bar->updatesEnabled() && bar->maximum() > 0 && maximum > 0;
    const QRect handleBefore = quiet ? handleRect(*bar) : QRect();
    if (quiet) {
        bar->setAttribute(Qt::WA_UpdatesDisabled, true);
    }
    bar->setSingleStep(std::max(1, h));
    bar->setPageStep(height);
    bar->setRange(0, maximum);
    if (quiet) {
        bar->setAttribute(Qt::WA_UpdatesDisabled, false);
        if (handleRect(*bar) != handleBefore) {
            bar->update();
        }
    }
    horizontalScrollBar()->setRange(0, 0);
    // Past QListView's, here and below: it would lay out its rows.
    QAbstractItemView::updateGeometries();
}

void UniformListView::reset() {
    m_shiftedFrom = -1; // everything is laid out and painted anew
    m_shifted = false;
    m_rowHeight = 0;
    QListView::reset();
    scheduleDelayedItemsLayout();
}

void UniformListView::shiftRows(int from, int dy) {
    // Set even when the pixels were moved: it tells the next layout that a full repaint is not
    // needed.
    m_shifted = true;
    if (!shiftPainted(from, dy)) {
        // Several changes can precede one layout; the lowest row wins, so failures at rows 12 and
        // 5 repaint from 5 down.
        m_shiftedFrom = m_shiftedFrom < 0 ? from : std::min(m_shiftedFrom, from);
    }
}

bool UniformListView::shiftPainted(int from, int dy) {
    QWidget* port = viewport();
    const int h = rowHeight();
    // Qt moves the pixels of an opaque widget only; for any other a repaint costs the same.
    if (h <= 0 || !port->isVisible() || !port->testAttribute(Qt::WA_OpaquePaintEvent)) {
        return false;
    }
    const int top = from * h - verticalOffset();
    if (top < 0) {
        return false; // rows above the top of sight moved too
    }
    // If the change lies below the visible part there is nothing to move, and that counts as
    // success.
    if (top < port->height()) {
        // Qt repaints what the move uncovers, and moves along the parts still to be repainted.
        port->scroll(0, dy, QRect(0, top, port->width(), port->height() - top));
    }
    return true;
}

void UniformListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    // The rows are already in the model here, so the height can be measured even if the list was
    // empty before.
    shiftRows(start, (end - start + 1) * rowHeight());
    QAbstractItemView::rowsInserted(parent, start, end);
    scheduleDelayedItemsLayout();
}

void UniformListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // The rows are still in the model, so the layout that counts the remaining ones is only
    // scheduled.
    shiftRows(start, -(end - start + 1) * rowHeight());
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    scheduleDelayedItemsLayout();
}

void UniformListView::doItemsLayout() {
    const int from = std::exchange(m_shiftedFrom, -1);
    m_rowHeight = 0; // asked again: a theme may have changed it
    // Rows moved under a pointer that did not.
    if (m_pointerInside) {
        setHovered(indexAt(m_hoverPos));
    }
    if (!std::exchange(m_shifted, false)) {
        QAbstractItemView::doItemsLayout(); // the scroll range, and everything repainted
        return;
    }
    QWidget* port = viewport();
    const int scrolled = verticalOffset();
    updateGeometries();
    // A changed offset means the pixels no longer stand where the shift left them, and an emptied
    // list must lose its old rows; both need the whole viewport.
    if (verticalOffset() != scrolled || rowCount() == 0) {
        port->update();
        return;
    }
    // With nothing left to repaint, top is the viewport's height and the update is skipped. A
    // first row above the visible part is cut to 0.
    const int top = from < 0 ? port->height() : std::max(from * rowHeight() - verticalOffset(), 0);
    if (top < port->height()) {
        port->update(QRect(0, top, port->width(), port->height() - top));
    }
}

void UniformListView::paintEvent(QPaintEvent* event) {
    const int h = rowHeight();
    const int count = rowCount();
    if (h <= 0 || count == 0) {
        return;
    }
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State base = option.state & ~(QStyle::State_MouseOver | QStyle::State_Selected);
    // The rows under each rectangle of the region, not under its bounding box: after an Enter
    // the region is the row left and the row made, with the moved rows between them.
    std::vector<std::pair<int, int>> spans;
    for (const QRect& area : event->region()) {
        const int first = std::max((area.top() + verticalOffset()) / h, 0);
        const int last = std::min((area.bottom() + verticalOffset()) / h, count - 1);
        if (first <= last) {
            spans.emplace_back(first, last);
        }
    }
    std::sort(spans.begin(), spans.end());
    const QItemSelectionModel* selection = selectionModel();
    int painted = -1; // the last row painted
    for (const auto& [first, last] : spans) {
        for (int row = std::max(first, painted + 1); row <= last; ++row) {
            painted = row;
            const QModelIndex index = model()->index(row, 0, rootIndex());
            option.rect = visualRect(index);
            option.state = base;
            if (isHovered(index)) {
                option.state |= QStyle::State_MouseOver;
            }
            if (selection && selection->isSelected(index)) {
                option.state |= QStyle::State_Selected;
            }
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
    }
}

void UniformListView::scrollContentsBy(int dx, int dy) {
    // Moves the painted pixels, leaving just the uncovered strip to be painted.
    viewport()->scroll(dx, dy);
    // The pointer stayed where it was; the row under it did not.
    if (m_pointerInside) {
        setHovered(indexAt(m_hoverPos));
    }
}

bool UniformListView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        m_pointerInside = true;
        m_hoverPos = static_cast<QHoverEvent*>(event)->position().toPoint();
        setHovered(indexAt(m_hoverPos));
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        m_pointerInside = false;
        setHovered(QModelIndex());
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

// Repaints the row that loses the hover and the one that gains it, and nothing while the pointer
// stays within one row. The stored index is persistent, so it follows its row through insertions
// and turns invalid when the row is removed.
void UniformListView::setHovered(const QModelIndex& index) {
    if (index == m_hovered) {
        return;
    }
    if (m_hovered.isValid()) {
        update(m_hovered);
    }
    m_hovered = index;
    if (m_hovered.isValid()) {
        update(m_hovered);
    }
}

} // namespace quillbox
