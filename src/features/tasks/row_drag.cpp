/*
 * Tracks one row drag from press to drop. press() remembers the row, start() turns the press into
 * a drag once the pointer has gone far enough, aim() recomputes the target, and finish() clears
 * everything and reports the result. Rows from the view are rows on screen and are translated to
 * outline rows through m_shown.
 */
#include "features/tasks/row_drag.h"

#include "workspace/outline_model.h"
#include "workspace/visible_outline_model.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillbox {

void RowDrag::press(const QModelIndex& row, const QPoint& pos) {
    m_row = row;
    m_pressPos = pos;
    m_active = false;
    m_target = {};
}

bool RowDrag::start(const QPoint& pos) {
    if (m_active || !m_row.isValid() ||
        (pos - m_pressPos).manhattanLength() < QApplication::startDragDistance() ||
        m_shown.searching()) {
        return false;
    }
    m_active = true;
    return true;
}

void RowDrag::aim(int gap, int pointerX, int indentStep) {
    // Cleared first, so each early return leaves `to` at -1 and a drop there does nothing.
    m_target = {};
    if (!m_row.isValid()) {
        return;
    }
    const int to = m_shown.sourceRowBeforeGap(gap);
    const auto levels = m_shown.dropLevels(m_shown.sourceRow(m_row.row()), to);
    if (!levels) {
        return;
    }
    const std::int64_t own = m_row.data(OutlineModel::IndentLevelRole).toLongLong();
    const double steps = static_cast<double>(pointerX - m_pressPos.x()) / std::max(1, indentStep);
    const std::int64_t wanted = own + std::lround(steps);
    // Example: own level 2, pointer 45 px right of the press, step 24: 45 / 24 = 1.875 rounds to
    // 2, so level 4 is wanted. If the gap allows 1 to 3, the target level is 3.
    m_target = {to, std::clamp(wanted, levels->first, levels->second), gap};
}

std::pair<int, int> RowDrag::shownRows() const {
    if (!m_active || !m_row.isValid()) {
        return {-1, -1};
    }
    const int row = m_row.row();
    const int source = m_shown.sourceRow(row);
    const int end = m_shown.subtreeEndOf(source);
    // `end` is one past the subtree, so end - 1 is its last outline row. That row may be folded
    // away, hence the search upwards for one on screen.
    return {row, m_shown.visibleRowAtOrAbove(end - 1)};
}

std::optional<std::pair<std::string, RowDrag::Target>> RowDrag::finish(bool drop) {
    // All state is reset before the outcome is decided, so a cancelled drag leaves nothing behind
    // either.
    const QPersistentModelIndex row = std::exchange(m_row, QPersistentModelIndex());
    const bool active = std::exchange(m_active, false);
    const Target target = std::exchange(m_target, Target());
    if (!drop || !active || !row.isValid() || target.to < 0) {
        return std::nullopt;
    }
    return std::pair{row.data(OutlineModel::IdRole).toString().toStdString(), target};
}

void RowDrag::paintIndicator(QPainter& painter, int left, int y, int width, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRect(QRect(left, y - 1, width, 2));
    painter.drawEllipse(QPointF(left, y), 4, 4);
    painter.restore();
}

} // namespace quillbox
