#include "workspace/navigation.h"

#include "workspace/focus_history.h"
#include "workspace/fold_commands.h"
#include "workspace/workspace_document.h"

#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace quillbox {

Navigation::Navigation(WorkspaceDocument& document, FocusHistory& focus, QObject* parent)
    : QObject(parent), m_document(document), m_focus(focus), m_visible(document, m_search) {}

void Navigation::toggleFold(const std::string& taskId) {
    const int row = m_document.rowOf(taskId);
    const auto& tasks = m_document.currentTasks();
    if (row < 0 || !VisibleOutlineModel::hasChildren(tasks, row)) {
        return;
    }
    const bool collapsed = tasks[static_cast<std::size_t>(row)].collapsed;
    m_document.undoStack()->push(
        new FoldTasksCommand(m_document, m_focus.captureContext(), {{taskId, !collapsed}}));
}

void Navigation::toggleFoldAll() {
    const auto& tasks = m_document.currentTasks();
    // While zoomed, the parents inside the zoomed task; the task itself stays open.
    const int root = m_document.rowOf(m_visible.zoomId());
    const int begin = root < 0 ? 0 : root + 1;
    const int end =
        root < 0 ? static_cast<int>(tasks.size()) : VisibleOutlineModel::subtreeEnd(tasks, root);
    // Every parent not folded yet is folded; when there is none, every parent is unfolded. One
    // walk over the rows' shapes (a row is a parent when the next one is deeper) gathers both,
    // without a branch on what it finds: parents come as good as at random, so a branch would
    // miss every other row. Each row is written at the end of both lists, and an end moves on
    // only for the rows that belong there.
    const auto first = static_cast<std::size_t>(begin);
    const auto last = static_cast<std::size_t>(std::max(begin, end));
    std::vector<int> toFold(last - first);
    std::vector<int> toUnfold(last - first);
    std::size_t folds = 0;
    std::size_t unfolds = 0;
    if (first < last) {
        TaskList::RowShape above = tasks.shapeAt(first);
        tasks.visitShapes(first + 1, last, [&](std::size_t row, TaskList::RowShape shape) {
            const bool parent = shape.level() > above.level();
            toFold[folds] = toUnfold[unfolds] = static_cast<int>(row) - 1;
            folds += static_cast<std::size_t>(parent && !above.collapsed());
            unfolds += static_cast<std::size_t>(parent && above.collapsed());
            above = shape;
            return true;
        });
    }
    const bool fold = folds > 0;
    std::vector<int> rows = fold ? std::move(toFold) : std::move(toUnfold);
    rows.resize(fold ? folds : unfolds);
    if (!rows.empty()) {
        m_document.undoStack()->push(
            new FoldRowsCommand(m_document, m_focus.captureContext(), std::move(rows), fold));
    }
}

void Navigation::zoomOut() {
    const std::vector<const Task*> path = m_visible.zoomPath();
    m_visible.setZoom(path.size() >= 2 ? path[path.size() - 2]->id : std::string());
}

Progress Navigation::shownProgress() const {
    const int root = m_document.rowOf(m_visible.zoomId());
    if (root < 0) {
        return m_document.progress();
    }
    // The zoomed subtree's figures are counted: it is the part on screen, not the outline.
    const auto& tasks = m_document.currentTasks();
    const int end = VisibleOutlineModel::subtreeEnd(tasks, root);
    return WorkspaceDocument::progressOf(tasks.begin() + root + 1, tasks.begin() + end);
}

std::vector<SearchHit> Navigation::searchAll(const QString& query, std::size_t limit) {
    std::vector<SearchHit> hits;
    const QStringList words = TaskSearch::words(query);
    if (words.isEmpty()) {
        return hits;
    }
    const auto& projects = m_document.projects();
    std::vector<const Project*> searched;
    std::vector<std::uint64_t> revisions;
    for (const Project& project : projects) {
        searched.push_back(&project);
        revisions.push_back(m_document.outlineRevision(project.id));
    }
    const std::vector<std::vector<int>> found =
        m_search.matchingRowsOfEach(searched, revisions, words, limit);
    for (std::size_t p = 0; p < projects.size(); ++p) {
        const Project& project = projects[p];
        const QString projectName = QString::fromStdString(project.name);
        for (const int row : found[p]) {
            const Task& task = project.tasks[static_cast<std::size_t>(row)];
            hits.push_back(
                {static_cast<int>(p), task.id, QString::fromStdString(task.title), projectName});
        }
    }
    return hits;
}

void Navigation::prepareSearchAll() {
    const auto& projects = m_document.projects();
    for (const Project& project : projects) {
        const std::uint64_t revision = m_document.outlineRevision(project.id);
        if (m_search.isFolded(project, revision) ||
            !m_folding.insert({project.id, revision}).second) {
            continue;
        }
        // Copied here, folded on the thread pool: a project of a hundred thousand titles
        // takes a tenth of a second to fold, which the event loop would wait for.
        auto titles = std::make_shared<const TaskSearch::Titles>(TaskSearch::copyTitles(project));
        QPointer<Navigation> guard(this);
        QThreadPool::globalInstance()->start([guard, titles, id = project.id, revision] {
            auto folded = std::make_shared<TaskSearch::Folded>(TaskSearch::foldTitles(*titles));
            if (!guard) {
                return;
            }
            QMetaObject::invokeMethod(
                guard.data(),
                [guard, folded, id, revision] {
                    if (guard) {
                        guard->m_folding.erase({id, revision});
                        guard->m_search.install(id, revision, std::move(*folded));
                    }
                },
                Qt::QueuedConnection);
        });
    }
}

void Navigation::openTask(int projectIndex, const std::string& taskId) {
    m_document.selectProject(projectIndex);
    m_visible.setQuery(QString());
    m_visible.setZoom(std::string());
    const int row = m_document.rowOf(taskId);
    if (row < 0) {
        return;
    }
    const auto& tasks = m_document.currentTasks();
    std::vector<std::pair<std::string, bool>> unfold;
    std::int64_t level = tasks[static_cast<std::size_t>(row)].indentLevel;
    for (int r = row - 1; r >= 0 && level > 0; --r) {
        const Task& task = tasks[static_cast<std::size_t>(r)];
        if (task.indentLevel < level) {
            if (task.collapsed) {
                unfold.emplace_back(task.id, false);
            }
            level = task.indentLevel;
        }
    }
    if (!unfold.empty()) {
        m_document.undoStack()->push(
            new FoldTasksCommand(m_document, m_focus.captureContext(), std::move(unfold)));
    }
    const int end = utf16Length(tasks[static_cast<std::size_t>(row)].title);
    m_document.setEditState(taskId, CaretState{end, end});
    m_focus.requestFocus(taskId, end, end);
}

} // namespace quillbox
