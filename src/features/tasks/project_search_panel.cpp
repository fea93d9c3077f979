/*
 * Searches the tasks of all projects from one text field and opens the chosen hit. Each edit of
 * the text runs a new search, whose hits replace the list model's rows, and the first hit becomes
 * current. The keyboard is handled in one event filter on both the field and the list, so Enter
 * and Escape work the same in either. The panel ends hidden, with closed(true) after a task was
 * opened and closed(false) when it was dismissed.
 */
#include "features/tasks/project_search_panel.h"

#include "ui/accessible_role.h"
#include "workspace/workspace_controller.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace quillbox {

// The hits of the last search, one row each: the task's title and its project's name.
class SearchResultsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setHits(std::vector<SearchHit> hits) {
        beginResetModel();
        m_hits = std::move(hits);
        endResetModel();
    }
    // The pointer leads into m_hits, so it holds only until the next setHits(). A row out of range
    // gives null, including the -1 of an invalid index when nothing is current.
    const SearchHit* hit(int row) const {
        return row >= 0 && static_cast<std::size_t>(row) < m_hits.size()
                   ? &m_hits[static_cast<std::size_t>(row)]
                   : nullptr;
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_hits.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const SearchHit* h = hit(index.row());
        if (!h || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
            return {};
        }
        return h->title + QStringLiteral("  \u2014  ") + h->projectName;
    }

private:
    std::vector<SearchHit> m_hits;
};

ProjectSearchPanel::ProjectSearchPanel(WorkspaceController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 8, 20, 8);
    layout->setSpacing(4);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("projectSearchField"));
    m_field->setPlaceholderText(tr("Buscar tarefas..."));
    m_field->setAccessibleName(tr("Buscar em todos os projetos"));
    enableClearButtonSoon(m_field, tr("Limpar busca"));
    m_model = new SearchResultsModel(this);
    m_results = new QListView(this);
    m_results->setObjectName(QStringLiteral("projectSearchResults"));
    m_results->setAccessibleName(tr("Resultados da busca"));
    m_results->setMaximumHeight(220);
    m_results->setUniformItemSizes(true);
    m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_results->setModel(m_model);
    layout->addWidget(m_field);
    layout->addWidget(m_results);
    m_field->installEventFilter(this);
    m_results->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, &ProjectSearchPanel::runSearch);
    connect(m_results, &QListView::activated, this, &ProjectSearchPanel::openCurrent);
    // Stays hidden until open(), even when the parent is shown.
    hide();
}

void ProjectSearchPanel::open() {
    m_controller.navigation().prepareSearchAll();
    show();
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->selectAll();
    // Selecting the old text doesn't emit textChanged, so the search is run here to refresh hits
    // left from the last time.
    runSearch();
}

void ProjectSearchPanel::runSearch() {
    m_model->setHits(m_controller.navigation().searchAll(m_field->text(),
                                                         static_cast<std::size_t>(kMaxResults)));
    // The model reset has cleared the current index; without choosing a row again, Enter in the
    // field would open nothing.
    if (m_model->rowCount() > 0) {
        m_results->setCurrentIndex(m_model->index(0));
    }
}

void ProjectSearchPanel::openCurrent() {
    const SearchHit* hit = m_model->hit(m_results->currentIndex().row());
    if (!hit) {
        return;
    }
    // Copied out first, since hit points into the model's vector, which another search would
    // replace.
    const int project = hit->projectIndex;
    const std::string task = hit->taskId;
    hide();
    m_controller.navigation().openTask(project, task);
    emit closed(true);
}

void ProjectSearchPanel::close() {
    hide();
    emit closed(false);
}

bool ProjectSearchPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        openCurrent();
        // Enter is consumed even without a hit, when the panel just stays open. In the list this
        // also keeps the view from activating the same row a second time.
        return true;
    }
    if (watched == m_field && key->key() == Qt::Key_Down && m_model->rowCount() > 0) {
        // The first match is chosen already (Enter in the field opens it): Down goes on to
        // the next one, as it would inside the list.
        const int next = std::min(m_results->currentIndex().row() + 1, m_model->rowCount() - 1);
        // With three hits and row 0 current this goes to row 1; with a single hit it stays on row
        // 0.
        m_results->setCurrentIndex(m_model->index(next));
        m_results->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillbox
