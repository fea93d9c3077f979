/*
 * Paints the projects as cards and turns mouse and key input on them into signals; it changes no
 * project itself. Geometry has one source: rowLayout() reads the model's roles and places the
 * card, texts and buttons, and the delegate's painting, its tooltips and partAt() work from that
 * result. Text measuring goes through two caches, which are dropped together when the font, the
 * DPI or their size requires it. A click is a press and a release on the same part of the same
 * row. Hover and the keyboard's current row are separate states, and moving either one repaints
 * the old and the new row.
 */
#include "features/projects/project_list_view.h"

#include "ui/cached_paint.h"
#include "ui/icons.h"
#include "ui/scroll_bar_style.h"
#include "ui/theme.h"
#include "workspace/project_list_model.h"

#include <QCoreApplication>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace quillbox {

namespace {

// Inside a 44 px row these vertical margins leave a card 38 px high, which has to hold the 26 px
// buttons and, when the texts are stacked, 19 + 15 = 34 px of name and figures.
constexpr int kCardMarginH = 8;
constexpr int kCardMarginV = 3;
constexpr int kCardRadius = 10;
constexpr int kPaddingLeft = 10;
constexpr int kPaddingRight = 6;
constexpr int kIconSize = 18;
constexpr int kButtonSize = 26;
constexpr int kButtonIconSize = 16;
constexpr int kFigureHeight = 18;
constexpr int kFigurePadding = 7;
constexpr int kGap = 8;
constexpr int kStackedNameHeight = 19;
constexpr int kStackedFigureHeight = 15;

// Functions, not constants: a translation is installed after static initialisation.
QString renameTip() {
    return QCoreApplication::translate("ProjectListView", "Renomear");
}
QString deleteTip() {
    return QCoreApplication::translate("ProjectListView", "Excluir projeto");
}

// The selected name is heavier and therefore usually wider, so a width measured for one state must
// not be reused for the other; the cache keys carry that flag.
QFont nameFont(QFont font, bool selected) {
    font.setPixelSize(14);
    font.setWeight(selected ? QFont::DemiBold : QFont::Medium);
    return font;
}

QFont figureFont(QFont font) {
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

QColor neutralLine(const Theme& theme) {
    return withAlpha(theme.bodyText, 0.08);
}

QColor neutralTint(const Theme& theme) {
    return withAlpha(theme.bodyText, 0.07);
}

// Paints the rows; the view owns their geometry so painting and hit-testing agree.
class ProjectRowDelegate : public QStyledItemDelegate {
public:
    // The view is also the QObject parent and deletes the delegate, so the raw m_view pointer
    // stays valid for as long as the delegate can paint.
    explicit ProjectRowDelegate(ProjectListView* view) : QStyledItemDelegate(view), m_view(view) {}

    // The width can be 0 because rowLayout() stretches a row over the whole viewport; only the
    // height counts here.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {0, ProjectListView::kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const Theme& theme = Theme::current();
        const ProjectListView::RowLayout row = m_view->rowLayout(index, option.rect);
        const bool hovered = option.state.testFlag(QStyle::State_MouseOver);

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);

        // The rounded card and the figure's pill are drawn once per size and look and copied
        // after: a task added or done repaints the project's row.
        QColor cardFill = Qt::transparent;
        QPen cardPen(neutralLine(theme), 1.0);
        // Selection is tested before hover, so a selected card looks the same with the mouse over
        // it.
        if (row.selected) {
            cardFill = withAlpha(theme.bodyText, 0.06);
            cardPen = QPen(withAlpha(theme.primary, 0.35), 1.2);
        } else if (hovered) {
            cardFill = withAlpha(theme.bodyText, 0.03);
        }
        // The key must name whatever can alter the drawing below, apart from its size. The colours
        // go in as RGBA values, so another theme gets entries of its own instead of the old
        // theme's pixels.
        const QString cardKey = QStringLiteral("projectcard:%1:%2:%3:%4")
                                    .arg(row.selected)
                                    .arg(cardFill.rgba())
                                    .arg(cardPen.color().rgba())
                                    .arg(cardPen.widthF());
        paintCached(*painter, row.card, cardKey, [&](QPainter& p, const QRect& area) {
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath card;
            // The inset is half the pen's width (1.2 / 2 and 1.0 / 2), which keeps the stroke
            // inside the cached area instead of cutting off its outer half.
            const double inset = row.selected ? 0.6 : 0.5;
            card.addRoundedRect(QRectF(area).adjusted(inset, inset, -inset, -inset), kCardRadius,
                                kCardRadius);
            if (cardFill.alpha() > 0) {
                p.fillPath(card, cardFill);
            }
            p.setPen(cardPen);
            p.drawPath(card);
        });
        // The ring is drawn directly, outside the cached card, because it depends on focus and on
        // the current index, neither of which is in the card's key. Its 2 px pen is inset by 1 px,
        // so its outer edge meets the card's edge.
        if (m_view->hasFocus() && index == m_view->currentIndex()) {
            // The keyboard's row, reached with F6.
            painter->setPen(QPen(withAlpha(theme.primary, 0.9), 2.0));
            painter->drawRoundedRect(QRectF(row.card).adjusted(1, 1, -1, -1), kCardRadius - 1,
                                     kCardRadius - 1);
        }

        if (row.selected) {
            icon(QStringLiteral("folder_open"), theme.primary).paint(painter, row.icon);
        } else {
            icon(QStringLiteral("folder_outline"), withAlpha(theme.smallText, 0.70))
                .paint(painter, row.icon);
        }

        painter->setFont(nameFont(option.font, row.selected));
        painter->setPen(row.selected ? theme.bodyText : withAlpha(theme.bodyText, 0.80));
        painter->drawText(row.name, Qt::AlignLeft | Qt::AlignVCenter, row.shownName);

        if (!row.figureText.isEmpty()) {
            const QColor tint = row.selected ? withAlpha(theme.primary, 0.18) : neutralTint(theme);
            paintCached(*painter, row.figure, QStringLiteral("projectfigure:%1").arg(tint.rgba()),
                        [&tint](QPainter& p, const QRect& area) {
                            p.setRenderHint(QPainter::Antialiasing);
                            QPainterPath chip;
                            const double radius = area.height() / 2.0;
                            chip.addRoundedRect(QRectF(area), radius, radius);
                            p.fillPath(chip, tint);
                        });
            painter->setFont(figureFont(option.font));
            painter->setPen(theme.bodyText);
            painter->drawText(row.figure, Qt::AlignCenter, row.figureText);
        }

        const int r = index.row();
        paintButton(painter, row.renameButton, QStringLiteral("edit"),
                    m_view->hoveredPart(r) == ProjectListView::Part::RenameButton);
        paintButton(painter, row.deleteButton, QStringLiteral("delete"),
                    m_view->hoveredPart(r) == ProjectListView::Part::DeleteButton);
        painter->restore();
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        // Events other than tooltips, and positions without a row, are left to the base class. For
        // the rest this returns true even when there is nothing to show, after hiding a tooltip
        // that may still be up from another part.
        if (event->type() != QEvent::ToolTip || !index.isValid()) {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        const ProjectListView::RowLayout row = m_view->rowLayout(index, option.rect);
        const QPoint pos = event->pos();
        if (row.renameButton.contains(pos)) {
            QToolTip::showText(event->globalPos(), renameTip(), view->viewport(), row.renameButton);
        } else if (row.deleteButton.contains(pos)) {
            QToolTip::showText(event->globalPos(), deleteTip(), view->viewport(), row.deleteButton);
        } else if (row.name.contains(pos) && row.shownName != row.fullName) {
            // The full name is offered only when the row shows it cut. Passing the part's
            // rectangle makes Qt hide the tooltip once the mouse leaves that part.
            QToolTip::showText(event->globalPos(), row.fullName, view->viewport(), row.name);
        } else {
            QToolTip::hideText();
        }
        return true;
    }

private:
    void paintButton(QPainter* painter, const QRect& rect, const QString& name,
                     bool hovered) const {
        const Theme& theme = Theme::current();
        if (hovered) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(withAlpha(theme.bodyText, 0.08));
            painter->drawEllipse(rect);
        }
        // QRect::center() rounds down for even sizes, hence the + 1. For a button at x = 240, 26
        // px wide, the centre is 252 and the icon covers 245 to 260, with 5 px free on both sides.
        const QRect iconRect(rect.center().x() - kButtonIconSize / 2 + 1,
                             rect.center().y() - kButtonIconSize / 2 + 1, kButtonIconSize,
                             kButtonIconSize);
        icon(name, hovered ? theme.bodyText : theme.smallText).paint(painter, iconRect);
    }

    // Rendering an SVG per row and frame would be wasteful; the set of tints is tiny.
    const QIcon& icon(const QString& name, const QColor& color) const {
        // The returned reference points into the hash, and a later insertion can move its entries.
        // Use it at once, as the callers here do, and don't hold it across another call.
        const QString key = name + QLatin1Char('#') + QString::number(color.rgba(), 16);
        auto it = m_icons.find(key);
        if (it == m_icons.end()) {
            it = m_icons.insert(key, icons::icon(name, color));
        }
        return *it;
    }

    ProjectListView* m_view;
    mutable QHash<QString, QIcon> m_icons;
};

} // namespace

ProjectListView::ProjectListView(QWidget* parent) : UniformListView(parent) {
    applyThinScrollBars(this);
    // setItemDelegate() takes no ownership; the parent passed to the delegate's constructor is
    // what gets it deleted.
    setItemDelegate(new ProjectRowDelegate(this));
    // This switches off Qt's own selection only. The current index still works and serves as the
    // keyboard's cursor, while the marked row comes from the model's SelectedRole.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The keyboard belongs to the outline; the list is reached from it with F6 only, and a
    // click on a row leaves the keyboard where it was.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events arrive only while a button is held, and the buttons in the
    // rows would get no hover feedback.
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
}

ProjectListView::RowLayout ProjectListView::rowLayout(int row) const {
    if (!model() || row < 0 || row >= model()->rowCount()) {
        return {};
    }
    const QModelIndex index = model()->index(row, 0);
    return rowLayout(index, visualRect(index));
}

ProjectListView::RowLayout ProjectListView::rowLayout(const QModelIndex& index,
                                                      const QRect& rect) const {
    RowLayout l;
    if (!index.isValid()) {
        return l;
    }
    l.selected = index.data(ProjectListModel::SelectedRole).toBool();
    l.fullName = index.data(ProjectListModel::NameRole).toString();
    const int total = index.data(ProjectListModel::TotalRole).toInt();
    // A project with no tasks gets no figure text, so its figure rectangle stays empty and the
    // name may run up to the rename button.
    if (total > 0) {
        l.figureText =
            QStringLiteral("%1/%2").arg(index.data(ProjectListModel::DoneRole).toInt()).arg(total);
    }

    // Rows always span the viewport, whatever width the list's own layout gave them.
    const QRect full(0, rect.y(), viewport()->width(), rect.height());
    // Example for a viewport 280 px wide: the card starts at x = 8 and is 264 wide, the icon
    // starts at 18 and the name at 46. From the right edge at 266, the delete button starts at 240
    // and the rename button at 212, so the name must end before 204.
    l.card = full.adjusted(kCardMarginH, kCardMarginV, -kCardMarginH, -kCardMarginV);
    const int cy = l.card.center().y();
    int x = l.card.left() + kPaddingLeft;
    l.icon = QRect(x, cy - kIconSize / 2, kIconSize, kIconSize);
    x += kIconSize + kGap + 2;

    // Left plus width gives the edge just past the card; QRect::right() would be one pixel less.
    const int right = l.card.left() + l.card.width() - kPaddingRight;
    l.deleteButton = QRect(right - kButtonSize, cy - kButtonSize / 2, kButtonSize, kButtonSize);
    l.renameButton = l.deleteButton.translated(-kButtonSize - 2, 0);
    const int nameRight = l.renameButton.left() - kGap;
    // This must come before the first measurement below, or widths taken with an earlier font or
    // DPI could be used for this row.
    forgetMeasuresOnChange();
    const QFont names = nameFont(font(), l.selected);
    l.name = QRect(x, l.card.top(), std::max(0, nameRight - x), l.card.height());
    if (!l.figureText.isEmpty()) {
        const int width =
            measuredWidth(figureFont(font()), false, true, l.figureText) + 2 * kFigurePadding;
        const int nameWidth = measuredWidth(names, l.selected, false, l.fullName);
        // The unshortened name decides. In the 280 px example, a figure 34 px wide fits beside the
        // name while 46 + name + 8 + 34 <= 204, that is, for names up to 116 px.
        if (x + nameWidth + kGap + width <= nameRight) {
            l.figure = QRect(nameRight - width, cy - kFigureHeight / 2, width, kFigureHeight);
            // QRect's right edge is inclusive, hence the - 1. With the figure at x = 170 the name
            // covers 46 to 161, exactly the 116 px the test above allows.
            l.name.setRight(l.figure.left() - kGap - 1);
        } else {
            // The name comes first: it keeps the whole line and the figures drop below it.
            l.figureBelow = true;
            // The two lines are centred as one block: with cy = 21 in a row at y = 0, the name
            // starts at 4 and the figures at 23, ending at 37, inside the card's 3 to 40.
            const int top = cy - (kStackedNameHeight + kStackedFigureHeight) / 2;
            l.name = QRect(x, top, l.name.width(), kStackedNameHeight);
            l.figure = QRect(x, top + kStackedNameHeight, std::min(width, l.name.width()),
                             kStackedFigureHeight);
        }
    }
    // The name is shortened last, since its width is final only once the figures have been placed.
    l.shownName = measuredElided(names, l.selected, l.fullName, l.name.width());
    return l;
}

namespace {

// Names of a few sidebars' worth of projects and figures; past it the measures start again.
constexpr qsizetype kMaxMeasured = 256;

} // namespace

void ProjectListView::forgetMeasuresOnChange() const {
    // Both caches are emptied together, and a full one counts as a reason too. Old names, figures
    // and panel widths are not removed one by one, so this limit is what keeps the hashes from
    // growing.
    if (m_measuredFont != font() || m_measuredDpi != logicalDpiY() ||
        m_widths.size() >= kMaxMeasured || m_elided.size() >= kMaxMeasured) {
        m_widths.clear();
        m_elided.clear();
        m_measuredFont = font();
        m_measuredDpi = logicalDpiY();
    }
}

int ProjectListView::measuredWidth(const QFont& font, bool selectedName, bool figure,
                                   const QString& text) const {
    // The first letter keeps the three fonts apart: a project named "3/5" is stored under "n3/5"
    // or "s3/5", while the figure 3/5 is stored under "f3/5".
    const QString key = QChar(figure ? u'f' : (selectedName ? u's' : u'n')) + text;
    if (const auto found = m_widths.constFind(key); found != m_widths.cend()) {
        return *found;
    }
    const int width = QFontMetrics(font).horizontalAdvance(text);
    m_widths.insert(key, width);
    return width;
}

QString ProjectListView::measuredElided(const QFont& font, bool selected, const QString& name,
                                        int width) const {
    // The letter also separates the width from a name that begins with a digit: width 15 with "8a"
    // gives "15n8a", width 158 with "a" gives "158na".
    const QString key = QString::number(width) + QChar(selected ? u's' : u'n') + name;
    if (const auto found = m_elided.constFind(key); found != m_elided.cend()) {
        return *found;
    }
    QString elided = QFontMetrics(font).elidedText(name, Qt::ElideRight, width);
    m_elided.insert(key, elided);
    return elided;
}

// A point in a row but outside both buttons counts as Part::Row, including the margin around the
// card. When there is no row at the point, the result is Part::None and `row` receives -1.
ProjectListView::Part ProjectListView::partAt(const QPoint& pos, int* row) const {
    const QModelIndex index = indexAt(pos);
    if (row) {
        *row = index.isValid() ? index.row() : -1;
    }
    if (!index.isValid()) {
        return Part::None;
    }
    const RowLayout l = rowLayout(index, visualRect(index));
    if (l.renameButton.contains(pos)) {
        return Part::RenameButton;
    }
    if (l.deleteButton.contains(pos)) {
        return Part::DeleteButton;
    }
    return Part::Row;
}

void ProjectListView::focusInEvent(QFocusEvent* event) {
    UniformListView::focusInEvent(event);
    // The keyboard starts on the project shown; back from a dialog or the window being
    // activated, it stays on its row.
    const bool returning =
        event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
    // If the model marks no row as selected, the loop ends without a match and the current index
    // stays as it was.
    if (!returning || !currentIndex().isValid()) {
        for (int row = 0; model() && row < model()->rowCount(); ++row) {
            const QModelIndex index = model()->index(row, 0);
            if (index.data(ProjectListModel::SelectedRole).toBool()) {
                setCurrentIndex(index);
                break;
            }
        }
    }
    viewport()->update();
}

void ProjectListView::focusOutEvent(QFocusEvent* event) {
    UniformListView::focusOutEvent(event);
    viewport()->update();
}

void ProjectListView::keyPressEvent(QKeyEvent* event) {
    const int count = model() ? model()->rowCount() : 0;
    // The keypad modifier is left out of the mask, so the keypad's Enter and arrows work like the
    // main keys. Combinations with the other modifiers are ignored here and can be handled by a
    // parent.
    const Qt::KeyboardModifiers held =
        event->modifiers() &
        (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (count == 0 || held != Qt::NoModifier) {
        event->ignore();
        return;
    }
    // Without a valid current index the keys act from row 0. Moves stop at both ends instead of
    // wrapping around.
    const int current = currentIndex().isValid() ? currentIndex().row() : 0;
    int to = current;
    switch (event->key()) {
    case Qt::Key_Up:
        to = std::max(0, current - 1);
        break;
    case Qt::Key_Down:
        to = std::min(count - 1, current + 1);
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = count - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit selectRequested(current);
        emit openRequested(current);
        event->accept();
        return;
    case Qt::Key_F2:
        emit renameRequested(current);
        event->accept();
        return;
    case Qt::Key_Delete:
        emit deleteRequested(current);
        event->accept();
        return;
    default:
        event->ignore();
        return;
    }
    // This is read before the index moves, so the ring is erased from the old row. It is -1 when
    // there was no current row, which updateRow() skips.
    const int from = currentIndex().row();
    setCurrentIndex(model()->index(to, 0));
    scrollTo(currentIndex());
    updateRow(from);
    updateRow(to);
    event->accept();
}

void ProjectListView::mousePressEvent(QMouseEvent* event) {
    // The base class would move its current index and start drags; rows act on click only.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Nothing is emitted yet; the part and row are only remembered for the release. A press on
    // empty space stores row -1, which can't lead to a click.
    m_pressPart = partAt(event->position().toPoint(), &m_pressRow);
    event->accept();
}

void ProjectListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends a double-click event in place of the second press. Treating it as a press lets the
    // release after it count as a click; otherwise it would find no remembered row.
    mousePressEvent(event);
}

void ProjectListView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    int row = -1;
    const Part part = partAt(event->position().toPoint(), &row);
    const int pressRow = m_pressRow;
    const Part pressPart = m_pressPart;
    // The press is forgotten before anything is emitted, so a slot that runs its own event loop
    // does not meet a stale press, and a cancelled click leaves nothing behind.
    m_pressRow = -1;
    m_pressPart = Part::None;
    event->accept();
    // Like a button: the release must land on what was pressed.
    if (row < 0 || row != pressRow || part != pressPart) {
        return;
    }
    switch (part) {
    case Part::Row:
        emit selectRequested(row);
        break;
    case Part::RenameButton:
        emit renameRequested(row);
        break;
    case Part::DeleteButton:
        emit deleteRequested(row);
        break;
    case Part::None:
        break;
    }
}

void ProjectListView::mouseMoveEvent(QMouseEvent* event) {
    int row = -1;
    const Part part = partAt(event->position().toPoint(), &row);
    // Only buttons are stored as a hovered part. The row's own highlight comes from the style
    // state the delegate receives when painting.
    setHover(row, part == Part::Row ? Part::None : part);
    event->accept();
}

void ProjectListView::leaveEvent(QEvent* event) {
    setHover(-1, Part::None);
    UniformListView::leaveEvent(event);
}

void ProjectListView::setHover(int row, Part part) {
    if (row == m_hoverRow && part == m_hoverPart) {
        return;
    }
    const int previous = m_hoverRow;
    m_hoverRow = row;
    m_hoverPart = part;
    // The earlier row may have been removed from the model in the meantime; updateRow() checks the
    // range, so passing an old number or -1 does nothing.
    updateRow(previous);
    updateRow(row);
}

void ProjectListView::updateRow(int row) {
    if (model() && row >= 0 && row < model()->rowCount()) {
        const QRect rect = visualRect(model()->index(row, 0));
        viewport()->update(0, rect.y(), viewport()->width(), rect.height());
    }
}

void ProjectListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QList<int>& roles) {
    // QListView would lay every row out again and repaint the whole list; a row's height
    // never depends on what it shows, so repainting the rows is enough. They are painted across
    // the whole viewport (figure at the right edge), wider than the item view's own rectangle.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    if (topLeft.row() == bottomRight.row()) {
        updateRow(topLeft.row());
    } else {
        viewport()->update();
    }
}

} // namespace quillbox
