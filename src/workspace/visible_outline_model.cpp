// The shown rows of the selected outline, and how they follow its changes; where new and
// dropped rows land is in visible_outline_places.cpp.

#include "workspace/visible_outline_model.h"

#include "workspace/outline_model.h"
#include "workspace/task_search.h"
#include "workspace/workspace_document.h"

#include <algorithm>
#include <numeric>

namespace quillbox {

namespace {

// The subtree a scan of the rows is passing over: a folded task's, or a completed one's while
// completed tasks are hidden. The rows deeper than its root are inside it.
class SkippedSubtree {
public:
    // Whether `task` is not shown: inside the subtree, or completed and hidden (its subtree
    // is then passed over too).
    bool hides(TaskList::RowShape task, bool hideCompleted) {
        // Only deeper rows count as inside: after a skip that began at level 1, rows at levels 2
        // and 3 are hidden, while the next row at level 1 or less ends the skip and is then judged
        // on its own.
        if (m_active && task.level() > m_level) {
            return true;
        }
        m_active = false;
        if (hideCompleted && task.completed()) {
            startAt(task.level());
            return true;
        }
        return false;
    }
    void startAt(std::int64_t level) {
        m_active = true;
        m_level = level;
    }

private:
    bool m_active = false;
    std::int64_t m_level = 0;
};

} // namespace

// Each begin-type signal of the outline is paired with its end: a move or reset opens a model
// reset here in onAboutToReset() and closes it in onReset(), so both must stay connected. The
// first rows are computed without signals, as no view can be attached yet.
VisibleOutlineModel::VisibleOutlineModel(WorkspaceDocument& document, TaskSearch& search,
                                         QObject* parent)
    : QAbstractListModel(parent), m_document(document), m_source(*document.outlineModel()),
      m_search(search) {
    connect(&m_source, &QAbstractItemModel::rowsInserted, this,
            &VisibleOutlineModel::onRowsInserted);
    connect(&m_source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &VisibleOutlineModel::onRowsAboutToBeRemoved);
    connect(&m_source, &QAbstractItemModel::rowsRemoved, this, &VisibleOutlineModel::onRowsRemoved);
    connect(&m_source, &QAbstractItemModel::dataChanged, this, &VisibleOutlineModel::onDataChanged);
    // A moved block may carry folded rows: the view starts over, as for another outline.
    connect(&m_source, &QAbstractItemModel::rowsAboutToBeMoved, this,
            &VisibleOutlineModel::onAboutToReset);
    connect(&m_source, &QAbstractItemModel::rowsMoved, this, &VisibleOutlineModel::onReset);
    connect(&m_source, &QAbstractItemModel::modelAboutToBeReset, this,
            &VisibleOutlineModel::onAboutToReset);
    connect(&m_source, &QAbstractItemModel::modelReset, this, &VisibleOutlineModel::onReset);
    // onReset() compares against this id to tell another project from a change to the same one.
    m_projectId = m_document.selectedProjectId();
    m_rows = computeRows();
}

const TaskList& VisibleOutlineModel::tasks() const {
    return m_document.currentTasks();
}

int VisibleOutlineModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: the outline's nesting is carried by task levels, so a valid parent has no
    // rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int VisibleOutlineModel::sourceRow(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < m_rows.size()
               ? m_rows[static_cast<std::size_t>(row)]
               : -1;
}

int VisibleOutlineModel::visibleRow(int source) const {
    // Binary search, so it relies on m_rows being sorted without duplicates. With rows {0, 3, 4},
    // outline row 3 gives 1 and the hidden row 1 gives -1.
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), source);
    return it != m_rows.end() && *it == source ? static_cast<int>(it - m_rows.begin()) : -1;
}

int VisibleOutlineModel::visibleRowAtOrAbove(int source) const {
    // The step back from the first larger entry gives the row itself or the one shown before it.
    // With rows {0, 3, 4}, outline row 2 gives visible row 0; anything before the first shown row
    // gives -1.
    const auto it = std::upper_bound(m_rows.begin(), m_rows.end(), source);
    return static_cast<int>(it - m_rows.begin()) - 1;
}

int VisibleOutlineModel::visibleRowOf(const std::string& taskId) const {
    const int source = m_document.rowOf(taskId);
    return source < 0 ? -1 : visibleRow(source);
}

// Levels alone define a subtree: it ends at the first later row that is no deeper. For levels 0,
// 1, 2, 1, 0 the subtree of row 1 ends at 3. A row out of range is returned unchanged, which
// callers see as an empty subtree.
int VisibleOutlineModel::subtreeEnd(const TaskList& tasks, int row) {
    const int n = static_cast<int>(tasks.size());
    if (row < 0 || row >= n) {
        return row;
    }
    const auto at = static_cast<std::size_t>(row);
    return static_cast<int>(tasks.nextAtLevelOrAbove(at + 1, tasks.shapeAt(at).level()));
}

bool VisibleOutlineModel::hasChildren(const TaskList& tasks, int row) {
    const auto r = static_cast<std::size_t>(row);
    // The sign is tested on the int: row -1 cast to size_t and increased by one wraps to 0 and
    // would pass the size test.
    if (row < 0 || r + 1 >= tasks.size()) {
        return false;
    }
    // A first child stands directly below its parent, so one look at the next row is enough.
    const auto it = tasks.begin() + row;
    return it[1].indentLevel > it->indentLevel;
}

const Task& VisibleOutlineModel::shownTask(int row) const {
    return tasks()[static_cast<std::size_t>(sourceRow(row))];
}

bool VisibleOutlineModel::matchesRow(int source) const {
    const auto& list = tasks();
    return source >= 0 && static_cast<std::size_t>(source) < list.size() &&
           TaskSearch::matches(TaskSearch::foldUtf8(list[static_cast<std::size_t>(source)].title),
                               m_words);
}

QVariant VisibleOutlineModel::data(const QModelIndex& index, int role) const {
    const int source = index.isValid() ? sourceRow(index.row()) : -1;
    if (source < 0) {
        return {};
    }
    const auto& list = tasks();
    switch (role) {
    case SourceRowRole:
        return source;
    case HasChildrenRole:
        return hasChildren(list, source);
    case CollapsedRole:
        // The fold flag can remain on a task without children, so it is reported as collapsed only
        // when there is something to fold.
        return list[static_cast<std::size_t>(source)].collapsed && hasChildren(list, source);
    case HiddenCountRole: {
        if (!list[static_cast<std::size_t>(source)].collapsed) {
            return 0;
        }
        // The count is the gap up to the next row shown, cut off at the subtree's end. A folded
        // row 2 whose subtree ends at 7 hides 4 tasks when the next row shown is 7, and still 4
        // when it is 9 because completed tasks in between are hidden. In a search the next row may
        // lie inside the subtree: if it is 4, the count is 1.
        const int next =
            index.row() + 1 < rowCount() ? sourceRow(index.row() + 1) : subtreeEnd(list, source);
        return std::max(0, std::min(next, subtreeEnd(list, source)) - source - 1);
    }
    case DimmedRole:
        // Computed from the current title, so a row added or retitled during a search is dimmed
        // too when it does not match, though it stays on screen.
        return searching() && !matchesRow(source);
    default:
        return m_source.data(m_source.index(source), role);
    }
}

Qt::ItemFlags VisibleOutlineModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}

// Appends to both lists and leaves what they already held. For levels 0, 1, 2, 1 with row 1
// folded, it adds 0, 1, 3 to the shown rows and 1 to the folded ones.
void VisibleOutlineModel::scanRows(int begin, int end, std::vector<int>& rows,
                                   std::vector<int>& folded) const {
    if (begin >= end) {
        return;
    }
    // Written without a branch on what each row holds (the folds and levels of an outline come
    // as good as at random): every row is written at the end of both lists, and the ends move
    // on only for the rows that belong there.
    const auto count = static_cast<std::size_t>(end - begin);
    const std::size_t rowsAt = rows.size();
    const std::size_t foldedAt = folded.size();
    // Room for the worst case, every row belonging to both lists; the surplus is cut off at the
    // end.
    rows.resize(rowsAt + count);
    folded.resize(foldedAt + count);
    int* shown = rows.data() + rowsAt;
    int* folds = folded.data() + foldedAt;
    std::size_t shownCount = 0;
    std::size_t foldedCount = 0;
    // Rows deeper than `skipLevel` are inside a subtree passed over while `skipping`: a folded
    // task's, or a completed one's while completed tasks are hidden.
    bool skipping = false;
    std::int64_t skipLevel = 0;
    const bool hideCompleted = m_hideCompleted;
    tasks().visitShapes(static_cast<std::size_t>(begin), static_cast<std::size_t>(end),
                        [&](std::size_t row, TaskList::RowShape task) {
                            const std::int64_t level = task.level();
                            const bool collapsed = task.collapsed();
                            const bool completed = task.completed();
                            const bool inside = skipping && level > skipLevel;
                            const bool hiddenDone = !inside && hideCompleted && completed;
                            const bool isShown = !inside && !hiddenDone;
                            // A completed task being hidden takes its subtree along, whereas a
                            // folded one stays visible and hides only what is below it.
                            const bool starts = hiddenDone || (isShown && collapsed);
                            // The slot is overwritten by the next row unless the count moves on.
                            // Folded rows inside a skipped subtree are recorded as well, so
                            // m_foldedRows lists hidden folds too.
                            folds[foldedCount] = static_cast<int>(row);
                            foldedCount += static_cast<std::size_t>(collapsed);
                            shown[shownCount] = static_cast<int>(row);
                            shownCount += static_cast<std::size_t>(isShown);
                            skipping = inside || starts;
                            // The level changes only when a skip starts. A fold nested inside a
                            // skipped subtree must not replace it, or the outer skip would end too
                            // early, at the nested task's next sibling.
                            skipLevel = starts ? level : skipLevel;
                            return true;
                        });
    rows.resize(rowsAt + shownCount);
    folded.resize(foldedAt + foldedCount);
}

// Also rebuilds m_foldedRows as a side effect, so the result has to be put into m_rows, directly
// or through applyRows(), for the two to agree.
std::vector<int> VisibleOutlineModel::computeRows() {
    const auto& list = tasks();
    const int n = static_cast<int>(list.size());
    int begin = 0;
    int end = n;
    if (!m_zoomId.empty()) {
        const int root = m_document.rowOf(m_zoomId);
        if (root >= 0) {
            // The zoomed task is not a row of its own view, and starting below it means that its
            // own fold hides nothing here. An id that is not found leaves the whole outline in
            // range.
            begin = root + 1;
            end = subtreeEnd(list, root);
        }
    }
    std::vector<int> rows;
    m_foldedRows.clear();
    if (!searching()) {
        scanRows(begin, end, rows, m_foldedRows);
        return rows;
    }
    // While searching: the matching rows, in order; `nextMatch` is the first not passed yet.
    std::vector<int> matching;
    if (!m_document.projects().empty()) {
        const Project& project =
            m_document.projects()[static_cast<std::size_t>(m_document.selectedIndex())];
        matching = m_search.matchingRows(project, m_document.outlineRevision(project.id), m_words);
    }
    auto nextMatch = matching.begin();
    SkippedSubtree skipped;
    // The ancestors of the current row; the first `shown` of them are on screen.
    std::vector<std::pair<std::int64_t, int>> ancestors;
    std::size_t shown = 0;
    const bool hideCompleted = m_hideCompleted;
    list.visitShapes(static_cast<std::size_t>(begin), static_cast<std::size_t>(end),
                     [&](std::size_t row, TaskList::RowShape task) {
                         const auto r = static_cast<int>(row);
                         const std::int64_t level = task.level();
                         // Folds are only noted during a search; they hide nothing, so matches
                         // inside folded tasks are found. Hidden completed tasks still take their
                         // subtrees with them.
                         if (task.collapsed()) {
                             m_foldedRows.push_back(r);
                         }
                         if (skipped.hides(task, hideCompleted)) {
                             return true;
                         }
                         // Leaves only shallower rows on the stack, which are the current row's
                         // ancestors.
                         while (!ancestors.empty() && ancestors.back().first >= level) {
                             ancestors.pop_back();
                         }
                         // Popped ancestors may have been on screen, so the count shrinks with the
                         // stack. For levels 0, 1, 2, 1 with matches at rows 2 and 3, row 2 brings
                         // in 0, 1, 2; at row 3 the count falls to 1, so only row 3 is added and
                         // row 0 is not repeated.
                         shown = std::min(shown, ancestors.size());
                         ancestors.emplace_back(level, r);
                         // The matches cover the whole project; those outside the zoom or in a
                         // hidden subtree are passed over here.
                         while (nextMatch != matching.end() && *nextMatch < r) {
                             ++nextMatch;
                         }
                         if (nextMatch != matching.end() && *nextMatch == r) {
                             // Ancestors not yet shown all come after the last row added, so the
                             // result stays sorted.
                             for (; shown < ancestors.size(); ++shown) {
                                 rows.push_back(ancestors[shown].second);
                             }
                         }
                         return true;
                     });
    return rows;
}

void VisibleOutlineModel::rescan(int first, int last) {
    const auto& list = tasks();
    const int n = static_cast<int>(list.size());
    // The stretch computed below runs between top-level rows, which may lie outside a zoomed
    // subtree, and a search also depends on matches. An empty outline has to leave here as well,
    // because the clamp below needs at least one row.
    if (searching() || !m_zoomId.empty() || n == 0) {
        applyRows(computeRows());
        return;
    }
    // Nothing above a top-level row hides it or anything below it, so the stretch from the
    // one at or above the change to the next one below it holds every row that can change.
    int begin = std::clamp(first, 0, n - 1);
    // Removing the last tasks leaves `first` equal to n, hence the clamp. For levels 0, 1, 1, 0, 1
    // and a change at row 1, the walk up stops at 0 and the end found below is 3, so [0, 3) is
    // scanned.
    auto it = list.begin() + begin;
    while (begin > 0 && it->indentLevel > 0) {
        --it;
        --begin;
    }
    const std::size_t end =
        list.nextAtLevelOrAbove(static_cast<std::size_t>(std::clamp(last + 1, begin + 1, n)), 0);
    std::vector<int> rows;
    std::vector<int> folded;
    scanRows(begin, static_cast<int>(end), rows, folded);
    // Replaces exactly the folds of the scanned stretch, in place, so that m_foldedRows stays
    // sorted for later binary searches.
    const auto from = std::lower_bound(m_foldedRows.begin(), m_foldedRows.end(), begin);
    const auto to = std::lower_bound(from, m_foldedRows.end(), static_cast<int>(end));
    const auto at = m_foldedRows.erase(from, to);
    m_foldedRows.insert(at, folded.begin(), folded.end());
    applyRows(std::move(rows), begin, static_cast<int>(end));
}

void VisibleOutlineModel::applyRows(std::vector<int> next, int begin, int end) {
    // The rows shown of [begin, end) are m_rows[offset, offset + oldSize).
    const auto lo = std::lower_bound(m_rows.begin(), m_rows.end(), begin);
    const auto hi = std::lower_bound(lo, m_rows.end(), end);
    const auto offset = static_cast<std::size_t>(lo - m_rows.begin());
    const auto oldSize = static_cast<std::size_t>(hi - lo);
    const std::size_t newSize = next.size();
    const auto old = [&](std::size_t i) { return m_rows[offset + i]; };
    // Rows equal at both ends need no signal. Going from {4, 5, 8} to {4, 6, 7, 8}, one row
    // matches at each end, so one row is removed at position 1 and two are inserted there.
    std::size_t prefix = 0;
    while (prefix < oldSize && prefix < newSize && old(prefix) == next[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    // Subtracting the prefix keeps a row from being counted at both ends; when the lists are equal
    // the prefix takes everything and neither signal is sent.
    while (suffix < std::min(oldSize, newSize) - prefix &&
           old(oldSize - 1 - suffix) == next[newSize - 1 - suffix]) {
        ++suffix;
    }
    const auto at = static_cast<int>(offset + prefix);
    if (oldSize - suffix > prefix) {
        const auto count = static_cast<int>(oldSize - suffix - prefix);
        // Qt takes inclusive row numbers, and the list may change only between the begin and end
        // calls.
        beginRemoveRows({}, at, at + count - 1);
        m_rows.erase(m_rows.begin() + at, m_rows.begin() + at + count);
        endRemoveRows();
    }
    if (newSize - suffix > prefix) {
        const auto count = static_cast<int>(newSize - suffix - prefix);
        beginInsertRows({}, at, at + count - 1);
        const auto added = next.begin() + static_cast<std::ptrdiff_t>(prefix);
        m_rows.insert(m_rows.begin() + at, added, added + count);
        endInsertRows();
    }
}

// The search is not part of the key, so rows shown during one must not be stored under it; callers
// pass an empty key instead. With no project selected the key is empty as well.
VisibleOutlineModel::ViewKey VisibleOutlineModel::viewKey() const {
    const Project* project = m_document.projectAt(m_document.selectedIndex());
    if (!project) {
        return {};
    }
    return {project->id, m_document.outlineRevision(project->id), project->tasks.size(),
            m_hideCompleted, m_zoomId};
}

void VisibleOutlineModel::keepRows(ViewKey key) {
    constexpr std::size_t kKept = 4;
    // Drops an entry about to be replaced and those of this project's other revisions, which can
    // no longer be right. Entries of other projects stay.
    std::erase_if(m_kept, [&](const KeptRows& kept) {
        return kept.key.projectId == key.projectId &&
               (kept.key == key || kept.key.revision != key.revision);
    });
    if (key.projectId.empty()) {
        return;
    }
    // Newest entries are added at the back, so the front one is the oldest.
    if (m_kept.size() >= kKept) {
        m_kept.erase(m_kept.begin());
    }
    m_kept.push_back({std::move(key), m_rows, m_foldedRows});
}

bool VisibleOutlineModel::takeKeptRows() {
    if (searching()) {
        return false;
    }
    const ViewKey key = viewKey();
    const auto it = std::find_if(m_kept.begin(), m_kept.end(),
                                 [&](const KeptRows& kept) { return kept.key == key; });
    if (it == m_kept.end()) {
        return false;
    }
    // The entry is moved out and erased; leaving this view again stores it anew.
    m_rows = std::move(it->rows);
    m_foldedRows = std::move(it->folded);
    m_kept.erase(it);
    return true;
}

void VisibleOutlineModel::resetRows(ViewKey left) {
    beginResetModel();
    // The rows being left are copied before anything overwrites m_rows. `left` must have been
    // built before the view state changed, since viewKey() reads the current state.
    keepRows(std::move(left));
    if (!takeKeptRows()) {
        m_rows = computeRows();
    }
    endResetModel();
    emit viewStateChanged();
}

void VisibleOutlineModel::setZoom(const std::string& taskId) {
    if (taskId == m_zoomId) {
        return;
    }
    ViewKey left = viewKey();
    const bool wasSearching = searching();
    m_zoomId = taskId;
    // Rows from a search are not kept: the empty key makes keepRows() store nothing.
    resetRows(wasSearching ? ViewKey{} : std::move(left));
}

void VisibleOutlineModel::setHideCompleted(bool hide) {
    if (hide == m_hideCompleted) {
        return;
    }
    ViewKey left = viewKey();
    const bool wasSearching = searching();
    m_hideCompleted = hide;
    resetRows(wasSearching ? ViewKey{} : std::move(left));
}

void VisibleOutlineModel::setQuery(const QString& query) {
    if (query == m_query) {
        return;
    }
    ViewKey left = viewKey();
    const bool wasSearching = searching();
    m_query = query;
    m_words = TaskSearch::words(query);
    // Starting a search keeps the plain rows, so clearing it can take them back, provided the
    // outline's revision and task count are unchanged.
    resetRows(wasSearching ? ViewKey{} : std::move(left));
}

// ---- following the outline ---------------------------------------------------------------

bool VisibleOutlineModel::showsEveryRow() const {
    // A folded task without children counts here too; that costs an unneeded rescan but never
    // leaves a row wrongly shown.
    return m_foldedRows.empty() && !m_hideCompleted && m_zoomId.empty() && !searching();
}

void VisibleOutlineModel::insertShownRows(std::vector<int>::iterator at, int first, int last) {
    // The iterator becomes an index before the signal. `at` must still be valid, and the rows
    // after it must already carry their shifted numbers.
    const auto row = static_cast<int>(at - m_rows.begin());
    beginInsertRows({}, row, row + last - first);
    std::vector<int> added(static_cast<std::size_t>(last - first + 1));
    std::iota(added.begin(), added.end(), first);
    m_rows.insert(m_rows.begin() + row, added.begin(), added.end());
    endInsertRows();
}

void VisibleOutlineModel::touchRowAbove(int source) {
    // The row shown above a change is the only one whose chevron or hidden count can change:
    // the count covers the rows between a folded task and the next row shown.
    const int row = visibleRowAtOrAbove(source);
    if (row >= 0) {
        emit dataChanged(index(row), index(row));
    }
}

void VisibleOutlineModel::onRowsInserted(const QModelIndex& /*parent*/, int first, int last) {
    const int count = last - first + 1;
    // Existing rows make room first: with rows {0, 3, 4} and two tasks inserted at 3, they become
    // {0, 5, 6}, and `at` marks where 3 and 4 belong. The size does not change, so `at` stays
    // valid.
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), first);
    for (auto it = at; it != m_rows.end(); ++it) {
        *it += count;
    }
    const auto foldsAt = std::lower_bound(m_foldedRows.begin(), m_foldedRows.end(), first);
    for (auto it = foldsAt; it != m_foldedRows.end(); ++it) {
        *it += count;
    }
    std::vector<int> addedFolds;
    auto it = tasks().begin() + first;
    for (int r = first; r <= last; ++r, ++it) {
        if (it->collapsed) {
            addedFolds.push_back(r);
        }
    }
    const bool showedEveryRow = showsEveryRow();
    m_foldedRows.insert(foldsAt, addedFolds.begin(), addedFolds.end());
    if (searching() || (showedEveryRow && addedFolds.empty())) {
        // Added tasks stay on screen until the search changes; with nothing hidden, they are
        // simply shown where they are.
        insertShownRows(at, first, last);
    } else {
        rescan(first, last);
    }
    // For an insertion at the very top this passes -1, which finds no row and sends nothing.
    touchRowAbove(first - 1);
}

void VisibleOutlineModel::onRowsAboutToBeRemoved(const QModelIndex& /*parent*/, int first,
                                                 int last) {
    // The children of a removed folded task are no longer under it: known before it goes.
    m_rescanAfterRemoval = !searching() && !showsEveryRow();
    m_foldedRows.erase(std::lower_bound(m_foldedRows.begin(), m_foldedRows.end(), first),
                       std::upper_bound(m_foldedRows.begin(), m_foldedRows.end(), last));
    const auto from = std::lower_bound(m_rows.begin(), m_rows.end(), first);
    const auto to = std::upper_bound(m_rows.begin(), m_rows.end(), last);
    // Every removed task was hidden, so the view has nothing to drop.
    if (from == to) {
        return;
    }
    // The remaining rows keep their old numbers until the outline has lost these.
    beginRemoveRows({}, static_cast<int>(from - m_rows.begin()),
                    static_cast<int>(to - m_rows.begin()) - 1);
    m_rows.erase(from, to);
    endRemoveRows();
}

void VisibleOutlineModel::onRowsRemoved(const QModelIndex& /*parent*/, int first, int last) {
    const int count = last - first + 1;
    // Entries inside the removed range are already gone, so whatever is left from `first` on stood
    // below it. Removing 3 and 4 turns {0, 5, 6} into {0, 3, 4}.
    for (auto it = std::lower_bound(m_rows.begin(), m_rows.end(), first); it != m_rows.end();
         ++it) {
        *it -= count;
    }
    for (auto it = std::lower_bound(m_foldedRows.begin(), m_foldedRows.end(), first);
         it != m_foldedRows.end(); ++it) {
        *it -= count;
    }
    if (m_rescanAfterRemoval) {
        // The removed range has shrunk to a single point; the stretch around it includes children
        // that lost a folded or completed parent and may now show.
        rescan(first, first);
    }
    touchRowAbove(first - 1);
}

void VisibleOutlineModel::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                        const QList<int>& roles) {
    const int first = topLeft.row();
    const int last = bottomRight.row();
    // An empty role list means in Qt that anything may have changed, so it is not taken for a
    // title edit.
    const bool titleOnly = roles.size() == 1 && roles.front() == OutlineModel::TitleRole;
    if (!searching() && !titleOnly) {
        // Only what can hide rows costs a look at the rows around the change; plain typing
        // does not.
        bool hides = !showsEveryRow();
        const auto& list = tasks();
        const int n = static_cast<int>(list.size());
        auto it = list.begin() + std::clamp(first, 0, n);
        // A task folded just now is not yet in m_foldedRows, so the changed rows themselves are
        // checked. One just unfolded is still listed there, which already makes showsEveryRow()
        // false.
        for (int r = std::clamp(first, 0, n); !hides && r <= last && r < n; ++r, ++it) {
            hides = it->collapsed;
        }
        if (hides) {
            rescan(first, last);
        }
    }
    // Looked up after the rescan, which may have moved positions. Changed rows that are hidden
    // send nothing.
    const auto from = std::lower_bound(m_rows.begin(), m_rows.end(), first);
    const auto to = std::upper_bound(m_rows.begin(), m_rows.end(), last);
    if (from != to) {
        emit dataChanged(index(static_cast<int>(from - m_rows.begin())),
                         index(static_cast<int>(to - m_rows.begin()) - 1), roles);
    }
}

void VisibleOutlineModel::onAboutToReset() {
    // Taken before the change, because by onReset() the selected project or its revision may be
    // different.
    m_resetFrom = viewKey();
    m_resetFromSearch = searching();
    beginResetModel();
}

void VisibleOutlineModel::onReset() {
    const std::string project = m_document.selectedProjectId();
    const bool left = project != m_projectId;
    if (left) {
        // Zoom and search belong to the outline they were made in.
        m_projectId = project;
        // Cleared before takeKeptRows() below, which looks for the new project's plain view and
        // finds nothing while a search is set.
        m_zoomId.clear();
        m_query.clear();
        m_words.clear();
        if (!m_resetFromSearch) {
            keepRows(std::move(m_resetFrom));
        }
    } else {
        // The same outline changed under the rows (moved rows, another writer's version).
        m_kept.clear();
    }
    // The zoomed task may have gone with the change; the view then falls back to the whole
    // outline.
    if (!m_zoomId.empty() && m_document.rowOf(m_zoomId) < 0) {
        m_zoomId.clear();
    }
    if (!takeKeptRows()) {
        m_rows = computeRows();
    }
    endResetModel();
    // Sent after the reset has ended, so listeners that read the model find the new rows.
    if (left) {
        emit viewStateChanged();
    }
}

} // namespace quillbox
