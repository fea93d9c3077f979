/*
 * Draws an outline row in layers from back to front, so the order of the calls decides what covers
 * what. The view supplies style, geometry and the hover, selection and editor states; the index
 * supplies title and fold state. Opacity changes partway through, which splits the row into parts
 * that can fade and parts that cannot. The count pill reports the width it used, and the search
 * tints and title are laid out in what remains.
 */
#include "features/tasks/task_row_delegate.h"

#include "features/tasks/outline_view.h"
#include "ui/theme.h"
#include "workspace/outline_model.h"
#include "workspace/task_search.h"
#include "workspace/visible_outline_model.h"

#include <QPainter>

namespace quillbox {

namespace {

void paintChevron(QPainter& painter, const QRect& box, bool collapsed, const TaskRowStyle& style) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(style.openText, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The arrow has a fixed size around the centre, so a larger box moves it but does not scale
    // it.
    const QPointF c = QRectF(box).center();
    QPolygonF arrow;
    if (collapsed) { // pointing right
        arrow << c + QPointF(-2, -4) << c + QPointF(2, 0) << c + QPointF(-2, 4);
    } else { // pointing down
        arrow << c + QPointF(-4, -2) << c + QPointF(0, 2) << c + QPointF(4, -2);
    }
    painter.drawPolyline(arrow);
    painter.restore();
}

// Six dots in the row's right margin: the row can be dragged from there.
void paintHandle(QPainter& painter, const TaskRowGeometry& g, const TaskRowStyle& style) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.doneText);
    // The two columns of dots lie at x and x + 5, inside the right margin and so clear of the
    // text, which ends where that margin begins.
    const int x = g.row.right() - TaskRowStyle::kMarginX + 4;
    const int y = g.checkBox.center().y();
    for (int column = 0; column < 2; ++column) {
        for (int line = -1; line <= 1; ++line) {
            painter.drawEllipse(QPointF(x + column * 5, y + line * 5), 1.3, 1.3);
        }
    }
    painter.restore();
}

// A pill at the right end of the row with the number of tasks a folded task hides;
// gives the width it takes.
int paintHiddenCount(QPainter& painter, const TaskRowGeometry& g, int count,
                     const TaskRowStyle& style) {
    QFont font = style.font;
    // Scaling needs a font sized in points, as TaskRowStyle::fromTheme sets it; pointSizeF() gives
    // -1 for one sized in pixels.
    font.setPointSizeF(font.pointSizeF() * 0.8);
    const QString label = QStringLiteral("+%1").arg(count);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(label) + 14;
    const int height = metrics.height() + 4;
    const QRect pill(g.text.right() - width, g.text.center().y() - height / 2, width, height);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.divider);
    painter.drawRoundedRect(pill, height / 2.0, height / 2.0);
    painter.setFont(font);
    painter.setPen(style.doneText);
    painter.drawText(pill, Qt::AlignCenter, label);
    painter.restore();
    // The extra 8 keeps the title off the pill: a label 20 wide makes a pill of 34, and the
    // title's right edge moves 42 to the left.
    return width + 8;
}

// Tints behind the matched stretches of a title drawn in `field` with `font`.
void paintMatches(QPainter& painter, const QRect& field, const QString& title, const QFont& font,
                  const std::vector<std::pair<int, int>>& ranges) {
    const QFontMetrics metrics(font);
    QColor tint = Theme::current().primary;
    tint.setAlphaF(0.30f);
    for (const auto& [start, length] : ranges) {
        // Positions come from text widths, so the font must be the one the title is drawn with.
        // For "abcdef" and the range (2, 3), the tint starts after the width of "ab" and is as
        // wide as "cde".
        const int x = field.left() + metrics.horizontalAdvance(title.left(start));
        const int w = metrics.horizontalAdvance(title.mid(start, length));
        painter.fillRect(QRect(x, field.top() + 2, w, field.height() - 4), tint);
    }
}

} // namespace

// The view is also the QObject parent and deletes the delegate, so the reference needs no
// ownership of its own.
TaskRowDelegate::TaskRowDelegate(OutlineView& view) : QStyledItemDelegate(&view), m_view(view) {}

QSize TaskRowDelegate::sizeHint(const QStyleOptionViewItem& /*option*/,
                                const QModelIndex& /*index*/) const {
    // The list stretches rows to its width.
    return {0, m_view.rowStyle().rowHeight};
}

void TaskRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& /*option*/,
                            const QModelIndex& index) const {
    const TaskRowStyle& style = m_view.rowStyle();
    const TaskRowGeometry g = m_view.rowGeometry(index);
    const bool completed = index.data(OutlineModel::CompletedRole).toBool();
    const bool dimmed = index.data(VisibleOutlineModel::DimmedRole).toBool();

    painter->save();
    // Parts wholly outside the painter's clip are skipped (the row editor repaints only
    // what lies under its text).
    const QRectF clip = painter->hasClipping() ? painter->clipBoundingRect() : QRectF(g.row);
    const auto shows = [&clip](const QRect& part) { return clip.intersects(QRectF(part)); };
    const bool hovered = m_view.isHovered(index);
    // Selection wins over hover, so the two tints never add up; the drag handle below is tested
    // apart and shows on a selected row too.
    if (m_view.paintsSelected(index.row())) {
        painter->fillRect(g.row, style.selectedFill);
        painter->fillRect(QRect(g.row.left(), g.row.top(), 3, g.row.height()), style.selectedEdge);
    } else if (hovered) {
        painter->fillRect(g.row, style.hoverTint);
    }
    if (hovered && !m_view.isDragging()) {
        paintHandle(*painter, g, style);
    }
    // Drawn after the fills, or a selected or hovered row would cover its own divider.
    painter->fillRect(QRect(g.row.left(), g.row.bottom(), g.row.width(), TaskRowStyle::kBorder),
                      style.divider);
    if (const QRect chevron = OutlineView::chevronRect(g);
        shows(chevron) && index.data(VisibleOutlineModel::HasChildrenRole).toBool()) {
        paintChevron(*painter, chevron, index.data(VisibleOutlineModel::CollapsedRole).toBool(),
                     style);
    }
    // Ancestors shown only for the matches below them stay in the background.
    painter->setOpacity(dimmed ? TaskRowStyle::kDimmedOpacity : 1.0);
    // The opacity lasts until the final restore, so check box, pill and title fade together while
    // the fills, divider and chevron keep full strength.
    if (shows(g.checkBox)) {
        style.paintCheckBox(*painter, g.checkBox, completed);
    }
    QRect text = g.text;
    const int hidden = index.data(VisibleOutlineModel::HiddenCountRole).toInt();
    if (hidden > 0) {
        // The pill is placed from g.text, not from this narrowed copy, so it stays at the row's
        // right end.
        text.setRight(text.right() - paintHiddenCount(*painter, g, hidden, style));
    }
    // Under the editor both tints and title are left out, or they would show twice; the pill is
    // still drawn.
    if (!m_view.editorCovers(index)) {
        const QString title = index.data(OutlineModel::TitleRole).toString();
        const bool isParent = index.data(OutlineModel::IsParentRole).toBool();
        // The cast is unchecked: indexes must come straight from a VisibleOutlineModel, and a
        // proxy model put in between would break it.
        const auto* visible = static_cast<const VisibleOutlineModel*>(index.model());
        if (visible->searching() && !dimmed) {
            // Tints go down before the title so that the letters stay on top, and fontFor gets the
            // same two flags as paintText so that both measure alike.
            paintMatches(*painter, text, title, style.fontFor(isParent, completed),
                         TaskSearch::matchRanges(title, visible->queryWords()));
        }
        style.paintText(*painter, text, title, isParent, completed);
    }
    painter->restore();
}

} // namespace quillbox
