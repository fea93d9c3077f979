#pragma once

#include "core/records/task_list.h"
#include "core/records/task_model.h"

#include <QAbstractListModel>
#include <QStringList>

#include <climits>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillbox {

class OutlineModel;
class TaskSearch;
class WorkspaceDocument;

// The rows of the selected outline that are on screen: not inside a folded subtree, inside
// the zoomed task's subtree, not completed (while completed tasks are hidden) and, while a
// search is typed, the matches with their ancestors. Folds are stored with the tasks; zoom,
// hiding and the search are view state kept here and left when another project is shown.
//
// The rows are a sorted list of outline rows. A change to some tasks works out again only the
// stretch between the top-level rows around them (a top-level row is shown whatever stands
// above it), so folding a task or editing one costs its neighbourhood, not the outline;
// typing into a title changes none of them and costs nothing here, and neither does adding or
// removing tasks while nothing is hidden (only the row numbers move). Zoom, hiding and the
// search rebuild the rows in one pass, but the rows of the last few views left (another
// project, the outline before a zoom or a search, the other side of hiding) are kept while
// their outline is unchanged, so going back to one costs nothing. While a search is active,
// added tasks stay on screen until the search changes.
class VisibleOutlineModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        SourceRowRole = Qt::UserRole + 100,
        HasChildrenRole,
        CollapsedRole,
        HiddenCountRole, // descendants a folded task hides
        DimmedRole,      // shown only as the ancestor of a match
    };

    VisibleOutlineModel(WorkspaceDocument& document, TaskSearch& search, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Outline row of a visible row, or -1.
    int sourceRow(int row) const;
    // Visible row of an outline row, or -1 when it is hidden.
    int visibleRow(int sourceRow) const;
    // The nearest visible row at or above an outline row (its folded ancestor, say), or -1.
    int visibleRowAtOrAbove(int sourceRow) const;
    int visibleRowOf(const std::string& taskId) const;

    // Rows after `row` that are deeper than it: its subtree is [row + 1, subtreeEnd(row)).
    static int subtreeEnd(const TaskList& tasks, int row);
    // The same in the selected outline.
    int subtreeEndOf(int row) const { return subtreeEnd(tasks(), row); }
    static bool hasChildren(const TaskList& tasks, int row);

    // The task shown on a row; the row must be on screen.
    const Task& shownTask(int row) const;

    // ---- where rows land ---------------------------------------------------------------
    // The outline row of the zoomed task, or -1 when not zoomed.
    int zoomRow() const;
    // The zoomed task and the tasks it sits in, outermost first; empty when not zoomed.
    std::vector<const Task*> zoomPath() const;
    // Where a new task goes: after outline row `after` (none: at the end of the outline), at
    // `level` (see WorkspaceController::addTask).
    struct NewRowPlace {
        std::optional<int> after;
        std::int64_t level = 0;
    };
    // Below the task at outline row `source`, as the screen shows it: below all that a fold
    // hides (inside a search, the rows of the outline below the task come first); inside the
    // zoomed task when zoomed.
    NewRowPlace placeBelow(int source) const;
    // At the end of what is shown: the end of the zoomed task's subtree when zoomed.
    NewRowPlace placeAtEnd() const;
    // The outline row that something dropped into the gap above shown row `gap` goes in front
    // of; `gap` == rowCount() is below the last row shown (the end of the zoomed subtree when
    // zoomed, else of the outline).
    int sourceRowBeforeGap(int gap) const;
    // The levels the task at outline row `row` (with its subtree) may take when dropped in
    // front of outline row `to`, least and most; none when it cannot go there (into itself,
    // out of the zoomed task). It may go no deeper than one below the row shown above the
    // landing place (no deeper than that row when it is folded, so it stays in sight), and
    // no shallower than the row below it, which keeps its parent.
    std::optional<std::pair<std::int64_t, std::int64_t>> dropLevels(int row, int to) const;

    // ---- view state ------------------------------------------------------------------
    const std::string& zoomId() const { return m_zoomId; }
    // Empty id: the whole outline.
    void setZoom(const std::string& taskId);
    bool hideCompleted() const { return m_hideCompleted; }
    void setHideCompleted(bool hide);
    const QString& query() const { return m_query; }
    const QStringList& queryWords() const { return m_words; }
    bool searching() const { return !m_words.isEmpty(); }
    void setQuery(const QString& query);

signals:
    // Zoom, hiding or the search changed (also when another project left them).
    void viewStateChanged();

private:
    std::vector<int> computeRows();
    // The rows shown of outline rows [begin, end) and the folded ones among them, when
    // nothing above `begin` hides any of them (not searching).
    void scanRows(int begin, int end, std::vector<int>& rows, std::vector<int>& folded) const;
    // After a change to outline rows [first, last] (rows the view knows already shifted):
    // works out again the rows shown from the top-level row at or above `first` to the one
    // below `last`.
    void rescan(int first, int last);
    // Moves the rows shown from outline row `begin` up to `end` to `next` with the fewest row
    // signals: one removal and one insertion.
    void applyRows(std::vector<int> next, int begin, int end);
    void applyRows(std::vector<int> next) { applyRows(std::move(next), 0, INT_MAX); }
    // Keeps the rows of the view being left, then shows those of the view state now set
    // (kept ones when they are still right).
    struct ViewKey {
        std::string projectId;
        std::uint64_t revision = 0;
        std::size_t tasks = 0;
        bool hideCompleted = false;
        std::string zoomId;
        bool operator==(const ViewKey&) const = default;
    };
    ViewKey viewKey() const;
    void keepRows(ViewKey key);
    // Takes the kept rows of the current view state, if any.
    bool takeKeptRows();
    void resetRows(ViewKey left);
    bool matchesRow(int sourceRow) const;
    // Nothing folded, zoomed, hidden or searched: the rows are the outline's rows.
    bool showsEveryRow() const;
    // Shows outline rows [first, last] at `at`, without looking at the rest.
    void insertShownRows(std::vector<int>::iterator at, int first, int last);
    // Tells the view that the row shown at or above an outline row may look different.
    void touchRowAbove(int sourceRow);
    const TaskList& tasks() const;

    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                       const QList<int>& roles);
    void onAboutToReset();
    void onReset();

    WorkspaceDocument& m_document;
    OutlineModel& m_source;
    TaskSearch& m_search;
    std::vector<int> m_rows;
    std::string m_projectId;
    std::string m_zoomId;
    bool m_hideCompleted = false;
    QString m_query;
    QStringList m_words;
    // The folded outline rows among those the rows were worked out from (the zoomed
    // subtree, else the outline), in order: edits may show or hide rows while there are any.
    std::vector<int> m_foldedRows;
    // The rows of views left, newest last (see keepRows()).
    struct KeptRows {
        ViewKey key;
        std::vector<int> rows;
        std::vector<int> folded;
    };
    std::vector<KeptRows> m_kept;
    // The view state when the outline began a reset (for the rows of a project left).
    ViewKey m_resetFrom;
    bool m_resetFromSearch = false;
    // Rows were hidden before a removal: the rows around it are worked out again after it.
    bool m_rescanAfterRemoval = false;
};

} // namespace quillbox
