// The virtualised outline: the one live editor, focus, every row key and the mouse. Rows are
// painted by task_row_delegate.cpp in the look of task_row_style.cpp; a selection of rows is
// row_selection.cpp, dragging a row row_drag.cpp; the editor itself is task_item_widget.cpp.
// What is left stays in one unit, longer than most, because all of it moves the one editor
// between rows and must keep it, its row and the focus in step through model changes.

#include "features/tasks/outline_view.h"

#include "features/tasks/task_row_delegate.h"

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

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace quillbox {

namespace {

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
      m_style(TaskRowStyle::fromTheme(Theme::current())),
      m_selection(*controller.navigation().visibleOutline()),
      m_drag(*controller.navigation().visibleOutline()) {
    setUpRegion();
    OutlineAccessibility::install();
    m_accessibility = std::make_unique<OutlineAccessibility>(*this);
    setItemDelegate(new TaskRowDelegate(*this));
    setModel(m_controller.navigation().visibleOutline());
    makeEditor();
    followOutline();
}

void OutlineView::setUpRegion() {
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
}

void OutlineView::makeEditor() {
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
    m_editor->setHistory(m_controller.document().undoStack());
    connect(m_editor, &TaskItemWidget::undoRequested, m_controller.document().undoStack(),
            &QUndoStack::undo);
    connect(m_editor, &TaskItemWidget::redoRequested, m_controller.document().undoStack(),
            &QUndoStack::redo);
    connect(m_editor, &TaskItemWidget::pasteRequested, this, &OutlineView::pasteText);
    connect(m_editor, &TaskItemWidget::focusEntered, this, [this] {
        if (!m_editorId.empty()) {
            m_controller.focus().setFocusedTask(m_editorId);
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
    connect(m_editor, &TaskItemWidget::focusLeft, &m_controller.focus(), &FocusHistory::clearFocus);
    connect(m_editor, &TaskItemWidget::textKeyPressed, this, &OutlineView::clearRowSelection);
    connect(m_editor, &QLineEdit::cursorPositionChanged, this, &OutlineView::rememberEditState);
    connect(m_editor, &QLineEdit::selectionChanged, this, &OutlineView::rememberEditState);
}

void OutlineView::followOutline() {
    connect(&m_controller.focus(), &FocusHistory::focusRequested, this,
            &OutlineView::onFocusRequested);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &OutlineView::applyTheme);
    // Rows moved on screen at once: the editor goes along with its row before anything paints.
    connect(m_controller.navigation().visibleOutline(), &QAbstractItemModel::rowsInserted, this,
            &OutlineView::placeEditor);
    connect(m_controller.navigation().visibleOutline(), &QAbstractItemModel::rowsRemoved, this,
            &OutlineView::placeEditor);
    connect(m_controller.navigation().visibleOutline(), &QAbstractItemModel::rowsRemoved, this,
            &OutlineView::refocusAfterHiding);
    connect(m_controller.navigation().visibleOutline(), &QAbstractItemModel::rowsRemoved, this,
            [this] { m_accessibility->rowsRemoved(); });
    connect(&m_controller.document(), &WorkspaceDocument::selectionChanged, this,
            [this] { m_accessibility->outlineReplaced(); });
}

OutlineView::~OutlineView() = default;

int OutlineView::sourceRowOf(int row) const {
    return m_controller.navigation().visibleOutline()->sourceRow(row);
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
    const auto& tasks = m_controller.document().currentTasks();
    const int source = sourceRowOf(row);
    if (source < 0 || static_cast<std::size_t>(source) >= tasks.size()) {
        return;
    }
    const Task& task = tasks[static_cast<std::size_t>(source)];
    const QModelIndex index = model()->index(row, 0);
    const QModelIndex previous = m_editorIndex;

    m_controller.document().ensureEditState(task);
    m_editorIndex = index;
    m_editorId = task.id;
    m_editorProjectId = m_controller.document().selectedProjectId();
    m_syncing = true;
    m_editor->setText(QString::fromStdString(task.title));
    restoreEditState();
    m_syncing = false;

    refreshEditorLook();
    placeEditor();
    m_editor->show();
    if (m_editor->hasFocus()) {
        // The focus went from row to row without leaving the editor.
        m_controller.focus().setFocusedTask(m_editorId);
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
    const auto& tasks = m_controller.document().currentTasks();
    if (row < 0 || static_cast<std::size_t>(row) >= tasks.size()) {
        return;
    }
    const auto r = static_cast<std::size_t>(row);
    m_editor->applyLook(m_style, OutlineModel::isParentAt(tasks, r), tasks[r].completed,
                        m_editorIndex.data(VisibleOutlineModel::DimmedRole).toBool());
}

void OutlineView::syncEditorWithModel() {
    const int row = sourceRowOf(editorRow());
    const auto& tasks = m_controller.document().currentTasks();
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
    if (const CaretState* state = m_controller.document().editState(m_editorId)) {
        setEditorSelection(state->anchor, state->cursor);
    }
}

void OutlineView::rememberEditState() {
    // QLineEdit drops its selection when it loses the focus; the task keeps it.
    if (m_syncing || m_editorId.empty() || m_editor->isLosingFocus()) {
        return;
    }
    m_controller.document().setEditState(m_editorId, editStateOf(*m_editor));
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
    const VisibleOutlineModel* visible = m_controller.navigation().visibleOutline();
    const int source = m_controller.document().rowOf(taskId.toStdString());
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
    m_controller.document().history().endTypingGroup();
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
    m_controller.document().history().endTypingGroup();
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

namespace {

using RowKey = TaskItemWidget::RowKey;

// Whether a row key leaves a selection of rows as it is: those that act on every selected row
// or grow the selection, and Escape, which ends it by itself. Any other key moves the focus
// or changes one row, and ends it.
bool keepsRowSelection(RowKey key) {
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
    case RowKey::Remove:
    case RowKey::ClearSearch:
        return true;
    default:
        return false;
    }
}

} // namespace

void OutlineView::onRowKey(RowKey key) {
    if (editorRow() < 0) {
        return;
    }
    if (key == RowKey::ClearSearch && (m_drag.isActive() || hasRowSelection())) {
        // Escape first ends a drag or a selection of rows, then the search.
        if (m_drag.isActive()) {
            endDrag(false);
        } else {
            clearRowSelection();
        }
        return;
    }
    if (!keepsRowSelection(key)) {
        clearRowSelection();
    }
    if (!moveFocusByKey(key)) {
        runRowCommand(key);
    }
}

bool OutlineView::moveFocusByKey(RowKey key) {
    const int row = editorRow();
    const int last = model()->rowCount() - 1;
    switch (key) {
    case RowKey::Previous:
        if (row > 0) {
            focusRow(row - 1);
        } else {
            focusOutside(false);
        }
        return true;
    case RowKey::Next:
        if (row < last) {
            focusRow(row + 1);
        } else {
            focusOutside(true);
        }
        return true;
    case RowKey::First:
        focusRow(0);
        return true;
    case RowKey::Last:
        focusRow(last);
        return true;
    case RowKey::PageUp:
        movePage(-1);
        return true;
    case RowKey::PageDown:
        movePage(+1);
        return true;
    case RowKey::ExtendUp:
        extendSelection(-1);
        return true;
    case RowKey::ExtendDown:
        extendSelection(+1);
        return true;
    default:
        return false;
    }
}

void OutlineView::runRowCommand(RowKey key) {
    switch (key) {
    case RowKey::AddBelow: {
        const auto place =
            m_controller.navigation().visibleOutline()->placeBelow(sourceRowOf(editorRow()));
        m_controller.addTask(place.after, place.level);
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
    case RowKey::CopyRows:
        copyRows(false);
        break;
    case RowKey::CutRows:
        copyRows(true);
        break;
    case RowKey::ToggleDone:
        m_controller.toggleRows(rowsToActOn());
        break;
    case RowKey::Fold:
        toggleCurrentFold();
        break;
    case RowKey::FoldAll:
        m_controller.navigation().toggleFoldAll();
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
    default:
        break;
    }
}

// ---- row selection ---------------------------------------------------------------------------

void OutlineView::setAnchor(const std::string& taskId) {
    m_selection.setAnchor(taskId);
    m_editor->setRowsSelected(!taskId.empty());
    viewport()->update();
}

void OutlineView::clearRowSelection() {
    if (m_selection.hasAnchor()) {
        setAnchor({});
    }
}

std::pair<int, int> OutlineView::selectedRows() const {
    return m_selection.rows(editorRow());
}

bool OutlineView::hasRowSelection() const {
    return selectedRows().first >= 0;
}

std::vector<std::string> OutlineView::selectedTaskIds() const {
    return m_selection.taskIds(editorRow());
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
    // Near the top or bottom edge the outline scrolls along.
    const int edge = m_style.rowHeight / 2;
    if (pos.y() < edge) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - edge);
    } else if (pos.y() > viewport()->height() - edge) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + edge);
    }
    // The gap nearest to the pointer: above the row under it, or below it past its middle.
    const int count = model()->rowCount();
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
    m_drag.aim(gap, pos.x(), TaskRowStyle::kIndentStep);
    viewport()->update();
}

void OutlineView::endDrag(bool drop) {
    const auto dropped = m_drag.finish(drop);
    viewport()->unsetCursor();
    viewport()->update();
    if (dropped) {
        m_controller.dropTask(dropped->first, dropped->second.to, dropped->second.level);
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
        m_controller.navigation().toggleFold(m_editorId);
    }
}

void OutlineView::zoomIntoCurrent() {
    if (m_editorId.empty()) {
        return;
    }
    const std::string id = m_editorId;
    m_controller.navigation().zoomInto(id);
    // The zoomed task is the card's title now: the keyboard goes to its first subtask.
    focusStart();
}

void OutlineView::zoomOut() {
    const std::string from = m_controller.navigation().visibleOutline()->zoomId();
    if (from.empty()) {
        return;
    }
    m_controller.navigation().zoomOut();
    // Back on the task that was zoomed into.
    const int row = m_controller.navigation().visibleOutline()->visibleRowOf(from);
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
    const auto place = m_controller.navigation().visibleOutline()->placeAtEnd();
    m_controller.addTask(place.after, place.level);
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
    const int source = m_controller.document().rowOf(id);
    if (source < 0) {
        // Removed, not hidden. The command that removed it places the focus after this; until
        // then the row now in its place holds it.
        focusRow(std::min(m_hiddenFrom, count - 1));
        return;
    }
    const int row = m_controller.navigation().visibleOutline()->visibleRowAtOrAbove(source);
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
        m_controller.navigation().toggleFold(
            index.data(OutlineModel::IdRole).toString().toStdString());
        return;
    }
    // The row is in sight under the pointer; scrolling now would move it away.
    focusRowAt(index.row(), false);
    // A press on the title places the caret there, as if the editor had been under it; one
    // anywhere else on the row (beside the title, on the handle) may start dragging the row.
    m_forwardingMouse = titleArea(index, g).contains(pos) && forwardMouse(event);
    if (!m_forwardingMouse) {
        m_drag.press(index, pos);
    }
}

void OutlineView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (m_forwardingMouse) {
        forwardMouse(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (m_drag.isPressed() && (event->buttons() & Qt::LeftButton)) {
        if (m_drag.start(pos)) {
            viewport()->setCursor(Qt::ClosedHandCursor);
        }
        if (m_drag.isActive()) {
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
    if (m_drag.isPressed()) {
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
    if (m_selection.hasAnchor() && m_controller.document().rowOf(m_selection.anchorId()) < 0) {
        clearRowSelection(); // another outline
    }
    if (id.empty()) {
        return;
    }
    // Another outline (or the same one reloaded, or filtered anew): the editor stays with its
    // task if that is still shown, else the focus goes to the row shown in its place.
    // The editor's task is a record of the project it was bound in: after a switch to another
    // project it is not looked for among that one's tasks (a pass over all of them when, as
    // almost always, it is not there; and a task there that carries the same id is another).
    const VisibleOutlineModel* visible = m_controller.navigation().visibleOutline();
    const bool sameProject = m_editorProjectId == m_controller.document().selectedProjectId();
    const int source = sameProject ? m_controller.document().rowOf(id) : -1;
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
    // The rows being dragged: the task and what it shows of its subtree.
    return m_drag.isActive() ? m_drag.shownRows() : selectedRows();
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
    const DropTarget target = m_drag.target();
    if (!m_drag.isActive() || target.gap < 0) {
        return;
    }
    // The drop indicator: a line at the landing level, across the gap.
    const int count = model()->rowCount();
    int y = 0;
    if (count > 0) {
        y = target.gap < count ? visualRect(model()->index(target.gap, 0)).top()
                               : visualRect(model()->index(count - 1, 0)).bottom() + 1;
    }
    const int left =
        m_style.geometry(QRect(0, 0, viewport()->width(), m_style.rowHeight), target.level)
            .checkBox.left();
    QPainter painter(viewport());
    RowDrag::paintIndicator(painter, left, y, viewport()->width() - TaskRowStyle::kMarginX - left,
                            m_style.selectedEdge);
}

} // namespace quillbox
