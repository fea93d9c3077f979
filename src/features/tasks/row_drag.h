#pragma once

#include <QPersistentModelIndex>
#include <QPoint>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

class QPainter;
class QColor;
class QRect;

namespace quillbox {

class VisibleOutlineModel;

// Dragging a task, with its subtree, to another place in the outline. Rows are painted, so
// the drag is too: the view hands it the pointer, and it works out where the task would land
// by the outline's rules (see VisibleOutlineModel::dropLevels) and how deep: a step of
// indentation sideways from the press is a level.
class RowDrag {
public:
    // Where a drop would put the task now: the outline row it goes in front of, its level,
    // and the row on screen the indicator is drawn above; to == -1 while nothing would happen.
    struct Target {
        int to = -1;
        std::int64_t level = 0;
        int gap = -1;
    };

    explicit RowDrag(const VisibleOutlineModel& shown) : m_shown(shown) {}

    // A press on a row outside its text, at `pos`: the row is dragged once the pointer has
    // moved far enough with the button held.
    void press(const QModelIndex& row, const QPoint& pos);
    bool isPressed() const { return m_row.isValid(); }
    bool isActive() const { return m_active; }
    const QPersistentModelIndex& row() const { return m_row; }
    Target target() const { return m_target; }

    // The pointer moved to `pos` with the button held: starts the drag when it has gone far
    // enough (not while searching: the rows shown are not the outline's order). True when
    // this move started it.
    bool start(const QPoint& pos);
    // Aims at the gap above shown row `gap` (the row count: below the last) with the pointer
    // at `pointerX`; `indentStep` is how wide a level is on screen.
    void aim(int gap, int pointerX, int indentStep);
    // The rows painted as dragged: the task and what shows of its subtree; {-1, -1} when
    // nothing is dragged.
    std::pair<int, int> shownRows() const;

    // Ends the drag (or the press); when `drop` and the task has somewhere to go, the id of
    // the dragged task and where it goes.
    std::optional<std::pair<std::string, Target>> finish(bool drop);

    // The drop indicator: a line across `width` from `left` at height `y`, with a dot at its
    // start.
    static void paintIndicator(QPainter& painter, int left, int y, int width, const QColor& colour);

private:
    const VisibleOutlineModel& m_shown;
    QPersistentModelIndex m_row;
    QPoint m_pressPos;
    bool m_active = false;
    Target m_target;
};

} // namespace quillbox
