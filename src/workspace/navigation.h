#pragma once

#include "workspace/task_search.h"
#include "workspace/visible_outline_model.h"
#include "workspace/workspace_document.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quillbox {

class FocusHistory;

// One task found by a search over every project.
struct SearchHit {
    int projectIndex = 0;
    std::string taskId;
    QString title;
    QString projectName;
};

// Finding one's way through the open workspace: which rows of the selected outline are on
// screen (folds, zoom, hidden completed tasks, the search field's query), and the search over
// every project that opens the task found. A fold is stored data, so folding is a step of
// the document's history; zoom and filters are the view's alone and are not. The document
// and the focus history must outlive it.
class Navigation : public QObject {
    Q_OBJECT
public:
    Navigation(WorkspaceDocument& document, FocusHistory& focus, QObject* parent = nullptr);

    // The rows of the selected outline on screen.
    VisibleOutlineModel* visibleOutline() { return &m_visible; }
    const VisibleOutlineModel* visibleOutline() const { return &m_visible; }

    // ---- folding -------------------------------------------------------------------------
    // Folds or unfolds a task that has subtasks. One step.
    void toggleFold(const std::string& taskId);
    // Folds every parent, or unfolds them all when all are folded. One step.
    void toggleFoldAll();

    // ---- zoom and filters ----------------------------------------------------------------
    // Shows only this task's subtree; an empty id shows the whole outline again.
    void zoomInto(const std::string& taskId) { m_visible.setZoom(taskId); }
    // One level up: the zoomed task's parent, or the whole outline.
    void zoomOut();
    // Figures of what the outline shows: the zoomed subtree, or the whole outline.
    Progress shownProgress() const;
    void toggleHideCompleted() { m_visible.setHideCompleted(!m_visible.hideCompleted()); }
    void setSearchQuery(const QString& query) { m_visible.setQuery(query); }

    // ---- search over every project -------------------------------------------------------
    // Tasks of every project whose title holds every word of the query, in project and
    // outline order, at most `limit`.
    std::vector<SearchHit> searchAll(const QString& query, std::size_t limit);
    // Gets searchAll's folded titles ready while the user is still to type, folded on the
    // thread pool (a key typed before they are ready folds what is missing itself).
    void prepareSearchAll();
    // Selects the project, unfolds the task's ancestors (one step when any was folded) and
    // puts the focus at the end of the task's title.
    void openTask(int projectIndex, const std::string& taskId);

private:
    WorkspaceDocument& m_document;
    FocusHistory& m_focus;
    TaskSearch m_search;
    // Projects' titles being folded on the thread pool, by project id and outline revision.
    std::set<std::pair<std::string, std::uint64_t>> m_folding;
    VisibleOutlineModel m_visible;
};

} // namespace quillbox
