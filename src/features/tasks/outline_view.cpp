// The virtualised outline: row painting, the one live editor, every row key, folding and
// search highlighting. Kept in one unit because they share the editor's placement and the
// visible-row mapping; the row look is in task_row_style.cpp, the editor in
// task_item_widget.cpp.

#include "features/tasks/outline_view.h"

#include "ui/scroll_bar_style.h"
#include "ui/theme.h"
#include "workspace/outline_model.h"
#include "workspace/task_search.h"
#include "workspace/visible_outline_model.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace quillbox {

namespace {

// Paints one row: hover tint, bottom border, check box and, unless the editor shows the row,
// its text. Every row has the same height, so the list never measures a row.
class TaskRowDelegate : public QStyledItemDelegate {
public:
    explicit TaskRowDelegate(OutlineView& view) : QStyledItemDelegate(&view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // The list stretches rows to its width.
        return {0, m_view.rowStyle().rowHeight};
    }

    // The row's state comes from the view, also when the editor paints its row beneath it.
    void paint(QPainter* painter, const QStyleOptionViewItem& /*option*/,
               const QModelIndex& index) const override {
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
        if (m_view.paintsSelected(index.row())) {
            painter->fillRect(g.row, style.selectedFill);
            painter->fillRect(QRect(g.row.left(), g.row.top(), 3, g.row.height()),
                              style.selectedEdge);
        } else if (hovered) {
            painter->fillRect(g.row, style.hoverTint);
        }
        if (hovered && !m_view.isDragging()) {
            paintHandle(*painter, g, style);
        }
        painter->fillRect(QRect(g.row.left(), g.row.bottom(), g.row.width(), TaskRowStyle::kBorder),
                          style.divider);
        if (const QRect chevron = OutlineView::chevronRect(g);
            shows(chevron) && index.data(VisibleOutlineModel::HasChildrenRole).toBool()) {
            paintChevron(*painter, chevron, index.data(VisibleOutlineModel::CollapsedRole).toBool(),
                         style);
        }
        // Ancestors shown only for the matches below them stay in the background.
        painter->setOpacity(dimmed ? TaskRowStyle::kDimmedOpacity : 1.0);
        if (shows(g.checkBox)) {
            style.paintCheckBox(*painter, g.checkBox, completed);
        }
        QRect text = g.text;
        const int hidden = index.data(VisibleOutlineModel::HiddenCountRole).toInt();
        if (hidden > 0) {
            text.setRight(text.right() - paintHiddenCount(*painter, g, hidden, style));
        }
        if (!m_view.editorCovers(index)) {
            const QString title = index.data(OutlineModel::TitleRole).toString();
            const bool isParent = index.data(OutlineModel::IsParentRole).toBool();
            const auto* visible = static_cast<const VisibleOutlineModel*>(index.model());
            if (visible->searching() && !dimmed) {
                paintMatches(*painter, text, title, style.fontFor(isParent, completed),
                             TaskSearch::matchRanges(title, visible->queryWords()));
            }
            style.paintText(*painter, text, title, isParent, completed);
        }
        painter->restore();
    }

private:
    static void paintChevron(QPainter& painter, const QRect& box, bool collapsed,
                             const TaskRowStyle& style) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(style.openText, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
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
    static void paintHandle(QPainter& painter, const TaskRowGeometry& g,
                            const TaskRowStyle& style) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(style.doneText);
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
    static int paintHiddenCount(QPainter& painter, const TaskRowGeometry& g, int count,
                                const TaskRowStyle& style) {
        QFont font = style.font;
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
        return width + 8;
    }

    // Tints behind the matched stretches of a title drawn in `field` with `font`.
    static void paintMatches(QPainter& painter, const QRect& field, const QString& title,
                             const QFont& font, const std::vector<std::pair<int, int>>& ranges) {
        const QFontMetrics metrics(font);
        QColor tint = Theme::current().primary;
        tint.setAlphaF(0.30f);
        for (const auto& [start, length] : ranges) {
            const int x = field.left() + metrics.horizontalAdvance(title.left(start));
            const int w = metrics.horizontalAdvance(title.mid(start, length));
            painter.fillRect(QRect(x, field.top() + 2, w, field.height() - 4), tint);
        }
    }

    OutlineView& m_view;
};

CaretState editStateOf(const QLineEdit& edit) {
    const int cursor = edit.cursorPosition();
    if (!edit.hasSelectedText()) {
        return {cursor, cursor};
    }
    const int start = edit.selectionStart();
    const int end = edit.selectionEnd();
    return {cursor == start ? end : start, cursor};
}

} // namespace

OutlineView::OutlineView(WorkspaceController& controller, QWidget* parent)
    : UniformListView(parent), m_controller(controller),
      m_style(TaskRowStyle::fromTheme(Theme::current())) {
    applyThinScrollBars(this);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setTabKeyNavigation(false);
    setAutoScroll(false);
    setMouseTracking(true);
    // No click focus: a click on a row's check box must leave the focus where it is. Clicks
    // on the empty part of the region take the focus by hand.
    setFocusPolicy(Qt::TabFocus);
    setViewportMargins(0, kRegionInsetY, 0, kRegionInsetY);
    setAutoFillBackground(false);
    // The rows' ground is painted here (see paintEvent), so nothing under the outline is
    // painted again when rows change.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    OutlineAccessibility::install();
    m_accessibility = std::make_unique<OutlineAccessibility>(*this);
    setItemDelegate(new TaskRowDelegate(*this));
    setModel(controller.visibleOutline());

    m_editor = new TaskItemWidget(viewport());
    m_editor->setBackdrop([this](QPainter& painter) { paintEditorBackdrop(painter); });
    m_editor->hide();

    connect(m_editor, &TaskItemWidget::rowKeyPressed, this, &OutlineView::onRowKey);
    connect(m_editor, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_syncing || m_editorId.empty()) {
            return;
        }
        m_controller.edit(m_editorId, text);
        // Typing into a row scrolled out of sight brings it back.
        scrollTo(m_editorIndex);
    });
    connect(m_editor, &TaskItemWidget::submitted, this, [this] {
        if (!m_editorId.empty()) {
            m_controller.edit(m_editorId, m_editor->text());
        }
    });
    m_editor->setHistory(controller.undoStack());
    connect(m_editor, &TaskItemWidget::undoRequested, &controller, &WorkspaceController::undo);
    connect(m_editor, &TaskItemWidget::redoRequested, &controller, &WorkspaceController::redo);
    connect(m_editor, &TaskItemWidget::pasteRequested, this, &OutlineView::pasteText);
    connect(m_editor, &TaskItemWidget::focusEntered, this, [this] {
        if (!m_editorId.empty()) {
            m_controller.setFocusedTask(m_editorId);
        }
        // Qt tells readers of the text field after this; the row is told after that.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_editor->hasFocus()) {
                    m_accessibility->rowFocused(editorRow());
                }
            },
            Qt::QueuedConnection);
    });
    connect(m_editor, &TaskItemWidget::focusLeft, &controller, &WorkspaceController::clearFocus);
    connect(m_editor, &TaskItemWidget::textKeyPressed, this, &OutlineView::clearRowSelection);
    connect(m_editor, &QLineEdit::cursorPositionChanged, this, &OutlineView::rememberEditState);
    connect(m_editor, &QLineEdit::selectionChanged, this, &OutlineView::rememberEditState);
    connect(&controller, &WorkspaceController::focusRequested, this,
            &OutlineView::onFocusRequested);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &OutlineView::applyTheme);
    // Rows moved on screen at once: the editor goes along with its row before anything paints.
    connect(controller.visibleOutline(), &QAbstractItemModel::rowsInserted, this,
            &OutlineView::placeEditor);
    connect(controller.visibleOutline(), &QAbstractItemModel::rowsRemoved, this,
            &OutlineView::placeEditor);
    connect(controller.visibleOutline(), &QAbstractItemModel::rowsRemoved, this,
            &OutlineView::refocusAfterHiding);
    connect(controller.visibleOutline(), &QAbstractItemModel::rowsRemoved, this,
            [this] { m_accessibility->rowsRemoved(); });
    connect(&controller, &WorkspaceController::selectionChanged, this,
            [this] { m_accessibility->outlineReplaced(); });
}

OutlineView::~OutlineView() = default;

int OutlineView::sourceRowOf(int row) const {
    return m_controller.visibleOutline()->sourceRow(row);
}

QRect OutlineView::chevronRect(const TaskRowGeometry& g) {
    constexpr int kWidth = 14;
    return {g.checkBox.left() - kWidth, g.checkBox.top(), kWidth, g.checkBox.height()};
}

int OutlineView::editorRow() const {
    return m_editorIndex.isValid() ? m_editorIndex.row() : -1;
}

bool OutlineView::editorCovers(const QModelIndex& index) const {
    return m_editorIndex.isValid() && index.row() == m_editorIndex.row() && !m_editor->isHidden();
}

TaskRowGeometry OutlineView::rowGeometry(const QModelIndex& index) const {
    QRect row = visualRect(index);
    row.setLeft(0);
    row.setWidth(viewport()->width());
    return m_style.geometry(row, index.data(OutlineModel::IndentLevelRole).toLongLong());
}

void OutlineView::applyTheme() {
    const int oldHeight = m_style.rowHeight;
    m_style = TaskRowStyle::fromTheme(Theme::current());
    if (m_style.rowHeight != oldHeight) {
        doItemsLayout();
    }
    refreshEditorLook();
    placeEditor();
    viewport()->update();
}

// ---- the editor ------------------------------------------------------------------------------

void OutlineView::bindEditor(int row) {
    const auto& tasks = m_controller.currentTasks();
    const int source = sourceRowOf(row);
    if (source < 0 || static_cast<std::size_t>(source) >= tasks.size()) {
        return;
    }
    const Task& task = tasks[static_cast<std::size_t>(source)];
    const QModelIndex index = model()->index(row, 0);
    const QModelIndex previous = m_editorIndex;

    m_controller.ensureEditState(task);
    m_editorIndex = index;
    m_editorId = task.id;
    m_syncing = true;
    m_editor->setText(QString::fromStdString(task.title));
    restoreEditState();
    m_syncing = false;

    refreshEditorLook();
    placeEditor();
    m_editor->show();
    if (m_editor->hasFocus()) {
        // The focus went from row to row without leaving the editor.
        m_controller.setFocusedTask(m_editorId);
        if (previous != index) {
            m_accessibility->rowFocused(row);
        }
    }
    if (previous.isValid() && previous != index) {
        update(previous);
    }
    update(index);
}

void OutlineView::unbindEditor() {
    const QModelIndex previous = m_editorIndex;
    if (m_editor->hasFocus() || window()->focusWidget() == m_editor) {
        // The keyboard stays in the outline region.
        setFocus(Qt::OtherFocusReason);
    }
    m_editorIndex = QPersistentModelIndex();
    m_editorId.clear();
    m_editor->hide();
    if (previous.isValid()) {
        update(previous);
    }
}

void OutlineView::placeEditor() {
    if (!m_editorIndex.isValid()) {
        return;
    }
    const TaskRowGeometry g = rowGeometry(m_editorIndex);
    m_editor->setGeometry(
        g.text.adjusted(-TaskRowStyle::kLineEditMargin, 0, TaskRowStyle::kLineEditMargin, 0));
}

void OutlineView::refreshEditorLook() {
    const int row = sourceRowOf(editorRow());
    const auto& tasks = m_controller.currentTasks();
    if (row < 0 || static_cast<std::size_t>(row) >= tasks.size()) {
        return;
    }
    const auto r = static_cast<std::size_t>(row);
    m_editor->applyLook(m_style, OutlineModel::isParentAt(tasks, r), tasks[r].completed,
                        m_editorIndex.data(VisibleOutlineModel::DimmedRole).toBool());
}

void OutlineView::syncEditorWithModel() {
    const int row = sourceRowOf(editorRow());
    const auto& tasks = m_controller.currentTasks();
    if (row < 0 || static_cast<std::size_t>(row) >= tasks.size()) {
        return;
    }
    const QString title = QString::fromStdString(tasks[static_cast<std::size_t>(row)].title);
    if (title != m_editor->text()) {
        // Set from elsewhere: show it, caret after it.
        m_syncing = true;
        m_editor->setText(title);
        m_editor->setCursorPosition(static_cast<int>(title.size()));
        m_syncing = false;
        rememberEditState();
    }
    refreshEditorLook();
    placeEditor();
}

void OutlineView::setEditorSelection(int anchor, int cursor) {
    const int length = static_cast<int>(m_editor->text().size());
    anchor = std::clamp(anchor, 0, length);
    cursor = std::clamp(cursor, 0, length);
    if (anchor == cursor) {
        m_editor->deselect();
        m_editor->setCursorPosition(cursor);
    } else {
        // A negative length selects backwards and leaves the cursor at its start.
        m_editor->setSelection(anchor, cursor - anchor);
    }
}

void OutlineView::restoreEditState() {
    if (const CaretState* state = m_controller.editState(m_editorId)) {
        setEditorSelection(state->anchor, state->cursor);
    }
}

void OutlineView::rememberEditState() {
    // QLineEdit drops its selection when it loses the focus; the task keeps it.
    if (m_syncing || m_editorId.empty() || m_editor->isLosingFocus()) {
        return;
    }
    m_controller.setEditState(m_editorId, editStateOf(*m_editor));
}

// ---- focus -----------------------------------------------------------------------------------

void OutlineView::focusRow(int row) {
    focusRowAt(row, true);
}

void OutlineView::focusRowAt(int row, bool scroll) {
    if (row < 0 || row >= model()->rowCount()) {
        return;
    }
    const QModelIndex index = model()->index(row, 0);
    if (scroll) {
        scrollTo(index);
    }
    // Coming back to a row (or to the window) brings back the task's own caret.
    if (row != editorRow() || !m_editor->hasFocus()) {
        bindEditor(row);
    }
    // Not a Tab reason: QLineEdit would select all of its text.
    m_editor->setFocus(Qt::OtherFocusReason);
}

void OutlineView::onFocusRequested(const QString& taskId, int anchor, int cursor) {
    const VisibleOutlineModel* visible = m_controller.visibleOutline();
    const int source = m_controller.rowOf(taskId.toStdString());
    int row = source < 0 ? -1 : visible->visibleRow(source);
    if (row < 0 && source >= 0) {
        // Off screen (folded away, say): the row shown in its place.
        row = std::max(visible->visibleRowAtOrAbove(source), 0);
        if (row < model()->rowCount()) {
            focusRow(row);
        }
        return;
    }
    if (row < 0) {
        return;
    }
    focusRow(row);
    setEditorSelection(anchor, cursor);
    rememberEditState();
}

void OutlineView::pasteText(const QString& text, bool asOneLine) {
    if (m_editorId.empty()) {
        return;
    }
    clearRowSelection();
    // A paste is a step of its own, apart from the typing before and after it.
    m_controller.endTypingGroup();
    const bool hasBreaks = text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (asOneLine) {
        QString line = text;
        line.replace(QLatin1String("\r\n"), QLatin1String(" "));
        line.replace(QLatin1Char('\r'), QLatin1Char(' '));
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        m_editor->insert(line);
    } else if (!hasBreaks) {
        m_editor->insert(text);
    } else if (parsePastedLines(text).size() > 1) {
        m_controller.pasteLines(m_editorId, editStateOf(*m_editor), text);
    } else {
        // One line with line breaks around it: the line goes in as it is.
        QString normalized = text;
        normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QString line;
        for (const QString& part : normalized.split(QLatin1Char('\n'))) {
            if (!part.trimmed().isEmpty()) {
                line = part;
                break;
            }
        }
        m_editor->insert(line);
    }
    m_controller.endTypingGroup();
}

QWidget* OutlineView::neighbourOutside(bool next) const {
    // Qt's focus chain is circular; walk it from here, skipping this region and its editor.
    const QWidget* start = this;
    QWidget* w = const_cast<OutlineView*>(this);
    for (;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start) {
            return nullptr;
        }
        if (isAncestorOf(w) || w->window() != window() || w->focusProxy()) {
            continue;
        }
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() &&
            w->isVisibleTo(window())) {
            return w;
        }
    }
}

void OutlineView::focusOutside(bool next) {
    if (QWidget* w = neighbourOutside(next)) {
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
}

void OutlineView::onRowKey(TaskItemWidget::RowKey key) {
    const int row = editorRow();
    if (row < 0) {
        return;
    }
    const std::string id = m_editorId;
    const int last = model()->rowCount() - 1;
    using RowKey = TaskItemWidget::RowKey;
    switch (key) {
    case RowKey::ExtendUp:
    case RowKey::ExtendDown:
    case RowKey::Outdent:
    case RowKey::Indent:
    case RowKey::MoveUp:
    case RowKey::MoveDown:
    case RowKey::ToggleDone:
    case RowKey::CopyRows:
    case RowKey::CutRows:
        break;
    case RowKey::ClearSearch:
        if (m_drag.active) {
            endDrag(false);
            return;
        }
        if (hasRowSelection()) {
            clearRowSelection();
            return;
        }
        break;
    case RowKey::Remove:
        break;
    default:
        // Keys that move the focus or change one row end a row selection.
        clearRowSelection();
        break;
    }
    switch (key) {
    case RowKey::None:
        break;
    case RowKey::AddBelow: {
        // Below a folded task means below all that it hides; inside a search, the rows of
        // the outline below the task come first.
        const auto& tasks = m_controller.currentTasks();
        const int source = sourceRowOf(row);
        const bool folded = tasks[static_cast<std::size_t>(source)].collapsed &&
                            !m_controller.visibleOutline()->searching();
        m_controller.addTask(folded ? VisibleOutlineModel::subtreeEnd(tasks, source) - 1 : source,
                             m_controller.visibleOutline()->zoomId().empty()
                                 ? 0
                                 : m_controller.zoomPath().back()->indentLevel + 1);
        break;
    }
    case RowKey::Outdent:
        m_controller.indentRows(rowsToActOn(), -1);
        break;
    case RowKey::Indent:
        m_controller.indentRows(rowsToActOn(), +1);
        break;
    case RowKey::Remove: {
        const std::vector<std::string> ids = rowsToActOn();
        clearRowSelection();
        m_controller.removeRows(ids, true);
        break;
    }
    case RowKey::MoveUp:
        m_controller.moveRows(rowsToActOn(), -1);
        break;
    case RowKey::MoveDown:
        m_controller.moveRows(rowsToActOn(), +1);
        break;
    case RowKey::ExtendUp:
        extendSelection(-1);
        break;
    case RowKey::ExtendDown:
        extendSelection(+1);
        break;
    case RowKey::CopyRows:
        copyRows(false);
        break;
    case RowKey::CutRows:
        copyRows(true);
        break;
    case RowKey::Previous:
        if (row > 0) {
            focusRow(row - 1);
        } else {
            focusOutside(false);
        }
        break;
    case RowKey::Next:
        if (row < last) {
            focusRow(row + 1);
        } else {
            focusOutside(true);
        }
        break;
    case RowKey::First:
        focusRow(0);
        break;
    case RowKey::Last:
        focusRow(last);
        break;
    case RowKey::ToggleDone:
        m_controller.toggleRows(rowsToActOn());
        break;
    case RowKey::Fold:
        m_controller.toggleFold(id);
        break;
    case RowKey::FoldAll:
        m_controller.toggleFoldAll();
        break;
    case RowKey::PageUp:
        movePage(-1);
        break;
    case RowKey::PageDown:
        movePage(+1);
        break;
    case RowKey::ZoomIn:
        zoomIntoCurrent();
        break;
    case RowKey::ZoomOut:
        zoomOut();
        break;
    case RowKey::ClearSearch:
        emit clearSearchRequested();
        break;
    }
}

// ---- row selection ---------------------------------------------------------------------------

void OutlineView::setAnchor(const std::string& taskId) {
    m_anchorId = taskId;
    m_anchorRow = -1;
    m_editor->setRowsSelected(!taskId.empty());
    viewport()->update();
}

void OutlineView::clearRowSelection() {
    if (!m_anchorId.empty()) {
        setAnchor({});
    }
}

std::pair<int, int> OutlineView::selectedRows() const {
    const int focus = editorRow();
    if (m_anchorId.empty() || focus < 0) {
        return {-1, -1};
    }
    // The row it was last found at, unless the rows have changed under it since.
    const auto& tasks = m_controller.currentTasks();
    const int source =
        m_anchorRow >= 0 && m_anchorRow < model()->rowCount() ? sourceRowOf(m_anchorRow) : -1;
    if (source < 0 || tasks[static_cast<std::size_t>(source)].id != m_anchorId) {
        m_anchorRow = m_controller.visibleOutline()->visibleRowOf(m_anchorId);
    }
    if (m_anchorRow < 0) {
        return {-1, -1};
    }
    return {std::min(m_anchorRow, focus), std::max(m_anchorRow, focus)};
}

bool OutlineView::hasRowSelection() const {
    return selectedRows().first >= 0;
}

std::vector<std::string> OutlineView::selectedTaskIds() const {
    const auto [first, last] = selectedRows();
    std::vector<std::string> ids;
    if (first < 0) {
        return ids;
    }
    const auto& tasks = m_controller.currentTasks();
    for (int row = first; row <= last; ++row) {
        ids.push_back(tasks[static_cast<std::size_t>(sourceRowOf(row))].id);
    }
    return ids;
}

std::vector<std::string> OutlineView::rowsToActOn() const {
    std::vector<std::string> ids = selectedTaskIds();
    if (ids.empty() && !m_editorId.empty()) {
        ids.push_back(m_editorId);
    }
    return ids;
}

void OutlineView::extendSelection(int step) {
    const int row = editorRow();
    if (row < 0) {
        return;
    }
    if (!hasRowSelection()) {
        setAnchor(m_editorId);
    }
    const int target = row + step;
    if (target >= 0 && target < model()->rowCount()) {
        focusRow(target);
    }
    viewport()->update();
}

void OutlineView::copyRows(bool cut) {
    const std::vector<std::string> ids = selectedTaskIds();
    if (ids.empty()) {
        return;
    }
    QString text;
    if (cut) {
        clearRowSelection();
        text = m_controller.cutRows(ids);
    } else {
        text = m_controller.rowsAsMarkdown(ids);
    }
    QGuiApplication::clipboard()->setText(text);
}

// ---- dragging rows ----------------------------------------------------------------------------

QRect OutlineView::titleArea(const QModelIndex& index, const TaskRowGeometry& g) const {
    // A few pixels past the last letter still put the caret after it.
    constexpr int kCaretSlack = 8;
    const QFont font = m_style.fontFor(index.data(OutlineModel::IsParentRole).toBool(),
                                       index.data(OutlineModel::CompletedRole).toBool());
    const QString title = index.data(OutlineModel::TitleRole).toString();
    QRect area = g.text;
    area.setWidth(
        std::min(g.text.width(), QFontMetrics(font).horizontalAdvance(title) + kCaretSlack));
    return area;
}

bool OutlineView::isDragHandleAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) {
        return false;
    }
    const TaskRowGeometry g = rowGeometry(index);
    return !titleArea(index, g).contains(pos) && !g.checkBox.contains(pos) &&
           !chevronRect(g).contains(pos);
}

void OutlineView::updateDrag(const QPoint& pos) {
    const QModelIndex dragged = m_drag.row;
    const int count = model()->rowCount();
    m_drag.target = {};
    if (!dragged.isValid()) {
        return;
    }
    // Near the top or bottom edge the outline scrolls along.
    const int edge = m_style.rowHeight / 2;
    if (pos.y() < edge) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - edge);
    } else if (pos.y() > viewport()->height() - edge) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + edge);
    }
    // The gap nearest to the pointer: above the row under it, or below it past its middle.
    int gap = count;
    if (count > 0) {
        const QRect first = visualRect(model()->index(0, 0));
        const QModelIndex under = indexAt(QPoint(viewport()->width() / 2, pos.y()));
        if (pos.y() < first.top()) {
            gap = 0;
        } else if (under.isValid()) {
            const QRect rect = visualRect(under);
            gap = pos.y() < rect.center().y() ? under.row() : under.row() + 1;
        }
    }
    const auto& tasks = m_controller.currentTasks();
    const VisibleOutlineModel* visible = m_controller.visibleOutline();
    int to = static_cast<int>(tasks.size());
    if (gap < count) {
        to = sourceRowOf(gap);
    } else if (!visible->zoomId().empty()) {
        to = VisibleOutlineModel::subtreeEnd(tasks, m_controller.rowOf(visible->zoomId()));
    }
    const std::string id = dragged.data(OutlineModel::IdRole).toString().toStdString();
    const auto levels = m_controller.dropLevels(id, to);
    if (!levels) {
        viewport()->update();
        return;
    }
    // The level follows the pointer: a step of indentation sideways is a level.
    const std::int64_t own = dragged.data(OutlineModel::IndentLevelRole).toLongLong();
    const double steps =
        static_cast<double>(pos.x() - m_drag.pressPos.x()) / TaskRowStyle::kIndentStep;
    const std::int64_t wanted = own + std::lround(steps);
    m_drag.target = {to, std::clamp(wanted, levels->first, levels->second), gap};
    viewport()->update();
}

void OutlineView::endDrag(bool drop) {
    const RowDrag drag = std::exchange(m_drag, RowDrag());
    viewport()->unsetCursor();
    viewport()->update();
    if (drop && drag.active && drag.row.isValid() && drag.target.to >= 0) {
        m_controller.dropTask(drag.row.data(OutlineModel::IdRole).toString().toStdString(),
                              drag.target.to, drag.target.level);
    }
}

void OutlineView::focusStart() {
    if (model()->rowCount() == 0) {
        setFocus(Qt::OtherFocusReason);
        return;
    }
    focusRow(0);
    m_editor->setCursorPosition(static_cast<int>(m_editor->text().size()));
}

void OutlineView::toggleCurrentDone() {
    if (!m_editorId.empty()) {
        m_controller.toggle(m_editorId);
    }
}

void OutlineView::toggleCurrentFold() {
    if (!m_editorId.empty()) {
        m_controller.toggleFold(m_editorId);
    }
}

void OutlineView::zoomIntoCurrent() {
    if (m_editorId.empty()) {
        return;
    }
    const std::string id = m_editorId;
    m_controller.zoomInto(id);
    // The zoomed task is the card's title now: the keyboard goes to its first subtask.
    focusStart();
}

void OutlineView::zoomOut() {
    const std::string from = m_controller.visibleOutline()->zoomId();
    if (from.empty()) {
        return;
    }
    m_controller.zoomOut();
    // Back on the task that was zoomed into.
    const int row = m_controller.visibleOutline()->visibleRowOf(from);
    if (row >= 0) {
        focusRow(row);
    }
}

void OutlineView::movePage(int direction) {
    const int count = model()->rowCount();
    const int row = editorRow();
    if (row < 0 || count == 0) {
        return;
    }
    const int page = std::max(1, viewport()->height() / std::max(1, m_style.rowHeight) - 1);
    const int target = std::clamp(row + direction * page, 0, count - 1);
    const int column = m_editor->cursorPosition();
    if (target == row) {
        return;
    }
    focusRow(target);
    m_editor->setCursorPosition(std::min(column, static_cast<int>(m_editor->text().size())));
}

void OutlineView::appendTask() {
    const VisibleOutlineModel* visible = m_controller.visibleOutline();
    if (visible->zoomId().empty()) {
        m_controller.addTask();
        return;
    }
    const auto path = m_controller.zoomPath();
    const int root = m_controller.rowOf(visible->zoomId());
    m_controller.addTask(VisibleOutlineModel::subtreeEnd(m_controller.currentTasks(), root) - 1,
                         path.back()->indentLevel + 1);
}

void OutlineView::refocusAfterHiding() {
    if (m_hiddenFocusId.empty()) {
        return;
    }
    const std::string id = std::exchange(m_hiddenFocusId, std::string());
    const int count = model()->rowCount();
    if (count == 0) {
        unbindEditor();
        return;
    }
    const int source = m_controller.rowOf(id);
    if (source < 0) {
        // Removed, not hidden. The command that removed it places the focus after this; until
        // then the row now in its place holds it.
        focusRow(std::min(m_hiddenFrom, count - 1));
        return;
    }
    const int row = m_controller.visibleOutline()->visibleRowAtOrAbove(source);
    focusRow(std::max(row, 0));
}

// ---- keys and mouse --------------------------------------------------------------------------

void OutlineView::keyPressEvent(QKeyEvent* event) {
    // Reached with the focus on the region itself, or from a row that left the key alone
    // (a held Enter's repeats): Enter without modifiers appends a task.
    const Qt::KeyboardModifiers held =
        event->modifiers() &
        (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (TaskItemWidget::isMainEnter(*event) && held == Qt::NoModifier) {
        appendTask();
        event->accept();
        return;
    }
    // Nothing else of the item view's keyboard handling applies to painted rows.
    event->ignore();
}

bool OutlineView::forwardMouse(QMouseEvent* event) {
    const QPointF pos = m_editor->mapFrom(viewport(), event->position());
    if (event->type() == QEvent::MouseButtonPress && !m_editor->rect().contains(pos.toPoint())) {
        return false;
    }
    QMouseEvent copy(event->type(), pos, event->scenePosition(), event->globalPosition(),
                     event->button(), event->buttons(), event->modifiers());
    QApplication::sendEvent(m_editor, &copy);
    return true;
}

void OutlineView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) {
        setFocus(Qt::MouseFocusReason);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    clearRowSelection();
    const TaskRowGeometry g = rowGeometry(index);
    if (g.checkBox.contains(pos)) {
        m_pressedCheckBox = index;
        return;
    }
    if (chevronRect(g).contains(pos) && index.data(VisibleOutlineModel::HasChildrenRole).toBool()) {
        m_controller.toggleFold(index.data(OutlineModel::IdRole).toString().toStdString());
        return;
    }
    // The row is in sight under the pointer; scrolling now would move it away.
    focusRowAt(index.row(), false);
    // A press on the title places the caret there, as if the editor had been under it; one
    // anywhere else on the row (beside the title, on the handle) may start dragging the row.
    m_forwardingMouse = titleArea(index, g).contains(pos) && forwardMouse(event);
    if (!m_forwardingMouse) {
        m_drag.row = index;
        m_drag.pressPos = pos;
    }
}

void OutlineView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (m_forwardingMouse) {
        forwardMouse(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (m_drag.row.isValid() && (event->buttons() & Qt::LeftButton)) {
        // Not while searching: the rows shown are not the outline's order.
        if (!m_drag.active &&
            (pos - m_drag.pressPos).manhattanLength() >= QApplication::startDragDistance() &&
            !m_controller.visibleOutline()->searching()) {
            m_drag.active = true;
            viewport()->setCursor(Qt::ClosedHandCursor);
        }
        if (m_drag.active) {
            updateDrag(pos);
        }
        return;
    }
    // A hand over the parts of a row that drag it.
    const bool handle = isDragHandleAt(pos);
    if (handle != (viewport()->cursor().shape() == Qt::OpenHandCursor)) {
        if (handle) {
            viewport()->setCursor(Qt::OpenHandCursor);
        } else {
            viewport()->unsetCursor();
        }
    }
}

void OutlineView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (m_drag.row.isValid()) {
        endDrag(event->button() == Qt::LeftButton);
        return;
    }
    if (m_forwardingMouse) {
        forwardMouse(event);
        m_forwardingMouse = false;
        return;
    }
    const QPersistentModelIndex pressed = m_pressedCheckBox;
    m_pressedCheckBox = QPersistentModelIndex();
    const QPoint pos = event->position().toPoint();
    if (pressed.isValid() && event->button() == Qt::LeftButton && indexAt(pos) == pressed &&
        rowGeometry(pressed).checkBox.contains(pos)) {
        // The stored flag flips; the box proposes nothing.
        m_controller.toggle(pressed.data(OutlineModel::IdRole).toString().toStdString());
    }
}

void OutlineView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A second quick click counts as a click of its own (a check box flips back).
    mousePressEvent(event);
}

// ---- model changes ---------------------------------------------------------------------------

void OutlineView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                              const QList<int>& roles) {
    m_accessibility->rowsChanged(topLeft.row(), bottomRight.row());
    // QListView lays out every row again on any data change; all rows have one height, so a
    // repaint is enough and a keystroke costs the same in a long outline as in a short one.
    const int row = editorRow();
    const bool editorsTitle = topLeft.row() == row && bottomRight.row() == row &&
                              roles.size() == 1 && roles.front() == OutlineModel::TitleRole &&
                              !m_editor->isHidden();
    // A title typed in the editor: the editor shows it and repaints itself, the rest of the
    // row is as it was. (Screen readers were told above.)
    if (!editorsTitle) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        // With rows coming or going at the same time (a fold hides the rows below its task),
        // Qt leaves the changed rows to the pending layout, which here repaints only the rows
        // that moved: the changed rows are repainted here, the editor's row (its chevron and
        // hidden count) included.
        const QRect rows = visualRect(topLeft).united(visualRect(bottomRight));
        viewport()->update(rows & viewport()->rect());
    }
    if (row >= topLeft.row() && row <= bottomRight.row()) {
        syncEditorWithModel();
    }
}

void OutlineView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    const int row = editorRow();
    if (row >= start && row <= end) {
        // The task goes from the screen; the focus follows it to the row in its place.
        if (m_editor->hasFocus()) {
            // The editor keeps the keyboard until rowsRemoved gives it another row: passing
            // the focus through the view on the way would repaint the whole outline twice.
            m_hiddenFocusId = std::exchange(m_editorId, std::string());
            m_editorIndex = QPersistentModelIndex();
            m_hiddenFrom = start;
        } else {
            unbindEditor();
        }
    }
    UniformListView::rowsAboutToBeRemoved(parent, start, end);
}

void OutlineView::reset() {
    m_accessibility->reset();
    const std::string id = m_editorId;
    UniformListView::reset();
    if (!m_anchorId.empty() && m_controller.rowOf(m_anchorId) < 0) {
        clearRowSelection(); // another outline
    }
    if (id.empty()) {
        return;
    }
    // Another outline (or the same one reloaded, or filtered anew): the editor stays with its
    // task if that is still shown, else the focus goes to the row shown in its place.
    const VisibleOutlineModel* visible = m_controller.visibleOutline();
    const int source = m_controller.rowOf(id);
    const int row = source < 0 ? -1 : visible->visibleRow(source);
    if (row < 0) {
        const bool hadFocus = m_editor->hasFocus();
        unbindEditor();
        if (hadFocus && source >= 0 && model()->rowCount() > 0) {
            focusRow(std::max(visible->visibleRowAtOrAbove(source), 0));
        }
        return;
    }
    bindEditor(row);
}

void OutlineView::updateGeometries() {
    UniformListView::updateGeometries();
    placeEditor();
}

void OutlineView::scrollContentsBy(int dx, int dy) {
    UniformListView::scrollContentsBy(dx, dy);
    placeEditor();
}

std::pair<int, int> OutlineView::rowsPaintedSelected() const {
    if (m_drag.active && m_drag.row.isValid()) {
        // The rows being dragged: the task and what it shows of its subtree.
        const auto& tasks = m_controller.currentTasks();
        const int source = sourceRowOf(m_drag.row.row());
        const int end = VisibleOutlineModel::subtreeEnd(tasks, source);
        return {m_drag.row.row(), m_controller.visibleOutline()->visibleRowAtOrAbove(end - 1)};
    }
    return selectedRows();
}

void OutlineView::paintEditorBackdrop(QPainter& painter) {
    // The ground, then the row as the outline paints it, less the text the editor shows:
    // its tint, hidden-count badge and anything else under the text.
    painter.translate(-m_editor->pos());
    painter.fillRect(m_editor->geometry(), Theme::current().surface);
    if (!m_editorIndex.isValid()) {
        return;
    }
    std::tie(m_paintFirst, m_paintLast) = rowsPaintedSelected();
    itemDelegate()->paint(&painter, QStyleOptionViewItem(), m_editorIndex);
    m_paintFirst = m_paintLast = -1;
}

void OutlineView::paintEvent(QPaintEvent* event) {
    // The selected rows are worked out once per paint, not once per row.
    std::tie(m_paintFirst, m_paintLast) = rowsPaintedSelected();
    {
        QPainter ground(viewport());
        for (const QRect& rect : event->region()) {
            ground.fillRect(rect, Theme::current().surface);
        }
    }
    UniformListView::paintEvent(event);
    m_paintFirst = m_paintLast = -1;
    if (!m_drag.active || m_drag.target.gap < 0) {
        return;
    }
    // The drop indicator: a line at the landing level, across the gap.
    const int count = model()->rowCount();
    int y = 0;
    if (count > 0) {
        const int gap = m_drag.target.gap;
        y = gap < count ? visualRect(model()->index(gap, 0)).top()
                        : visualRect(model()->index(count - 1, 0)).bottom() + 1;
    }
    const int left =
        m_style.geometry(QRect(0, 0, viewport()->width(), m_style.rowHeight), m_drag.target.level)
            .checkBox.left();
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_style.selectedEdge);
    painter.drawRect(QRect(left, y - 1, viewport()->width() - TaskRowStyle::kMarginX - left, 2));
    painter.drawEllipse(QPointF(left, y), 4, 4);
}

} // namespace quillbox
